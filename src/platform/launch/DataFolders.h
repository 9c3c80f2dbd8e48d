// The desktop's data folders, where application entries and icons are looked up.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::platform {

// Any thread. $XDG_DATA_HOME, or HOME/.local/share when it is unset or empty.
std::filesystem::path DataHomeFolder();
// Any thread. DataHomeFolder(), then each folder of $XDG_DATA_DIRS (by default
// /usr/local/share and /usr/share).
std::vector<std::filesystem::path> DataFolders();
// The non-empty parts of a colon-separated search list.
std::vector<std::string> SplitList(const std::string& list);

} // namespace qv::platform
