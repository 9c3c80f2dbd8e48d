// Folder creation along a path, access queries and path building. Any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace qv {

// 0 when the folder exists or could be made with its missing parents (mode 0700);
// 0x1001 at the first level that cannot be made, or for a null path.
int GenerateFolderAsPath(const char* path);
// Bit 0 when path is readable, bit 1 when writable; 0 for a null path.
int CheckFolderAccessProperty(const char* path);
// folderPath as a folder with component appended (a trailing "/" when isFolder);
// nullopt when either is null.
std::optional<std::filesystem::path> QVCreateURLFromStringAppendingPathComponent(const char* folderPath,
                                                                                 const char* component, bool isFolder);

} // namespace qv
