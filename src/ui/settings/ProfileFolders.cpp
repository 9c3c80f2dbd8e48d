/*
 * Ties each profile to a settings folder by name and keeps the disk work in step through path
 * lists owned by the caller. Copying appends to created, queuing appends to superseded, and
 * nothing is deleted until a list is passed to the delete function. A name that
 * AppSettingsFolderOf does not accept is skipped without an error.
 */
#include "ui/settings/ProfileFolders.h"

#include "settings/NConfigMethods.h"
#include "settings/ConfigKinds.h"
#include "settings/extapp/ExtAppSettingFiles.h"

namespace qv::ui {

std::optional<std::string> ProfileAppSettingsFolderName(long profile)
{
    std::optional<std::string> name;
    settings::NConfigMethods::GetConfigAtIndex(profile, settings::kAppSettingsFolder, &name);
    return name;
}

std::optional<std::string> CopyToFreshAppSettingsFolder(const std::optional<std::string>& sourceName,
                                                        std::vector<std::string>& created)
{
    const std::optional<std::filesystem::path> fresh = settings::getAppSettingsFolder();
    if (!fresh)
        return std::nullopt;
    // Recorded before the files are brought over, so the caller knows the folder even when there
    // is no usable source.
    created.push_back(fresh->string());
    if (sourceName)
        if (const std::optional<std::filesystem::path> source = settings::AppSettingsFolderOf(*sourceName))
            settings::moveFiles(*source, *fresh);
    // Only the last path component is returned: a folder ending in /12 gives "12".
    return fresh->filename().string();
}

void QueueAppSettingsFolder(const std::optional<std::string>& name, std::vector<std::string>& superseded)
{
    if (name)
        if (const std::optional<std::filesystem::path> folder = settings::AppSettingsFolderOf(*name))
            superseded.push_back(folder->string());
}

void DeleteQueuedAppSettingsFolders(std::vector<std::string>& queued)
{
    while (!queued.empty()) {
        settings::DeleteAppSettingsFolder(queued.back());
        queued.pop_back();
    }
}

} // namespace qv::ui
