#include "core/log/LogPaths.h"

#include <cerrno>
#include <cstdio>

#include "platform/folders/Folders.h"

std::filesystem::path ProductLogFolder() { return qv::platform::LogsFolder() / "Quorvane"; }

bool EnsureLogFolders()
{
    if (!qv::platform::EnsureFolder(qv::platform::LogsFolder())) {
        std::fprintf(stderr, "Failed to create folder for shared memory. errno = %d\n", errno);
        return false;
    }
    if (!qv::platform::EnsureFolder(ProductLogFolder())) {
        std::fprintf(stderr, "Failed to create folder for log files. errno = %d\n", errno);
        return false;
    }
    return true;
}
