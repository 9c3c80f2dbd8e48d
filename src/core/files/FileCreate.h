// File creation: empty files, property lists and BMP images. Any thread. An empty path
// stands for a missing URL.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/plist/PlistValue.h"

namespace qv {

// Creates an empty file (mode 0600) in its existing parent folder. -43 when the parent
// is missing, -48 when the file exists, -50 for a name over 255 bytes.
int16_t CreateFile(const std::filesystem::path& url);
// The same with trace lines; -50 for an empty url, -4960 for one without parent or name.
int16_t CreateFileWithUrl(const std::filesystem::path& url);
// Writes plist as XML (atomically, flushed to the disk behind the caller); -50 for a None value or an empty url, -4960 on failure.
int16_t WritePropertyListToFile(const platform::PlistValue& plist, const std::filesystem::path& url);
// Writes raw pixels (height rows of bytesPerRow bytes) as a 24-bit BMP file. bitsPerPixel:
// 32 (the first byte of each pixel skipped), 24 (RGB), 8 (grey) or 1 (set bits white).
bool WriteBmpToFile(const void* pixels, int width, int height, int bytesPerRow, int bitsPerPixel, const char* path);

} // namespace qv
