// The camera thread's step while page-turn detection runs: captures a frame, tracks the
// white level between AGC runs (re-deriving the reference level, nudging exposure or gain
// when it drifts, restarting the AGC when it is lost) and hands the frame to the detector.
// Camera thread only.
#pragma once

#include "drivers/overhead/CameraAgc.h"
#include "drivers/overhead/CameraContext.h"
#include "drivers/overhead/CameraHost.h"
#include "drivers/overhead/PageMoveDetector.h"

namespace qv::overhead {

class DetectionFrameStep {
public:
    DetectionFrameStep(CameraContext& context, CameraHost& host, CameraAgc& agc, PageMoveDetector& detector)
        : c(context), m_host(host), m_agc(agc), m_detector(detector) {}

    // 0, or the result of the last capture error or register write; sets the next sleep.
    int doSimilarAndChkAGC();
    // Writes the accepted exposure and gain again; the last write's result.
    int doSetLastTimeAndGain();
    // True when both white points count as a white-level error.
    bool WhiteLevelError(int w1, int w2) const;

private:
    int Correct(int w1, int w2);

    CameraContext& c;
    CameraHost& m_host;
    CameraAgc& m_agc;
    PageMoveDetector& m_detector;
};

} // namespace qv::overhead
