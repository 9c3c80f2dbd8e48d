// The user's login items as XDG autostart entries ($XDG_CONFIG_HOME/autostart/*.desktop).
// Main thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::platform {

struct LoginItem {
    std::filesystem::path file; // its autostart entry
    std::string path;           // the application started
    bool hide = false;          // start it hidden
};

// $XDG_CONFIG_HOME/autostart (or ~/.config/autostart).
std::filesystem::path AutostartFolder();
// The enabled entries, sorted by file; false when the folder exists but cannot be read.
bool ReadLoginItems(std::vector<LoginItem>& out);
// Writes an entry for path named after name (characters other than letters, digits,
// '.', '-' and '_' become '_'); false on failure.
bool AddLoginItem(const std::string& path, const std::string& name, bool hide);
// Deletes the item's entry; false on failure.
bool RemoveLoginItem(const LoginItem& item);

} // namespace qv::platform
