// quorvane-manager: the resident application. Runs its main loop until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>

#include "app/MainLoop.h"

int main(int /*argc*/, char** /*argv*/)
{
    qv::app::MainLoop loop;
    loop.StopOnSignals({SIGINT, SIGTERM});
    int status = loop.Run();
    return status;
}
