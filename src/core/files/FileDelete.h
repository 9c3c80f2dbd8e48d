// Deletion with retries, and the removal of application setting files. Any thread; the
// retries sleep on the injectable clock.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qv {

// Removal tries of a file, 20 ms apart.
inline constexpr int kDeleteTries = 50;
inline constexpr int kDeleteRetryMs = 20;

// Removes the file when it exists (with retries), then clears url.
void DeleteFile(std::filesystem::path& url);
// -43 when the file does not exist or every try failed; 0 once removed.
int16_t DeleteFileAsURL(const std::filesystem::path& url);
// Removes the file at path when it exists; failures go to the console.
void deleteAppSettingsFile(const char* path);
// Removes the item name (one name, no folders) from the extension applications'
// temporary folder: 0 when removed or absent, the removal's error, 0xF0000001 for a bad name.
uint32_t deleteExtAppSettingFiles(const char* name);

} // namespace qv
