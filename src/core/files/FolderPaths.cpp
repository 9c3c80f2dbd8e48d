/*
 * Creates chains of folders, tests access rights and joins paths, in independent functions that
 * share no state.
 */
#include "core/files/FolderPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/ResultCodes.h"

namespace qv {

int GenerateFolderAsPath(const char* path)
{
    if (!path || !*path)
        return static_cast<int>(kFolderCreateFailed);
    struct stat st {};
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    std::filesystem::path walked;
    // Builds the path up level by level: "/a/b/" yields "/", "/a", "/a/b" and a last empty part,
    // so the root and the empty part are skipped. Levels made before a failure stay.
    for (const auto& part : std::filesystem::path(path)) {
        walked /= part;
        if (part.empty() || part == "/")
            continue;
        if (stat(walked.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return static_cast<int>(kFolderCreateFailed);
            continue;
        }
        // EEXIST is accepted because another thread or process can make the level after the stat
        // above.
        if (mkdir(walked.c_str(), 0700) != 0 && errno != EEXIST)
            return static_cast<int>(kFolderCreateFailed);
    }
    return 0;
}

int CheckFolderAccessProperty(const char* path)
{
    if (!path)
        return 0;
    int bits = 0;
    if (access(path, R_OK) == 0)
        bits |= 1;
    if (access(path, W_OK) == 0)
        bits |= 2;
    return bits;
}

std::optional<std::filesystem::path> QVCreateURLFromStringAppendingPathComponent(const char* folderPath,
                                                                                 const char* component, bool isFolder)
{
    if (!folderPath || !component)
        return std::nullopt;
    std::filesystem::path url = std::filesystem::path(folderPath) / component;
    // Appending an empty name adds the separator: "/a/b" becomes "/a/b/".
    if (isFolder)
        url /= "";
    return url;
}

} // namespace qv
