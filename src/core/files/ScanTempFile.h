// Page temporary files of a scan job: the reading thread writes each page face's data
// under a fresh time-stamped name, the image thread reads it back whole. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qv {

// Kind of a page temporary file: 1 a PDF, any other a JPEG.
inline constexpr int kScanTempKindPdf = 1;
inline constexpr int kScanTempKindJpeg = 2;
// The base name the reading thread uses in kScanFilesFolder.
inline constexpr const char* kScanTempBaseName = ".stemp";

// Writes length bytes into a new file "<base><yyyymmddhhmmss><nnn>.jpg|.pdf" in the
// sub-folder folderName of the temporary folder; *url gets its path (also when a later
// step failed). 0; -50 for a missing url, data or base name; 38 for a full disk, 152 for
// a refused folder; other file results. A failed write leaves no file behind.
int16_t WriteScanTempFile(const void* data, uint32_t length, std::filesystem::path* url, const char* folderName,
                          const char* baseName, int kind);
// Reads a whole file into *data. When *size is non-zero the file must have exactly that
// size; when 0 it gets the file's size. 0; -50 for missing arguments; -4960 for a size
// mismatch or a short read; other file results. On failure *data is empty.
int16_t ReadScanTempFile(const std::filesystem::path& url, std::vector<uint8_t>* data, int* size);

// Tests: replaces the write(2) used for page files (nullptr restores it).
using ScanTempWriteFn = long (*)(int fd, const void* buf, unsigned long count);
void SetScanTempWriteForTest(ScanTempWriteFn fn);

} // namespace qv
