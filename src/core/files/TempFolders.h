// The user's temporary folder and the named working folders of a scan job inside it.
// Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Working folders of a scan job, named by their users.
inline constexpr const char* kScanFilesFolder = "ScanFiles";
// Results that their own folder could not take; never emptied by a clean-up.
inline constexpr const char* kKeptScansFolder = "Kept scans";
// The extension applications' temporary folder inside the user's temporary folder.
inline constexpr const char* kExtAppTempFolder = "KYR/Quorvane/Quorvane Manager/Extension/temp";

// *path gets the temporary folder, or its sub-folder name (created, mode 0700, when
// missing). name may be null; it must stay inside the folder (-50 otherwise).
// 0, -50, or the file result of the failing step.
int16_t GetTempFolder(std::string* path, const char* name);
// Removes the sub-folder name with everything in it; -50 for a null or escaping name.
int16_t DeleteTempFolder(const char* name);

} // namespace qv
