// Moving a file over one the user agreed to replace: the old file keeps its name until
// the new one is whole under it, so a failed move never leaves the user with neither.
// Any thread.
#pragma once

#include <filesystem>

namespace qv {

// Moves from to to, replacing what is at to (also across file systems, where a whole copy
// takes the name and then from goes). False, with to as it was, when the move fails.
bool MoveFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace qv
