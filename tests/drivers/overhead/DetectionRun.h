// Detection on rendered frames of the simulated camera, as after a good AGC: the frame step
// runs on virtual time while a script moves the hand over the book.
#pragma once

#include <functional>

#include "drivers/overhead/CameraAgc.h"
#include "drivers/overhead/CameraTestHosts.h"
#include "drivers/overhead/DetectionFrameStep.h"
#include "drivers/overhead/PageMoveDetector.h"
#include "platform/clock/VirtualClock.h"

namespace qv::overhead::test {

class DetectionRun {
public:
    DetectionRun() {
        // As after a good AGC: exposure holding the patches near 65, detection started.
        host.Camera_SetAddress(0x10, 166);
        c.g_nAGC = 100;
        c.g_nWPosOK = 1;
        c.g_nAGC_TimeNo_OK = -1;
        c.g_psCurrent = 2;
        c.g_bSimilarRun = true;
        MOVE_RUN_INFO run{-1, -1, -1, -1, -1, -1};
        detector.SetDetectSimilarParam(&run);
    }

    // Runs the frame step for ms of camera time; script(t) updates the world at each pass.
    void Run(int ms, const std::function<void(int)>& script = nullptr) {
        const auto start = clock->Now();
        for (;;) {
            const auto t = static_cast<int>(platform::ElapsedMs(start, clock->Now()));
            if (t >= ms) break;
            if (script) script(t);
            step.doSimilarAndChkAGC();
            platform::SleepMs(c.g_nSleepTime);
        }
    }
    void Still(int ms) {
        host.sim.World().RemoveHand();
        Run(ms);
    }
    // The hand from x0 to x1 in ms.
    void Sweep(int x0, int x1, int ms) {
        Run(ms, [&](int t) { host.sim.World().MoveHand(x0 + (x1 - x0) * t / ms); });
    }
    void SetScene(const std::function<void(sim::SimCameraScene&)>& change) {
        auto s = host.sim.World().Scene();
        change(s);
        host.sim.World().SetScene(s);
    }
    uint32_t MapType() {
        detector.ChkMinidriverCallGetDetectSimilarParam(false);
        return host.map.info.stMoveGetStatus.get.dwDetectPageMoveType;
    }

    platform::ScopedVirtualClock clock;
    SimCameraHost host;
    CameraContext c;
    CameraAgc agc{c, host};
    PageMoveDetector detector{c, host};
    DetectionFrameStep step{c, host, agc, detector};
};

} // namespace qv::overhead::test
