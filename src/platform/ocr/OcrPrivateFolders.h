// The private folders of the recognition engines: each engine renders its text layer into
// a folder of its own, made by mkdtemp (mode 0700) in the application's temporary folder
// (in TMPDIR when that folder is not ours). An engine removes its folder when it ends; a
// process killed outright leaves it behind, and the next start takes it away from the
// application's temporary folder. Any thread.
#pragma once

#include <filesystem>
#include <string>

namespace qv::platform {

// The folder name is this prefix and mkdtemp's six letters.
inline constexpr const char* kOcrFolderPrefix = "qv-ocr-";

// Whether name is such a folder name.
bool IsOcrPrivateFolderName(const std::string& name);
// Removes the engines' folders left in folder, with the files in them: only names of the
// pattern, only folders of ours with mode 0700, never through a link. The count removed.
// Call only when no engine of this user can be running (at start-up).
int RemoveOcrLeftovers(const std::filesystem::path& folder);

} // namespace qv::platform
