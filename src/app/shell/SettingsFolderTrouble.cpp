/*
 * Probes the preferences folder and turns the first trouble found into a localized message with
 * the folder, the reason and the code.
 */
#include "app/shell/SettingsFolderTrouble.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/Localization.h"
#include "platform/folders/Folders.h"

namespace qv::app {

std::optional<std::string> SettingsFolderTroubleText(QVResult code)
{
    const std::filesystem::path folder = platform::PreferencesFolder();
    const char* why = nullptr;
    struct stat st {};
    struct statvfs vfs {};
    // The order matters: a missing folder would also fail the access test and be called read-only.
    // A failed statvfs does not count as full.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        why = "SettingsFolderMissing";
    else if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0)
        why = "SettingsFolderReadOnly";
    else if (::statvfs(folder.c_str(), &vfs) == 0 && vfs.f_bavail == 0)
        why = "SettingsFolderFull";
    if (!why)
        return std::nullopt;
    char hex[16];
    // Code 5 reads "00000005".
    std::snprintf(hex, sizeof hex, "%08x", unsigned(code));
    return FillFormat(LocalizedString("SettingsFolderUnusable"), {folder.string(), LocalizedString(why), hex});
}

} // namespace qv::app
