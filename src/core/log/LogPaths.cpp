/*
 * Works out the log folders and creates them, with each path built on LogsFolderPath so that its
 * fallback to the account's home folder holds for the product folder too.
 */
#include "core/log/LogPaths.h"

#include <cerrno>
#include <cstdio>

#include "core/log/SysInfo.h"
#include "platform/folders/Folders.h"

std::filesystem::path LogsFolderPath()
{
    std::filesystem::path logs = qv::platform::LogsFolder();
    if (logs.is_relative()) {
        // No HOME: never log relative to the working folder.
        std::string home;
        if (CreateUserHomeFolderPath(&home) == 0)
            logs = std::filesystem::path(home) / logs;
    }
    return logs;
}

std::filesystem::path ProductLogFolder() { return LogsFolderPath() / "Quorvane"; }

bool EnsureLogFolders()
{
    // The parent comes first because the product folder lies inside it; a failure here returns
    // before the second is tried.
    if (!qv::platform::EnsureFolder(LogsFolderPath())) {
        std::fprintf(stderr, "Failed to create folder for shared memory. errno = %d\n", errno);
        return false;
    }
    if (!qv::platform::EnsureFolder(ProductLogFolder())) {
        std::fprintf(stderr, "Failed to create folder for log files. errno = %d\n", errno);
        return false;
    }
    return true;
}
