// The page-movement classification: a moving frame's per-area levels become a motion
// pattern, and the pattern moves the movement state (a sweep from one side through the
// centre to the other is a page turn). Plain functions over the levels.
#pragma once

#include <cstdint>

namespace qv::overhead {

struct MotionThresholds {
    int rows = 4;     // grid rows used, from the top
    int blue = 75;    // an area at or below it moved
    int green = 90;   // the centre block above it has not changed
    int red = 60;     // the white band below it is disturbed
    bool smallBook = false;
};

// Pattern of one moving frame from its 116 area levels.
int MotionPattern(const uint8_t* levels, const MotionThresholds& t);
// The next state of a slot in state s for pattern p; allCount is the count of state 3's
// unclear frames (reset here for other states).
int NextMoveState(int s, int p, const uint8_t* levels, const MotionThresholds& t, int32_t& allCount);

} // namespace qv::overhead
