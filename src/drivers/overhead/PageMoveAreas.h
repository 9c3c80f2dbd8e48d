// The layout of the page-movement detection over a camera frame: the 116 comparison areas
// (white band, white points, centre block, mat beside the points and an 18 x 6 grid), the
// lamp rectangles below the paper end and the edge rectangles along the mat, all laid out
// from the white points and the paper lines. Every rectangle is clipped to the frame.
#pragma once

#include "drivers/overhead/CameraContext.h"

namespace qv::overhead {

// Area number of a grid cell (column 0..17, row 0..5).
inline int GridArea(int column, int row) { return 8 + 6 * column + row; }

// Builds the area table, the lamp rectangles and the edge rectangles into the context.
void BuildPageMoveAreas(CameraContext& c);

} // namespace qv::overhead
