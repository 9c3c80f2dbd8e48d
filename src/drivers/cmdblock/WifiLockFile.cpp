/*
 * Finds a place for the lock file and takes an advisory flock on it; the reservation lasts as long
 * as the returned descriptor stays open.
 */
#include "drivers/cmdblock/WifiLockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/folders/Folders.h"

namespace qv::cmdblock {

namespace {
constexpr const char* kLockFileName = "quorvane-pcwifioccupy.filelock";
}

std::string WifiLockFilePath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored, since it would make the path depend on each process's working
    // directory.
    if (runtime && runtime[0] == '/')
        return (std::filesystem::path(runtime) / kLockFileName).string();
    const auto temp = platform::EnsureTempFolder();
    return temp.empty() ? std::string() : (temp / kLockFileName).string();
}

int LockWifiLockFile(const std::string& path, const char** why)
{
    if (path.empty()) {
        *why = "create file lock is fail!";
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = "open file lock is fail!";
        return -1;
    }
    // The check uses the open descriptor, not the path, so the file examined is the very one that
    // gets locked.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        *why = "the file lock is not a regular file of ours";
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        *why = "lock file lock is fail!";
        return -1;
    }
    // The caller owns the descriptor; closing it gives up the lock.
    return fd;
}

} // namespace qv::cmdblock
