#include "core/files/FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/files/FileNoReplace.h"

namespace qv {

bool MoveFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // One file system: the rename swaps the name over in one step.
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 || !CopyWholeInto(in, to, true))
        return false;
    unlink(from.c_str()); // the whole copy holds the name: a leftover source loses nothing
    return true;
}

} // namespace qv
