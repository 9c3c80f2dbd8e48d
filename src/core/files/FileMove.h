// Moving a file to a new name in the same file system without ever replacing a file
// that holds that name. Any thread.
#pragma once

#include <filesystem>

namespace qv {

// True when from now has the name to; false (errno set, nothing changed) when to exists
// or the move failed.
bool MoveFileWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace qv
