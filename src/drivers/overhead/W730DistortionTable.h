// The built-in distortion table of the overhead scanner: per image row the red, green and
// blue line offsets and horizontal scales of its optics.
#pragma once

namespace qv::overhead {

inline constexpr int kDistortionRows = 4700;

// 4700 rows of six floats: R, G, B line offset, R, G, B horizontal scale.
const float (&ImgCorrectionTable())[kDistortionRows][6];

} // namespace qv::overhead
