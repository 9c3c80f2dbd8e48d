// quorvane-manager: the resident application. Starts logging and the Qt application with
// what it installs for the layers below, runs the main loop until SIGINT or SIGTERM, and
// ends logging. "--simulated <model>" puts a simulated scanner on a virtual bus in place of
// libusb and presses its button once it is ready.
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/ApplicationWiring.h"
#include "app/QVMainController.h"
#include "app/QtPlatformChoice.h"
#include "app/SimulatedScannerRun.h"
#include "app/SignalQuit.h"
#include "core/log/ConsoleLog.h"
#include "core/log/TraceRing.h"

namespace {

// The model after "--simulated", or empty when the option is absent; false on a bad line.
bool SimulatedModel(int argc, char** argv, std::string* model)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--simulated") != 0)
            continue;
        if (i + 1 >= argc)
            return false;
        *model = argv[i + 1];
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string model;
    if (!SimulatedModel(argc, argv, &model)) {
        std::fprintf(stderr, "usage: quorvane-manager [--simulated <model>]\n");
        return 2;
    }
    // Before anything else, so a signal during start-up still ends the loop cleanly.
    qv::app::SignalQuit quit({SIGINT, SIGTERM});
    const bool offscreen = qv::app::ChooseQtPlatform();
    int status = 0;
    {
        QApplication app(argc, argv);
        // A resident application: closing its last window does not end it.
        QApplication::setQuitOnLastWindowClosed(false);
        quit.Watch();
        InitLog();
        if (offscreen)
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "main", 0, "No display: using Qt's offscreen platform");
        std::unique_ptr<qv::app::SimulatedScannerRun> simulated;
        if (!model.empty()) {
            std::string error;
            simulated = qv::app::SimulatedScannerRun::Create(model, &error);
            if (!simulated) {
                std::fprintf(stderr, "quorvane-manager: %s\n", error.c_str());
                TerminateLog();
                return 2;
            }
            // Before the scan job controller starts watching the bus.
            simulated->Install();
        }
        qv::app::ApplicationWiring wiring;
        qv::app::QVMainController controller(wiring.queue());
        if (const uint32_t rc = controller.construct(); rc != 0) {
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "main", rc, "Start-up failed");
            status = 1;
        } else {
            if (simulated)
                simulated->Start(controller.road());
            status = QApplication::exec();
        }
        controller.teardown();
    }
    TerminateLog();
    return status;
}
