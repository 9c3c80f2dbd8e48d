// Helpers of the parameter blocks shared by the image-processing files.
#pragma once

#include <atomic>
#include <cstdint>

namespace qv {

// The JPEG quality table value of a compression level: the shared setting of the level
// (67..71), or the level's default when the setting is missing or above 1024.
// Any thread (the store answers shared keys from a snapshot).
uint32_t JpegQualityForCompressLevel(uint8_t level);

extern std::atomic<int32_t> g_nOCROpenMode;

} // namespace qv
