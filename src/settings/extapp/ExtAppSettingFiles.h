// The settings file of an extension application (in the user's Preferences folder, named
// by the application's "SettingFile") and the copy of its settings that each profile
// keeps, with one numbered settings folder per profile under Application Support. The
// file name comes from the application's own files: only a plain name inside the
// Preferences folder is used.
// Threads: main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

QVResult ReadExtAppSettingList(const std::string* fileName, const std::string* bundleId);
QVResult WriteExtAppSettingList(const std::string* fileName, const std::string* bundleId,
                                const platform::PlistValue* info, bool writeFile);
std::optional<std::filesystem::path> getAppSettingsFolderPrefix();
// Creates the next free numbered folder; nullopt on failure.
std::optional<std::filesystem::path> getAppSettingsFolder();
std::optional<std::vector<std::string>> createAppSettingsFolderListInProperty();
void moveFiles(const std::filesystem::path& source, const std::filesystem::path& destination);
// The folder of a profile's key "AppSettingsFolder" under the settings root; nullopt when
// the name is not one plain, non-empty component (the name is read from stored files).
std::optional<std::filesystem::path> AppSettingsFolderOf(const std::string& name);
// Removes a queued settings folder (or file) with everything in it; a path that is not
// strictly inside the settings root is left alone (and logged). False when nothing went.
bool DeleteAppSettingsFolder(const std::string& path);
// The settings file of an application inside the Preferences folder; nullopt when the
// name is not a plain file name there.
std::optional<std::filesystem::path> ExtAppSettingFilePath(const std::string& fileName);

} // namespace qv::settings
