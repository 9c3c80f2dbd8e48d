// The book model of the book correction: six control points of the curved page and up to
// four sampled curves. The model owns its curves. Plain record.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kBookModelMaxPoints = 6000;

struct tagBOOK_MODEL {
    int32_t nControlPointX[6] = {};
    int32_t nControlPointY[6] = {};
    std::array<std::vector<double>, 4> pdCurveX; // at most kBookModelMaxPoints each
    std::array<std::vector<double>, 4> pdCurveY;
    int32_t nCurvePoints[4] = {};
    uint8_t bCurveFlag[4] = {};
};
