#include "core/files/FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/folders/FileWrite.h"
#include "platform/folders/NewFile.h"

namespace qv {

bool MoveFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // One file system: the rename swaps the name over in one step.
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    platform::NewFile out;
    if (int err = out.Open(to, 0644)) {
        close(in);
        errno = err;
        return false;
    }
    char buf[1 << 16];
    int err = 0;
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || !platform::WriteAll(out.Fd(), buf, size_t(n))) {
            err = errno ? errno : EIO;
            break;
        }
    }
    close(in);
    if (err != 0) {
        out.Discard();
        errno = err;
        return false;
    }
    if ((err = out.Place(true)) != 0) {
        errno = err;
        return false;
    }
    unlink(from.c_str()); // the whole copy holds the name: a leftover source loses nothing
    return true;
}

} // namespace qv
