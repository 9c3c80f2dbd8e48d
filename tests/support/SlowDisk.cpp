// A disk whose flush is slow, for a process started with this library preloaded: every
// fsync and fdatasync waits QV_TEST_FSYNC_DELAY_MS milliseconds before it is made, on the
// thread that asked for it. A flush asked on the process's main thread also appends a line
// to the file QV_TEST_FSYNC_MAIN_THREAD_LOG names, when it names one.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void Wait()
{
    if (const char* log = std::getenv("QV_TEST_FSYNC_MAIN_THREAD_LOG"); log && ::gettid() == ::getpid()) {
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            static const char line[] = "a flush on the main thread\n";
            (void)!::write(fd, line, sizeof line - 1);
            ::close(fd);
        }
    }
    const char* text = std::getenv("QV_TEST_FSYNC_DELAY_MS");
    const long ms = text ? std::atol(text) : 0;
    if (ms <= 0)
        return;
    timespec pause{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&pause, &pause) != 0) {
    }
}

template <class Call>
Call Next(const char* name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    Wait();
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = Next<int (*)(int)>("fdatasync");
    Wait();
    return real(fd);
}
