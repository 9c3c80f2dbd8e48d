/*
 * Removes files and reports the outcome in the form each caller gets: a cleared path, a file
 * result, console lines or an unsigned code. The file deletions look at the path first and then
 * unlink it, two of them through a shared retry loop. Extension settings instead go through a
 * recursive removal of one checked name inside a temporary folder.
 */
#include "core/files/FileDelete.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ResultCodes.h"
#include "core/files/FileErrors.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "platform/clock/Clock.h"

namespace qv {
namespace {

bool Exists(const std::filesystem::path& p)
{
    // lstat looks at a link itself, so a link whose target is gone still counts as existing and
    // can be removed.
    struct stat st {};
    return !p.empty() && lstat(p.c_str(), &st) == 0;
}

// Another process may hold the file for a moment; try for about a second.
bool RemoveWithRetries(const std::filesystem::path& p)
{
    for (int i = 0; i < kDeleteTries; ++i) {
        if (unlink(p.c_str()) == 0 || errno == ENOENT)
            return true;
        // No sleep follows the last try: 50 tries make 49 pauses of 20 ms, 980 ms of sleep at
        // most.
        if (i + 1 < kDeleteTries)
            platform::SleepMs(kDeleteRetryMs);
    }
    return false;
}

} // namespace

void DeleteFile(std::filesystem::path& url)
{
    if (Exists(url))
        RemoveWithRetries(url);
    url.clear();
}

int16_t DeleteFileAsURL(const std::filesystem::path& url)
{
    if (!Exists(url))
        return kFnfErr;
    return RemoveWithRetries(url) ? 0 : kFnfErr;
}

void deleteAppSettingsFile(const char* path)
{
    if (!path) {
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, "deleteAppSettingsFile_strSettingFileFullPath is NULL.");
        return;
    }
    if (!Exists(path)) {
        std::string message = std::string("deleteAppSettingsFile_") + path + " does not exist.";
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, message.c_str());
        return;
    }
    if (unlink(path) != 0)
        ConsoleLogPrint(__LINE__, __FILE__, __func__, static_cast<uint32_t>(errno),
                        "deleteAppSettingsFile_Failed to delete path.");
}

uint32_t deleteExtAppSettingFiles(const char* name)
{
    // The name comes from an extension application's files: it may only name an item
    // directly inside the folder.
    if (!name || !IsSingleName(name))
        return kQVErrGeneral;
    std::string folder;
    // Sign extension keeps the negative result intact in 32 bits: -43 becomes 0xFFFFFFD5.
    if (int16_t rc = GetTempFolder(&folder, kExtAppTempFolder))
        return static_cast<uint32_t>(static_cast<int32_t>(rc));
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(folder) / name, ec);
    if (ec && ec.value() != ENOENT)
        return static_cast<uint32_t>(static_cast<int32_t>(FileResultFromErrno(ec.value())));
    return 0;
}

} // namespace qv
