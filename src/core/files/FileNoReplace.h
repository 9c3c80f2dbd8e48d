// Moving and copying files without ever replacing what is already at the target: the
// scan's results land in the user's own folders, where a file of the same name belongs to
// the user. Any thread.
#pragma once

#include <filesystem>

namespace qv {

// Moves from to to, also across file systems. False, with nothing changed, when to
// exists or the move fails (errno tells why; EEXIST for an existing target).
bool MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies from to a new file to, which appears only whole; false when to exists or the
// copy fails (nothing of it is left).
bool CopyFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Copies what is left of the open file in (which it closes) into a new file that takes the
// name to only when whole, replacing what is there when replace; false (errno tells why) with
// nothing of the copy left.
bool CopyWholeInto(int in, const std::filesystem::path& to, bool replace);
// True when a and b name the same existing file (same device and inode).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace qv
