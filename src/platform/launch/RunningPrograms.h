// Whether a program runs already: the workspace's list of running applications, read from
// /proc for the processes of this user. Any thread.
#pragma once

#include <filesystem>

namespace qv::platform {

// True when a process of this user runs the program at path (an executable, or a bundle
// folder whose program its information file names); symbolic links are followed.
bool IsProgramRunning(const std::filesystem::path& path);

} // namespace qv::platform
