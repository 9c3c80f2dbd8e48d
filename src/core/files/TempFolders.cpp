#include "core/files/TempFolders.h"

#include <cerrno>

#include "core/ResultCodes.h"
#include "core/files/FileErrors.h"
#include "platform/folders/Folders.h"

namespace qv {

int16_t GetTempFolder(std::string* path, const char* name)
{
    if (!path)
        return static_cast<int16_t>(kParamErr);
    path->clear();
    if (name && !IsContainedRelativePath(name))
        return static_cast<int16_t>(kParamErr);
    std::filesystem::path folder = platform::EnsureTempFolder();
    if (folder.empty())
        return FileResultFromErrno(errno);
    if (name) {
        folder /= name;
        if (!platform::EnsureFolder(folder))
            return FileResultFromErrno(errno);
    }
    *path = folder.string();
    return 0;
}

int16_t DeleteTempFolder(const char* name)
{
    if (!name || !IsContainedRelativePath(name))
        return static_cast<int16_t>(kParamErr);
    // Only through a folder of ours, as opened: with no home, the name in a shared /tmp may
    // be another user's folder, or become a link to one at any moment.
    platform::RemoveFromTempFolder(name);
    return 0;
}

} // namespace qv
