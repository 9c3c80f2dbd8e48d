// Scan files are large and unlinking one can hold its thread for a good part of a second: the
// main loop should not wait on it. A file is first moved out of its name within its folder (a
// rename: cheap, and the name is free at once for the next scan, which reuses it), then
// unlinked on one thread of its own. What was moved away is never a newer file of that name.
#pragma once

#include <filesystem>
#include <functional>

namespace qv {

// Any thread. Moves the file out of its name and has it removed in the background, then clears
// url; a file that cannot be moved is removed here and now, as DeleteFile does.
void DeleteFileInBackground(std::filesystem::path& url);
// The same for a folder of the temporary folder (name as DeleteTempFolder takes it) with
// everything in it; the folder is made afresh when next needed.
void DeleteTempFolderInBackground(const char* name);
// Blocks until everything given so far is removed.
void WaitForBackgroundDeletes();
// Tests: runs on the removing thread before each removal (nullptr for none).
void SetBackgroundDeleteProbe(std::function<void()> probe);
// Removes what is still queued and ends the thread (teardown); a later delete starts it again.
void StopBackgroundDeletes();

} // namespace qv
