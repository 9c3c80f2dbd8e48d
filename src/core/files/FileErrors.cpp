/*
 * Turns errno values into file results through a fixed switch, and checks names purely as text,
 * without touching the file system.
 */
#include "core/files/FileErrors.h"

#include <cerrno>

#include "core/ResultCodes.h"

namespace qv {

int16_t FileResultFromErrno(int err)
{
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
    case ENOTDIR:
        return kFnfErr;
    case EEXIST:
        return kDupFNErr;
    case ENOSPC:
    case EDQUOT:
        return kDskFulErr;
    case EMLINK:
        return kDirFulErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return kAccessDeniedErr;
    case ENAMETOOLONG:
    case EINVAL:
        return static_cast<int16_t>(kParamErr);
    default:
        return kIoErr;
    }
}

bool IsContainedRelativePath(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    // Each pass takes the text up to the next "/". In "a/../b" the second part runs from 2 to 4
    // and is refused; an empty part, as in "a//b" or "a/", passes.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool IsSingleName(std::string_view name)
{
    return IsContainedRelativePath(name) && name.find('/') == std::string_view::npos;
}

} // namespace qv
