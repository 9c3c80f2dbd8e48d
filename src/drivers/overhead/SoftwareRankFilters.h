// Single-plane software filters with the layout of the plug-in's primitives (source at the
// region's first pixel, window from (x - anchor.x, y - anchor.y)). Kept beside the flicker
// filters; the pipeline uses the plug-in's.
#pragma once

#include <cstdint>

#include "platform/imaging/IppMini.h"

namespace qv::overhead {

// The smallest v with more than floor(n / 2) window values at most v. 0.
int my_ippiFilterMedian_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppMiniSize roi,
                               IppMiniSize mask, IppMiniPoint anchor);
// Values within max(a - b, 0) .. min(a + b, 255) become a (a = anchor.x, b = anchor.y); the
// others stay. The mask is not used.
void my_ippiFilterSlice_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppMiniSize roi,
                               IppMiniSize mask, IppMiniPoint anchor);

} // namespace qv::overhead
