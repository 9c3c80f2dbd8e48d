#include "core/files/FileNoReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// Gives file the name to unless something is there already (EEXIST).
bool TakeName(const std::filesystem::path& file, const std::filesystem::path& to)
{
    if (link(file.c_str(), to.c_str()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // A file system without hard links (a memory card's, for one).
    if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (access(to.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(file.c_str(), to.c_str()) == 0;
}

} // namespace

bool CopyFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    if (access(to.c_str(), F_OK) == 0 || errno != ENOENT) {
        close(in);
        errno = EEXIST;
        return false;
    }
    // The copy is made under a hidden name beside the target and linked to it when whole
    // (the link fails on a target that appeared meanwhile): the target never holds a part.
    const std::filesystem::path part = to.parent_path() / ("." + to.filename().string() + ".part");
    const int out = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        close(in);
        errno = err;
        return false;
    }
    char buf[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    int err = errno;
    close(in);
    if (close(out) != 0) {
        err = errno;
        ok = false;
    }
    if (ok && !TakeName(part, to)) {
        err = errno;
        ok = false;
    }
    unlink(part.c_str());
    if (!ok)
        errno = err;
    return ok;
}

bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a hard link fails on an existing target.
        if (link(from.c_str(), to.c_str()) == 0) {
            unlink(from.c_str());
            return true;
        }
    }
    if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP)
        return false;
    if (!CopyFileNoReplace(from, to))
        return false;
    if (unlink(from.c_str()) != 0) {
        const int err = errno;
        unlink(to.c_str()); // keep one copy, at the old place
        errno = err;
        return false;
    }
    return true;
}

} // namespace qv
