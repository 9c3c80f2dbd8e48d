/*
 * Ends a helper with its launcher, and turns termination signals into a normal quit: the handler
 * writes to a pipe whose notifier quits the event loop.
 */
#include "platform/events/HelperProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace qv::platform {
namespace {

int g_signalPipe[2] = {-1, -1};

// Only write is called, as Qt's functions may not run inside a signal handler.
void OnSignal(int)
{
    const char c = 1;
    (void)!write(g_signalPipe[1], &c, 1);
}

} // namespace

pid_t BindToLauncher()
{
    // Read first: an orphan gets a new parent, which the second getppid reveals.
    const pid_t launcher = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The launcher may have ended before the line above took effect.
    return getppid() == launcher ? launcher : 0;
}

bool QuitOnTerminationSignals(QCoreApplication& app)
{
    if (g_signalPipe[0] < 0 && pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return false;
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    return true;
}

} // namespace qv::platform
