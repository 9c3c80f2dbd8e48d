// The one mapping of the folders the system asks for onto the XDG base directories.
// Everything is relocated by setting HOME and the XDG_* variables, so tests can run
// in a temporary home.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv::platform {

namespace fs = std::filesystem;

// The product folder name under each XDG base directory.
inline constexpr const char* kProductFolder = "quorvane";
// The application id: preferences domain, D-Bus name and desktop entry.
inline constexpr const char* kApplicationId = "com.kyr.QuorvaneManager";

// $HOME when absolute, else the account's home from the user database; empty when
// neither is known.
fs::path HomeFolder();
// Tests: the account's home as the user database would give it (an empty path: none);
// nullopt asks the user database again.
void SetAccountHomeForTest(std::optional<fs::path> home);
// $XDG_CONFIG_HOME/quorvane/Preferences
fs::path PreferencesFolder();
// The file of preferences domain `domain` ("<domain>.plist" in the Preferences folder).
fs::path PreferencesFile(const std::string& domain);
// $XDG_STATE_HOME/quorvane/Logs
fs::path LogsFolder();
// $XDG_DATA_HOME/quorvane/Application Support
fs::path ApplicationSupportFolder();
// The local-domain Application Support folder (QV_LOCAL_APP_SUPPORT overrides it).
fs::path LocalApplicationSupportFolder();
// $XDG_CACHE_HOME/quorvane (on disk: page files of a job reach a gigabyte), else
// HomeFolder()/.cache/quorvane, else (no home at all) $TMPDIR/quorvane-<uid>; not created
// here.
fs::path TempFolder();
// The bundle's resources: share/quorvane-manager beside the binary (QV_RESOURCES_DIR overrides it).
fs::path ResourcesFolder();

// Creates folder and its missing parents with mode 0700. False on failure (errno set).
bool EnsureFolder(const fs::path& folder);
// TempFolder(), created with mode 0700 when missing; empty path on failure, also when it
// is a link or belongs to another user (errno EACCES; the reason is logged). A folder of
// ours open to others is made private again.
fs::path EnsureTempFolder();
// Removes relative (a file, or a folder with everything in it) from TempFolder(), through
// the temporary folder as opened and checked to be ours, never following a link at any
// level: a folder swapped for a link after the check is not gone through. relative must
// stay inside (no "..", not absolute). False when the folder is not ours or something
// could not be removed; true when there is nothing to remove.
bool RemoveFromTempFolder(const fs::path& relative);
// Why TempFolder() cannot be used, for the user: "<folder> is a link", "... is no folder" or
// "... belongs to another user"; empty when it is ours or not there yet.
std::string TempFolderRefusal();
// TempFolder() when it exists and is ours as above (made private again when open); empty
// otherwise, the reason logged when it is there but not ours. Nothing is created.
fs::path ExistingTempFolder();

} // namespace qv::platform
