// Scan files are large and unlinking one can hold its thread for a good part of a second: the
// main loop should not wait on it. A file is first moved out of its name within its folder (a
// rename: cheap, and the name is free at once for the next scan, which reuses it), then
// unlinked on one thread of its own. What was moved away is never a newer file of that name.
#pragma once

#include <filesystem>
#include <functional>
#include <span>

namespace qv {

// Any thread. Moves the file out of its name and has it removed in the background, then clears
// url; a file that cannot be moved is removed here and now, as DeleteFile does.
void DeleteFileInBackground(std::filesystem::path& url);
// The same for a folder of the temporary folder (name as DeleteTempFolder takes it) with
// everything in it; the folder is made afresh when next needed.
void DeleteTempFolderInBackground(const char* name);
// Start-up: removes what a process of ours killed before its background delete ended left
// moved aside in the temporary folder, for the folder names given: only folders named
// ".<name>.deleting-<pid>-<n>" exactly, of this user, never through a link, and none that
// the process of that pid may still be removing (one of this user that started before the
// folder last changed; a later one got the pid anew). The count removed.
int RemoveLeftAsideTempFolders(std::span<const char* const> names);
// Blocks until everything given so far is removed.
void WaitForBackgroundDeletes();
// Tests: runs on the removing thread before each removal (nullptr for none).
void SetBackgroundDeleteProbe(std::function<void()> probe);
// Removes what is still queued and ends the thread (teardown); a later delete starts it again.
void StopBackgroundDeletes();

} // namespace qv
