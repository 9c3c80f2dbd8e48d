// removeFileAndMoveSearchableFileWhenIndicateCancel:withSource:redoIndex: — after a cancel,
// the result files from an index on are replaced by their plain (image-only) working
// files; and the one step that puts a file of ours in the place of another of ours at a
// result name, in a folder others may write to. Plain functions, main thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace qv {

// The files the job placed at result names: device and inode of each.
using PlacedFiles = std::map<std::filesystem::path, std::pair<dev_t, ino_t>>;

// The device and inode of a file.
using FileIdentity = std::pair<dev_t, ino_t>;

// Puts from (a file of ours in name's folder, or its working copy there) in the place of our
// own file at name, as placed records it. written is the file the job wrote at from: what
// from holds is taken only while it is that very file (another user may rename anything
// over a name in a folder all may write to), else nothing moves (EBUSY). The file at name is
// replaced only while it is the one placed records: the two swap places in one step, and
// both sides are checked afterwards, else they swap back. Where name holds another file
// (someone else's, put there meanwhile) or none we placed, or the file system cannot swap,
// that file is left alone and ours takes name when free, else the first free numbered name
// after it not in taken, by its identity (a link to the file written). *placedAs names
// where it went, and placed records it there. False (errno tells why) when it could not be
// placed; it is left where it was.
bool PutInPlaceOfOwnFile(const std::filesystem::path& from, const std::filesystem::path& name, PlacedFiles& placed,
                         const std::vector<std::filesystem::path>& taken, std::filesystem::path* placedAs,
                         const FileIdentity& written);

// For each index from redoIndex while both lists have an entry: the source is copied into
// the result's folder and put in the place of the result file, the one the job placed
// there (placed), or placed under the next free name when another file took the path
// meanwhile (results then names it). Failures are logged and the walk goes on.
void RemoveFileAndMoveSearchableFileWhenIndicateCancel(std::vector<std::filesystem::path>& results,
                                                       const std::vector<std::filesystem::path>& sources,
                                                       size_t redoIndex, PlacedFiles& placed);

// Tests: runs with the name right after it was found to hold our file, before the swap.
void SetBeforeReplacingOwnFileForTest(std::function<void(const std::filesystem::path&)> hook);
// Tests: whether the folder's file system may swap two names, as some do not.
void SetExchangeAllowedForTest(bool allowed);

} // namespace qv
