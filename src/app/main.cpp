// quorvane-manager: the resident application. Starts logging, runs its main loop until
// SIGINT or SIGTERM, and ends logging.
#include <csignal>
#include <cstdio>

#include "app/MainLoop.h"
#include "core/log/TraceRing.h"

int main(int /*argc*/, char** /*argv*/)
{
    InitLog();
    int status = 0;
    {
        qv::app::MainLoop loop;
        loop.StopOnSignals({SIGINT, SIGTERM});
        status = loop.Run();
    }
    TerminateLog();
    return status;
}
