// The online updater, a separate program that can install OCR language packages and newer
// versions. Which program it is is a setting of ours: the string "OnlineUpdaterCommand" of
// the application's preferences domain, an absolute path; by default
// "quorvane-online-update" beside the running executable. It counts as installed when that
// path is an executable regular file. Main thread.
#pragma once

#include <filesystem>

namespace qv::app {

inline constexpr const char* kOnlineUpdaterKey = "OnlineUpdaterCommand";

std::filesystem::path OnlineUpdaterPath();
bool IsOnlineUpdaterInstalled();
// Starts it detached, without arguments; false when it is not installed or did not start.
bool StartOnlineUpdater();

} // namespace qv::app
