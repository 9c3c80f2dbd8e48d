// Parameter records of the overhead pipeline's filters.
#pragma once

#include <cstdint>

// Sharpening (Deos) or noise-reduction parameters of one stage.
struct _DEOS {
    int32_t convType = 0; // sharpening uses the built-in kernels for 2, 3, 4
    int32_t dpiType = 0;  // 1: 150 dpi or less; above 1 is refused
    int32_t RfSize = 0;   // kernel radius (2: 5 x 5 ...)
    int32_t Rlevel = 0;   // kernel level, or the noise reduction's sigma factor
    int32_t GfSize = 0;
    int32_t Glevel = 0;
    int32_t BfSize = 0;
    int32_t Blevel = 0;
    int32_t nThreadType = 0;
};

// The flicker filter's window and thresholds.
struct _Flicker {
    int32_t nRange = 0; // half-height of the window; the filter acts only at 5
    int32_t nEpsilon = 0;
    int32_t nAlpha = 0;
    // 0 bright-paper luminance, 1 equal-colour distance, 2 dark luminance, 3 11-line
    // contrast for the 7-line average, 4 9-line contrast to leave alone, 5 11-line contrast
    // for the 8-line average, 6 9-line contrast for the 7-line average.
    int32_t nSlice[7] = {};
    int32_t nThreadType = 0;
};
