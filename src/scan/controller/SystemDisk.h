// Whether a file lies on the system disk: the file system that holds the root folder.
// Files elsewhere (another disk, a network share) are rewritten through the temporary
// folder rather than in place. Plain function, any thread.
#pragma once

#include <filesystem>

namespace qv {

// True when the file (or, for a file not made yet, its nearest existing folder) is on the
// file system of systemRoot; compared by file-system id, so a mount point inside the root
// counts as another disk. Also true when nothing of the path exists.
bool CheckFileIsInSystemDisk(const std::filesystem::path& file, const std::filesystem::path& systemRoot = "/");

} // namespace qv
