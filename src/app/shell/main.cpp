// quorvane-manager: the resident application. One instance per user (the bus name): a
// second start asks the first to come forward and ends with 0. Otherwise it starts logging,
// builds the main controller, finishes the launch once the loop runs, and runs until the
// quit is allowed or SIGINT or SIGTERM arrives; then the shutdown steps run and logging
// ends. "--simulated <model>" puts a simulated scanner on a virtual bus in place of libusb
// and presses its button once it is ready ("--simulated help" lists the models). "--menu
// <command>" runs a tray-menu command (the desktop entry's actions), in the running instance
// when there is one; an unknown command is an error (exit 2) and starts nothing. "-t" and "-skip" as the first argument leave out the helper
// applications; other arguments are registration files to open.
#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/shell/ApplicationWiring.h"
#include "app/shell/QVMainController.h"
#include "app/shell/QtPlatformChoice.h"
#include "app/shell/SignalQuit.h"
#include "app/shell/SimulatedScannerRun.h"
#include "app/tray/QVMenuController.h"
#include "core/log/ConsoleLog.h"
#include "core/log/TraceRing.h"
#include "platform/camera/CameraSource.h"
#include "platform/camera/UvcCamera.h"
#include "ui/WindowRegistration.h"

namespace {

struct CommandLine {
    std::string model; // after "--simulated"
    qv::app::QVMainController::LaunchOptions launch;
};

// False on a bad line.
bool ParseCommandLine(int argc, char** argv, CommandLine* out)
{
    if (argc > 1)
        out->launch.firstArgument = argv[1];
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--simulated") == 0) {
            if (i + 1 >= argc)
                return false;
            out->model = argv[++i];
        } else if (std::strcmp(argv[i], "--menu") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return false;
            out->launch.menuCommand = argv[++i];
        } else if (std::strcmp(argv[i], "-t") == 0 || std::strcmp(argv[i], "-skip") == 0) {
            if (i != 1)
                return false;
        } else if (argv[i][0] == '-') {
            return false;
        } else {
            out->launch.files.emplace_back(argv[i]);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    if (!ParseCommandLine(argc, argv, &line)) {
        std::fprintf(stderr, "usage: quorvane-manager [-t | -skip] [--simulated <model> | --simulated help] "
                             "[--menu <command>] [registration.plist ...]\n");
        return 2;
    }
    // An unknown desktop-entry command is the caller's mistake: said here, before anything is
    // started or handed to a running instance.
    if (!line.launch.menuCommand.empty() && !qv::app::QVMenuController::Command(line.launch.menuCommand)) {
        std::string known;
        for (const std::string& name : qv::app::QVMenuController::CommandNames())
            known += (known.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "quorvane-manager: unknown menu command \"%s\"; the commands are: %s\n",
                     line.launch.menuCommand.c_str(), known.c_str());
        return 2;
    }
    if (line.model == "help") {
        std::fputs(qv::app::SimulatedScannerRun::HelpText().c_str(), stdout);
        return 0;
    }
    // Before anything else, so a signal during start-up still ends the loop cleanly.
    qv::app::SignalQuit quit({SIGINT, SIGTERM});
    const bool offscreen = qv::app::ChooseQtPlatform();
    int status = 0;
    // The overhead scanner's camera on hardware; it outlives the controller that uses it.
    std::unique_ptr<qv::platform::camera::CameraDevice> camera;
    {
        QApplication app(argc, argv);
        // A resident application: closing its last window does not end it.
        QApplication::setQuitOnLastWindowClosed(false);
        qv::app::ApplicationWiring wiring;
        qv::app::QVMainController controller(wiring.queue());
        controller.setLaunchOptions(line.launch);
        const auto claim = controller.claimInstance();
        if (claim == qv::app::QVMainController::kInstanceOther)
            return 0; // the first instance came forward; nothing of ours was started
        // Quit from the desktop entry while no instance runs: there is nothing to quit, and
        // starting one only to end it would run its whole start-up.
        if (line.launch.menuCommand == "quit")
            return 0;
        quit.Watch();
        InitLog();
        if (offscreen)
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "main", 0, "No display: using Qt's offscreen platform");
        if (claim == qv::app::QVMainController::kInstanceNoBus)
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "main", 0,
                            "No session bus: events are off and a second start is not kept apart");
        std::unique_ptr<qv::app::SimulatedScannerRun> simulated;
        if (!line.model.empty()) {
            std::string error;
            simulated = qv::app::SimulatedScannerRun::Create(line.model, &error);
            if (!simulated) {
                std::fprintf(stderr, "quorvane-manager: %s\n", error.c_str());
                controller.teardown();
                TerminateLog();
                return 2;
            }
            // Before the scan job controller starts watching the bus. A Wi-Fi scanner takes
            // seconds to listen: a signal meanwhile ends the start there.
            if (!simulated->Install(&error, [&quit] { return !quit.Received(); })) {
                const bool ended = quit.Received();
                if (!ended)
                    std::fprintf(stderr, "quorvane-manager: %s\n", error.c_str());
                controller.teardown();
                TerminateLog();
                return ended ? 0 : 2;
            }
        } else if ((camera = qv::platform::camera::MakeUvcCamera())) {
            qv::platform::camera::SetCameraDevice(camera.get());
        }
        // The windows register before the coordinator that opens them is built.
        qv::ui::RegisterWindows();
        const uint32_t rc = controller.construct();
        if (simulated && rc == 0)
            simulated->PointWifiSearch(controller.scan());
        wiring.attach(controller);
        if (rc != 0)
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "main", rc, "Start-up failed");
        // A signal during start-up (one that closed a message box, too) ends it here.
        if (!controller.terminateRequested() && !quit.Received()) {
            // A failed start-up keeps running: the launch reports it to the user.
            QTimer::singleShot(0, &controller, [&] {
                if (quit.Received())
                    return;
                controller.applicationDidFinishLaunching();
                for (const auto& file : line.launch.files)
                    controller.openFile(file);
                if (simulated && controller.errCode() == 0)
                    simulated->Start(controller.road());
            });
            status = QApplication::exec();
        }
        controller.applicationWillTerminate();
        controller.teardown();
        wiring.detach();
    }
    qv::platform::camera::SetCameraDevice(nullptr);
    TerminateLog();
    return status;
}
