// Bilinear sampling of a page along rows tilted by a small angle, the deskew of the face
// step, on one core and in a fraction of a general affine warp's time. Each output row
// reads the page along a line that crosses a page row every 1/tan pixels: the page is first
// blended vertically onto that line, with weights that repeat from one output row to the
// next, and the line is then blended horizontally, with one weight for a run of pixels.
// Both blends run over contiguous bytes, which the compiler turns into vector code.
#pragma once

#include <opencv2/core.hpp>

namespace qv::imaging {

// The largest tilt sampled this way: beyond it the line's slope moves the sample by more
// than a tenth of a pixel.
inline constexpr double kMaxTiltTangent = 0.1;

// Fills target (8-bit, the page's channels, its size set) with page sampled at
// map * (x, y, 1) for each target pixel (x, y), as an affine warp with linear interpolation
// and replicated borders does, to within a level or two. False, target untouched, when map
// is not a pure rotation by at most kMaxTiltTangent (or not finite), or page is not 8-bit
// or not of target's type.
bool SampleTilted(const cv::Mat& page, const cv::Matx23d& map, cv::Mat& target);

} // namespace qv::imaging
