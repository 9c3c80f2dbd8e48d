// The overhead scanner's camera thread: one per connected device, with its own context. It
// serves the camera map (answers command bits, publishes the page-movement status and AGC
// requests), keeps the camera's exposure on the white reference, runs the reflection test
// and the page-turn detection. doR470Camera is the thread function; the device starts it
// after setting its run flag and joins it after clearing the flag.
#pragma once

#include "drivers/overhead/CameraAgc.h"
#include "drivers/overhead/CameraContext.h"
#include "drivers/overhead/CameraHost.h"
#include "drivers/overhead/CameraReflection.h"
#include "drivers/overhead/DetectionFrameStep.h"
#include "drivers/overhead/PageMoveDetector.h"

namespace qv::overhead {

class CameraThread {
public:
    // Takes the diagnostic switches: the detection log's switch turns on its log and
    // frame bits and empties the log.
    explicit CameraThread(CameraHost& host);

    // The settings at thread start.
    void Start();
    // One loop pass after its sleep (the caller sleeps c.g_nSleepTime first).
    void Pass();
    // Start, then passes until the device clears its run flag.
    void Run();

    void SetPosAndAGC();
    int doSetTimeAndGainFromValue(int time, int gain);
    void doResetCMD(uint32_t code);
    void CloseInterfaces();

    CameraContext& Context() { return c; }

private:
    bool AgcRuns() const { return c.g_nAGC >= 0 && c.g_nAGC < 100; }
    void Answer(uint32_t bit, uint32_t code) { AnswerCameraCommand(m_host.CameraMap(), bit, code); }
    bool FirstGroup(uint32_t req);
    void SecondGroup(bool& endPass);

    CameraContext c;
    CameraHost& m_host;
    CameraAgc m_agc;
    PageMoveDetector m_detector;
    CameraReflection m_reflection;
    DetectionFrameStep m_step;
    bool m_setUp = false;
    bool m_sendReqAGCTimeSet = false;
    bool m_pauseSet = false;
};

// The thread function: returns at once for a null device.
void doR470Camera(CameraHost* device);

} // namespace qv::overhead
