#include "app/bridge/SignalPipe.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace qv::app {
namespace {

// Read by the signal handler, so a lock-free atomic rather than a plain int.
std::atomic<int> g_signalFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int sig)
{
    int fd = g_signalFd.load();
    if (fd >= 0) {
        int saved = errno; // the interrupted code may be about to read errno
        unsigned char b = static_cast<unsigned char>(sig);
        [[maybe_unused]] ssize_t n = write(fd, &b, 1);
        errno = saved;
    }
}

} // namespace

void RouteSignalsTo(int fd, std::initializer_list<int> sigs)
{
    g_signalFd.store(fd);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : sigs)
        sigaction(s, &sa, nullptr);
}

void StopRoutingSignalsTo(int fd)
{
    int mine = fd;
    g_signalFd.compare_exchange_strong(mine, -1);
}

} // namespace qv::app
