// Renaming a job's result files after the scan, to the name the user typed in the rename
// panel: the targets with their counters, and the move of each file. Plain functions,
// main thread (they touch the user's folders).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace qv {

// The name the panel's check sees: name itself for one file or without counter digits;
// for several files name followed by the counter 0 printed with digits digits.
std::string RenameCheckedName(std::string_view name, size_t fileCount, int digits);

// The target of a file for counter value counter: name.extension for the plain name
// (counter 0 without digits), else name plus the counter (digits wide, or as it is).
std::filesystem::path RenameTarget(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view extension, int digits, int counter);

// What saveFiles:asNewFile: answers.
enum SaveFileAnswer : int {
    kSaveFileFailed = 0,   // the move failed; the file keeps its name
    kSaveFileIsTarget = 1, // the target is the file itself; nothing moved
    kSaveFileMoved = 2,
};
// Moves one file to its new name. A target that holds another file is never replaced.
int SaveFileAsNewFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The device and inode of each file the job placed, by its path.
using PlacedResults = std::map<std::filesystem::path, std::pair<dev_t, ino_t>>;

// Renames every file of files in order into folder: each takes the first target (counter
// going on from file to file) that is free or is the file itself. A single file whose
// plain name the user agreed to replace (replaceConfirmed) takes that name over the file
// there instead. A file moves by its identity: the one placed records at its path, or
// where there is no record, a regular file of ours; whatever else stands at a result name
// (another user's, renamed over it while the panel was open) is never moved and nothing is
// replaced for it (false with errno EBUSY). placed follows the files to their new names.
// On success files holds the new paths and the answer is true. At the first file that
// cannot be moved the answer is false: files moved so far keep their new names on disk,
// files keeps the old list.
bool RenameResultFiles(std::vector<std::filesystem::path>& files, const std::filesystem::path& folder,
                       std::string_view name, std::string_view extension, int digits,
                       bool replaceConfirmed = false, PlacedResults* placed = nullptr);

// Tests: whether a folder's file system may swap two names, as some do not.
void SetRenameExchangeAllowedForTest(bool allowed);

} // namespace qv
