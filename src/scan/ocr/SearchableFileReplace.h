// removeFileAndMoveSearchableFileWhenIndicateCancel:withSource:redoIndex: — after a cancel,
// the result files from an index on are replaced by their plain (image-only) working
// files. Plain function, main thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace qv {

// For each index from redoIndex while both lists have an entry: the result file is deleted
// and the source copied to its path, or to the next free name when another file took the
// path meanwhile (results then names it). Failures are logged and the walk goes on.
void RemoveFileAndMoveSearchableFileWhenIndicateCancel(std::vector<std::filesystem::path>& results,
                                                       const std::vector<std::filesystem::path>& sources,
                                                       size_t redoIndex);

} // namespace qv
