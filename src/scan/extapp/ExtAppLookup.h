// The extension applications as the application's own preferences list them ("Extension
// App List"), for the requests that extension applications send: finding one by bundle
// identifier, the check that it and its information file are still there, and the
// program a request came from. Main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct ExtAppEntry {
    std::string bundleId;                       // "Application Bundle"
    std::string location;                       // "Application Location" (empty when absent)
    std::optional<std::string> plistPath;       // "Application Plist Location", relative to location
    std::optional<std::string> installPlistPath; // "Application Plist Install Location", complete
    long commandId = 0;                         // "Application Command"
    long type = 0;                              // "Application Type"
    int order = 0;                              // 1-based position in the list

    // The information file: location followed by the relative path, else the complete one.
    std::optional<std::string> infoFile() const;
};

// The records up to the first without a bundle identifier, read from the stored preferences.
std::vector<ExtAppEntry> StoredExtAppList();
// getExtAppIndex: the record of this bundle identifier (exact match).
std::optional<ExtAppEntry> FindExtApp(const std::string& bundleId);
// checkExAppLocat: the application's folder and its information file exist; *order then
// receives its list position.
bool CheckExtAppLocation(const std::string& bundleId, int* order);
// True when the executable is the application at location or lies inside that folder
// (both resolved, so a link elsewhere does not pass).
bool ExecutableBelongsTo(const std::string& executable, const std::string& location);

} // namespace qv
