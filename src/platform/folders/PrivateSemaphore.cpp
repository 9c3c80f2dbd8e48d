#include "platform/folders/PrivateSemaphore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace qv::platform {

namespace {

constexpr int kAttempts = 8;

std::string FreshName(const std::string& base)
{
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", unsigned(random()));
    return base + suffix;
}

} // namespace

// glibc keeps named semaphores as /dev/shm/sem.<name without its slash>.
static std::string SemaphoreFile(const std::string& name) { return "/dev/shm/sem." + name.substr(name.empty() ? 0 : 1); }

static bool SemaphoreFileExists(const std::string& name)
{
    struct stat st {};
    return ::lstat(SemaphoreFile(name).c_str(), &st) == 0;
}

bool SemaphoreIsPrivate(const std::string& name)
{
    struct stat st {};
    if (::lstat(SemaphoreFile(name).c_str(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

sem_t* CreatePrivateSemaphore(std::string* name, unsigned value)
{
    const std::string base = *name;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Only our own stale semaphore goes: /dev/shm is sticky, another user's stays.
        if (SemaphoreIsPrivate(*name))
            ::sem_unlink(name->c_str());
        sem_t* sem = ::sem_open(name->c_str(), O_CREAT | O_EXCL, 0600, value);
        if (sem != SEM_FAILED) {
            // A C library that keeps semaphores elsewhere has no file to check; O_EXCL made it ours.
            if (SemaphoreIsPrivate(*name) || !SemaphoreFileExists(*name))
                return sem;
            ::sem_close(sem); // made, yet not ours alone: never use it
        } else if (errno != EEXIST) {
            return SEM_FAILED;
        }
        *name = FreshName(base);
    }
    errno = EEXIST;
    return SEM_FAILED;
}

} // namespace qv::platform
