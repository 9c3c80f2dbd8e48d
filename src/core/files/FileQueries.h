// Existence, size and free-space queries. Any thread. An empty path stands for a
// missing URL.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qv {

// 0 when the item exists, -43 when not; clears url in every case.
int16_t ConvAvailCFURL2FSSpec(std::filesystem::path& url);
// -50 for an empty url or one without a parent; -43 when the parent folder or the file
// does not exist; 0 when the file exists.
int16_t CheckFileExistence(const std::filesystem::path& url);
// The file's size; 0 with the console line "get file size failed!" when unknown.
uint64_t GetFileSize(const std::filesystem::path& url);
// Free bytes of the file system holding path; 0 with "get disk free size failed!" when unknown.
uint64_t GetFreeDiskSize(const char* path);

} // namespace qv
