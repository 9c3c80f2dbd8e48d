// The overhead pipeline's calls of the image plug-in's own filters, looked up by name on
// every call through the library opened at start-up.
#pragma once

#include <cstdint>

namespace qv {

// The plug-in's bilateral noise reduction; -1 when the library or the export is missing.
int DeosNrRGB(const uint8_t* src, uint8_t* dst, int width, int height, int radius, int level);
// Per-channel convolution with three (2r + 1)^2 kernels; false when it cannot be called.
bool Convolution24(const uint8_t* src, uint8_t* dst, int width, int height, int radius, const float* kernels);
// One kernel for all channels; nothing when it cannot be called.
void Convolution24MonoFilter(const uint8_t* src, uint8_t* dst, int width, int height, int radius,
                             const float* kernel);
// Sharpening with the built-in kernels: 0 done (or copied for radius 0 and 1), 1 radius
// without kernels, 3 width not a multiple of 4, 4 dpiType above 1, 5 src equal to dst.
int DeosConvRGB(const uint8_t* src, uint8_t* dst, int width, int height, int dpiType, int radius, int level);

} // namespace qv
