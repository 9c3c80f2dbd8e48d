// Similarity of two camera frames over a rectangle, after correcting the overall brightness
// change measured at the white points, so that a drifting light is not taken for motion.
// Used per area by the page-movement detection and its still-frame checks.
#pragma once

#include <cstdint>

#include "drivers/overhead/CameraContext.h"

namespace qv::overhead {

inline constexpr int kNoBrightnessOffset = 10000;

// Brightness offset (current - reference) at the white points; 10000 when unusable.
// values, when given, receives the four 3x3 means (current 1, reference 1, current 2, reference 2).
int GetCompareHoseiValue(const CameraContext& c, const uint8_t* cur, const uint8_t* ref, int plane, int* values = nullptr);

// Percent (0..100) of the rectangle (ends exclusive) where the frames agree within the
// threshold, each pixel also counting when a right, lower or lower-right neighbour agrees.
// offset: outside -255..255 it is measured here and stored back. -1 without frames.
// picture, when given, takes the current frame's pixels where the frames agree (where they
// differ with pictureDiffering).
int CheckSimilarImage(CameraContext& c, const uint8_t* cur, const uint8_t* ref, int sx, int sy, int ex, int ey,
                      int threshold, int* offset, int plane, uint8_t* picture = nullptr, bool pictureDiffering = false);

} // namespace qv::overhead
