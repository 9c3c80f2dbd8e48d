// Permission change through the system's chmod tool. Any thread; the wait polls on the
// injectable clock.
#pragma once

#include <filesystem>

namespace qv {

// Runs "/bin/chmod <mode> <path>" and waits up to 10 s, polling every 50 ms. mode is
// written in decimal digits as the tool takes it (777). Nothing is made accessible to
// other users: folders keep at most the owner's bits (0700), files at most read and
// write for the owner (0600). True only when the tool ended with status 0.
bool ConvertFileAndDirectoryPermission(const char* path, int mode);
// The same with another tool (tests).
bool RunPermissionTool(const std::filesystem::path& tool, const char* path, int mode);

} // namespace qv
