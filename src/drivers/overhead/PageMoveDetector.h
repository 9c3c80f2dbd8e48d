// Page-turn detection from the camera: compares each frame with the one before over the
// area layout, classifies the motion, follows a hand's sweep across the book through the
// movement states, and once the view is still again reports a turn to the left or right
// unless a still-frame check vetoes it. Publishes the result in the camera map.
// Camera thread only (the map status under the map memory lock).
#pragma once

#include <cstdint>

#include "drivers/overhead/CameraContext.h"
#include "drivers/overhead/CameraHost.h"
#include "drivers/overhead/StillFrameChecks.h"

namespace qv::overhead {

class PageMoveDetector {
public:
    PageMoveDetector(CameraContext& context, CameraHost& host) : c(context), m_host(host), m_still(context) {}

    // Processes the current frame against the reference; flag receives the confirmed motion.
    int DetectSimilarImage(uint32_t* flag, int plane);
    void SetDetectSimilarParam(const MOVE_RUN_INFO* run);
    void ClearDetectSimilar();
    void ResetDetectSimilarImage();
    void GetDetectSimilarParam(MOVE_GETSTATUS* status) const;
    // Refreshes the map's status; with answer, only when the status command is pending, and answers it.
    void ChkMinidriverCallGetDetectSimilarParam(bool answer);
    // The status code the map reports now.
    uint32_t StatusCode();

    StillFrameChecks& Still() { return m_still; }

private:
    void Advance();
    void JudgeStill(int plane);
    // The report's diagnostic picture (bit 0x2) and its log line (bit 0x20).
    void ReportPicture(int s0);
    void Invalidate();
    void DetectPageMoveStatus(int plane);

    CameraContext& c;
    CameraHost& m_host;
    StillFrameChecks m_still;
};

} // namespace qv::overhead
