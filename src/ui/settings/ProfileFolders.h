// The settings folders of profiles (key "AppSettingsFolder": one folder under the
// application-settings root per profile). A new or replaced profile gets a fresh folder with
// a copy of another profile's files; folders given up are queued for deletion when the
// settings are applied. The names come from the stored settings: only one plain component
// is ever joined to the root. Plain functions; main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::ui {

// The folder name stored under the profile's key 46 (profile 0 the top level); nullopt
// when absent.
std::optional<std::string> ProfileAppSettingsFolderName(long profile);
// Makes the next free numbered folder, records its path in created, copies into it the
// files of the folder named sourceName (when that is a valid name) and answers the fresh
// folder's name; nullopt when it cannot be made.
std::optional<std::string> CopyToFreshAppSettingsFolder(const std::optional<std::string>& sourceName,
                                                        std::vector<std::string>& created);
// Records the folder named name in superseded, when name is a valid folder name.
void QueueAppSettingsFolder(const std::optional<std::string>& name, std::vector<std::string>& superseded);
// Deletes the queued folders, last first, and empties the list.
void DeleteQueuedAppSettingsFolders(std::vector<std::string>& queued);

} // namespace qv::ui
