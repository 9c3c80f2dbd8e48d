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
    int err = platform::CopyRest(in, out.Fd());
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
