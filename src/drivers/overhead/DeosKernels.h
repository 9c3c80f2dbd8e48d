// The built-in sharpening kernels of the overhead pipeline (5 x 5, 7 x 7, 9 x 9, 15 x 15,
// seven levels each; R, G and B alike) and the rule that maps a setting's level to one.
#pragma once

namespace qv::overhead {

// Above 14: (level - 15) / 5; then at most 6; below 0 counts as 0.
int DeosKernelLevel(int level);
// The red kernel of that radius (3, 4, 7; any other radius: 2) and kernel level 0..6:
// (2r + 1)^2 floats, rows top to bottom. The green and blue kernels are equal to it.
const float* DeosKernel(int radius, int kernelLevel);
// Values a kernel of radius has: 25, 49, 81 or 225.
int DeosKernelSize(int radius);

} // namespace qv::overhead
