// Checks on still frames that rule out a page turn the motion alone suggested: the bare mat
// in view, the same page still showing, the book pushed sideways or down, a small book and
// a low-contrast page. Keeps the mat frame and the start-still frame with its book edges.
// Camera thread only.
#pragma once

#include <array>
#include <cstdint>

#include "drivers/overhead/CameraContext.h"

namespace qv::overhead {

class StillFrameChecks {
public:
    explicit StillFrameChecks(CameraContext& context) : c(context) {}

    // 0 the frame shows the bare mat, 1 not (also for a null frame).
    int CompereMatImage(const uint8_t* frame, int plane);
    // The value test of the bare mat (no stored mat frame needed).
    bool MatByValue(const uint8_t* frame, int plane);
    // Stores the frame as the mat frame when it is a flatter (or flat and dark) mat.
    void UpdateMatImage(const uint8_t* frame, int plane);
    // 0 same page, 1 start frame was the mat, 2 left half changed, 3 right, 4 both or unmeasurable.
    int CompereStillImage(const uint8_t* frame, int threshold, int plane);
    void UpdateStillImage(const uint8_t* frame, int plane);
    void GetLeftRightPosition(const uint8_t* frame, std::array<uint8_t, 30>& simL, std::array<uint8_t, 30>& simR,
                              int32_t* posL, int32_t* posR, int plane);
    void GetUpLeftRightPosition(const uint8_t* frame, std::array<uint8_t, 7>& simL, std::array<uint8_t, 7>& simR,
                                int32_t* posL, int32_t* posR, int plane);
    // Sideways shift of the book since the start-still frame, in edge steps.
    int ChkMoveLeftRight(const uint8_t* frame, int plane);
    // 0 none, 1 left side moved down, 2 right side, 3 both.
    int ChkDownMoveLeftRight(const uint8_t* frame, int plane);
    // Small-book flag and the same-page threshold after a judged still phase.
    void UpdateSmallBookAndContrast(const uint8_t* frame, bool matOutcome, int plane);

private:
    bool FlatDark(const uint8_t* frame, const std::array<int32_t, 4>& r, int plane) const;
    int WalkInward(const uint8_t* frame, const std::array<std::array<int32_t, 4>, 30>& rects, int from, int plane) const;

    CameraContext& c;
};

} // namespace qv::overhead
