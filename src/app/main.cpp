// quorvane-manager: the resident application. Starts logging, runs its main loop until
// SIGINT or SIGTERM, and ends logging.
#include <csignal>

#include "app/MainLoop.h"
#include "core/log/TraceRing.h"

int main(int /*argc*/, char** /*argv*/)
{
    int status = 0;
    {
        qv::app::MainLoop loop;
        // Before anything else, so a signal during start-up still ends the loop cleanly.
        loop.StopOnSignals({SIGINT, SIGTERM});
        InitLog();
        status = loop.Run();
    }
    TerminateLog();
    return status;
}
