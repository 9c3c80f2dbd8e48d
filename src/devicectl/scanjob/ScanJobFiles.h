// The page files of a scan job: one file per page face in the "ScanFiles" folder of the
// user's temporary folder, written by the reading thread and read back by the image
// thread. Tests replace the writer to make the disk run full.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qv {

// Writes one page face into a new file; 0 and its path, else the writer's result
// (38 disk full, 152 access refused, others as the file layer gives them).
int JobWritePageFile(const void* data, uint32_t length, std::filesystem::path* url);
// Reads a page file whole into a new malloc'd buffer. *size non-zero on entry: the file
// must have that size. 0, or the reader's failure with *data null.
int JobReadPageFile(const std::filesystem::path& url, void** data, int* size);

// The writer on disk that JobWritePageFile uses unless a test installed another.
int WriteScanPageFile(const void* data, uint32_t length, std::filesystem::path* url);

using QVPageFileWriter = int (*)(const void* data, uint32_t length, std::filesystem::path* url);
// Tests: installs another writer; nullptr restores the real one.
void SetPageFileWriterForTest(QVPageFileWriter writer);

} // namespace qv
