#include "core/files/FileNoReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders/FileWrite.h"
#include "platform/folders/NewFile.h"

namespace qv {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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
    return CopyWholeInto(in, to, false);
}

bool CopyWholeInto(int in, const std::filesystem::path& to, bool replace)
{
    // The copy is a new file of ours that takes the name when whole (without replace, it
    // fails on a target that appeared meanwhile): the target never holds a part.
    platform::NewFile out;
    int err = out.Open(to, 0644);
    if (err == 0)
        err = platform::CopyRest(in, out.Fd());
    close(in);
    if (err == 0)
        err = out.Place(replace);
    else
        out.Discard();
    errno = err;
    return err == 0;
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
