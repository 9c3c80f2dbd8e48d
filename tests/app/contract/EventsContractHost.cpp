// The application as the events contract test drives it: the main controller on a
// simulated zk-7342 (plugged in, button never pressed), its receiver on the session bus.
// Prints "ready <save folder>" once the scanner is connected and "scan ended" after each
// job with the job's last result, so the script knows when to look. Lines on standard
// input: "load" puts one sheet into the hopper, "press" presses the scanner's button,
// "appid <n>" makes application n the profile's target. Ends on SIGTERM.
#include <QApplication>
#include <QTimer>

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/shell/ApplicationWiring.h"
#include "app/shell/QVMainController.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/SignalQuit.h"
#include "core/log/ConsoleLog.h"
#include "core/log/TraceRing.h"
#include "platform/events/EventReceiver.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/QuickMenuSettings.h"
#include "sim/demo/SimulatedRun.h"
#include "../../support/StdinLines.h"

int main(int argc, char** argv)
{
    qv::app::SignalQuit quit({SIGINT, SIGTERM});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        quit.Watch();
        InitLog();
        std::string error;
        auto run = qv::sim::SimulatedRun::Create("zk-7342", &error, {.count = 1});
        if (!run) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        run->Install();
        qv::app::ApplicationWiring wiring;
        qv::app::QVMainController controller(wiring.queue());
        if (controller.construct() != 0)
            return 1;
        if (!controller.events().connection().isConnected() && controller.events().Start() != 0) {
            std::fprintf(stderr, "the receiver could not take its name\n");
            return 1;
        }
        run->Plug();
        bool ready = false, scanning = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            qv::QVScanController& scan = controller.scan();
            if (!ready && scan.isAnyDeviceConnecting() && !qv::settings::NConfigMethods::IsOpen() &&
                qv::settings::NConfigMethods::OpenConfig(scan.hardWareType(), false) == 0) {
                std::optional<std::string> folder;
                qv::settings::NConfigMethods::GetConfig(qv::settings::kSaveFolder, &folder);
                qv::settings::NConfigMethods::CloseConfig();
                ready = true;
                std::printf("ready %s\n", folder.value_or("").c_str());
            }
            const bool busy = scan.m_bScanOrProcessing;
            if (busy && !scanning)
                std::printf("scan started\n");
            if (!busy && scanning)
                std::printf("scan ended %u %d\n", unsigned(scan.m_lastQVReturn.load()), controller.ui().lastScanError());
            scanning = busy;
            std::fflush(stdout);
        });
        poll.start(100);
        qv::test::StdinLines input([&](const std::string& line) {
            if (line == "load") {
                run->LoadSheets({.count = 1});
            } else if (line == "press") {
                run->PressButton();
            } else if (line.rfind("appid ", 0) == 0 && !qv::settings::NConfigMethods::IsOpen() &&
                       qv::settings::NConfigMethods::OpenConfig(controller.scan().hardWareType(), false) == 0) {
                // The files go to the profile's application, not to the quick menu.
                qv::settings::SetQuickMenuMode(0, 0);
                controller.ui().setQuickMenu(false, 0);
                qv::settings::NConfigMethods::SetConfig(qv::settings::kApplicationID, std::stol(line.substr(6)));
                qv::settings::NConfigMethods::SetConfig(qv::settings::kNonViewer, 0L);
                qv::settings::NConfigMethods::SetConfig(qv::settings::kQuickmenuMode, 0L);
                qv::settings::NConfigMethods::SaveConfig();
                qv::settings::NConfigMethods::CloseConfig();
                std::printf("appid set\n");
                std::fflush(stdout);
            }
        });
        status = QApplication::exec();
        controller.teardown();
        TerminateLog();
    }
    return status;
}
