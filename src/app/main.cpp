// quorvane-manager: the resident application. Starts logging and the Qt application with
// what it installs for the layers below, runs the main loop until SIGINT or SIGTERM, and
// ends logging.
#include <QApplication>

#include <csignal>

#include "app/ApplicationWiring.h"
#include "app/CoordinatorWiring.h"
#include "app/QtPlatformChoice.h"
#include "app/SignalQuit.h"
#include "core/log/ConsoleLog.h"
#include "core/log/TraceRing.h"

int main(int argc, char** argv)
{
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
        qv::app::ApplicationWiring wiring;
        qv::app::CoordinatorWiring road(wiring.queue());
        if (const uint32_t rc = road.construct(); rc != 0) {
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "main", rc, "Start-up failed");
            status = 1;
        } else {
            status = QApplication::exec();
        }
    }
    TerminateLog();
    return status;
}
