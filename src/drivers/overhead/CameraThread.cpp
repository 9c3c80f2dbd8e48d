/*
 * Serves the camera map in a polling loop, one pass after each sleep. A pass checks the device,
 * advances an unfinished AGC, offers the pending bits to two command groups and ends with the
 * page-movement step. A command that cannot be served yet keeps its bit and is tried again on a
 * later pass. The state shared by these steps is mainly g_psCurrent (1 paused, 2 capturing) and
 * g_nAGC (0 to 99 running, 100 done, negative failed or held back). Start must run before the
 * first pass.
 */
#include "drivers/overhead/CameraThread.h"

#include <string>

#include "drivers/overhead/CameraDiagnostics.h"
#include "platform/clock/Clock.h"

namespace qv::overhead {
namespace {
constexpr uint32_t kAgcBits = CMD_CAMERA_AGC | CMD_CAMERA_POS_AGC | CMD_CAMERA_POSCHK_AGC;
constexpr uint32_t kCaptureBits = CMD_CAMERA_CAPTURE_START | CMD_CAMERA_CAPTURE_PAUSE | CMD_CAMERA_CAPTURE_PAUSE_TIMER;
// Isolates the lowest set bit, so that one command is answered at a time: 12 gives 4, and 0 gives
// 0.
uint32_t Lowest(uint32_t m) { return m & (~m + 1); }
} // namespace

void doR470Camera(CameraHost* device) {
    if (!device) return;
    CameraThread thread(*device);
    thread.Run();
}

// m_reflection and m_step are built on c, m_agc and m_detector. The members are constructed in the
// order the class declares them, not in the order of this list, so those three must stay declared
// first.
CameraThread::CameraThread(CameraHost& host)
    : m_host(host), m_agc(c, host), m_detector(c, host), m_reflection(c, host, m_agc),
      m_step(c, host, m_agc, m_detector) {
    c.HW400_AGC_DEBUG_LOG = AgcFramesOn();
    if (SimilarLogOn()) {
        c.g_nDebugMode |= 0x222;
        ResetSimilarLog();
    }
}

void CameraThread::Run() {
    Start();
    while (m_host.CameraThreadRun()) {
        // The sleep length was chosen by the pass before: 10 ms after most commands, the longer
        // AGC_CAPTURE_TIMER while the AGC works. A false result ends the thread without another
        // pass.
        if (!m_host.PauseWhileCameraThreadRuns(c.g_nSleepTime)) break;
        Pass();
    }
}

void CameraThread::Start() {
    c.g_nSleepTime = 500;
    c.g_psCurrent = 0;
    c.g_nRetryCnt = 0;
    c.g_bIrLED = true;
    c.g_nAGC = 0;
    c.g_bAGCcmd = c.g_bSkipGetWhiteForCameraAGC = c.g_bSimilarRun = c.g_bSimilarImg = c.g_bReflection = false;
    c.g_dwPauseStartTime = c.g_dwPauseTime = 0;
    m_pauseSet = false;
    c.g_nLastIRLedOffTime = 0;
    // Serves as the pass interval during the AGC and also as the wait before the white search, so
    // a slower link gets twice the time in both places.
    c.AGC_CAPTURE_TIMER = m_host.IsHighSpeedLink() ? 500 : 1000;
    m_agc.doSetGainTblNum();
    if (c.g_nDebugMode & 0x100) {
        // The AGC runs only when the device side asks for it.
        c.g_bSkipGetWhiteForCameraAGC = true;
        // -1 lies outside the 0 to 99 that AgcRuns accepts; the 0 set above would start the AGC on
        // the first pass with a capture.
        c.g_nAGC = -1;
        std::lock_guard lock(m_host.CameraMapMemoryLock());
        m_host.CameraMap().wSendReqAGC.fetch_or(2);
    }
    m_setUp = false;
}

void CameraThread::doResetCMD(uint32_t code) {
    // Refuses one bit per call, and only bits inside kCameraNoCommandMask; further ones wait for
    // the next passes.
    const uint32_t other = m_host.CameraMap().dwCmdReq.load() & kCameraNoCommandMask;
    if (other) Answer(Lowest(other), code);
}

void CameraThread::CloseInterfaces() {
    m_detector.ResetDetectSimilarImage();
    // A 0 makes the AGC start over when the camera is back. With debug bit 0x100 the value stays,
    // so that a lost camera does not start an AGC nobody asked for.
    if (!(c.g_nDebugMode & 0x100)) c.g_nAGC = 0;
    c.g_bOK_etLib2Init = false;
    m_agc.FreeFrames();
    c.g_psCurrent = 0;
}

int CameraThread::doSetTimeAndGainFromValue(int /*time*/, int gain) {
    // A gain of 0xFFFF means no change, and port 0 ignores the gain altogether. The time is not
    // used.
    if (gain != 0xFFFF && c.g_nAGCPort != 0) c.g_nAGC_GainNo_OK = gain;
    return 0;
}

void CameraThread::SetPosAndAGC() {
    CAMERAMAP_INFO& map = m_host.CameraMap();
    // Works only while one of the two bits is still pending, which is why both callers run it
    // before they answer the command.
    if (!(map.dwCmdReq.load() & (CMD_CAMERA_SET_POS_AGC_VALUE | CMD_CAMERA_POSCHK_AGC))) return;
    // A copy, so the range checks and the assignments below see the same values even if the device
    // side writes to the map meanwhile.
    const CAMERA_AGC_INFO p = map.stAGC.param;
    // Accepts 1 up to the last column or row of a 640 by 480 frame; 0 is refused.
    auto in = [](int v, int hi) { return v >= 1 && v <= hi; };
    const bool x1 = in(p.sAGC_White_X1, 639), y1 = in(p.sAGC_White_Y1, 479);
    const bool x2 = in(p.sAGC_White_X2, 639), y2 = in(p.sAGC_White_Y2, 479);
    if (x1) c.g_nAGC_White_X1 = p.sAGC_White_X1;
    if (y1) c.g_nAGC_White_Y1 = p.sAGC_White_Y1;
    if (x2) c.g_nAGC_White_X2 = p.sAGC_White_X2;
    if (y2) c.g_nAGC_White_Y2 = p.sAGC_White_Y2;
    if (in(p.sPaperTop_Y, 479)) c.g_nPaperTop_Y = p.sPaperTop_Y;
    if (in(p.sPaperEnd_Y, 479)) c.g_nPaperEnd_Y = p.sPaperEnd_Y;
    doSetTimeAndGainFromValue(p.wTime, p.wGain);
    m_step.doSetLastTimeAndGain();
    // Each valid coordinate has been taken on its own, but only four valid white coordinates give
    // 2. With X1 at 640, the old X1 stays, the other three change and the state becomes -1. The
    // paper rows have no say.
    c.g_nWPosOK = (x1 && y1 && x2 && y2) ? 2 : -1;
}

void CameraThread::Pass() {
    CAMERAMAP_INFO& map = m_host.CameraMap();
    m_detector.ChkMinidriverCallGetDetectSimilarParam(false);
    map.wDoingPosOrAGC = (AgcRuns() && c.g_nWPosOK >= 1) ? 2 : 0;
    // The high bit marks a valid status and the low bits carry the progress: a finished AGC, 100,
    // is published as 0x8064. 0xFFFF stands for no usable AGC.
    map.wAGCStatus = (c.g_nAGC >= 0 && c.g_nWPosOK > 0 && c.g_bIrLED) ? static_cast<uint16_t>(0x8000 | c.g_nAGC) : 0xFFFF;

    // Ask the device side for a new AGC a while after a failed one.
    if ((c.g_nAGC < 0 || c.g_nWPosOK < 0) && m_sendReqAGCTimeSet &&
        ElapsedTicks(c.g_dwSendReqAGCTime, TickNow()) >= (c.g_nWPosOK > 0 ? 5000u : 1000u)) {
        std::lock_guard lock(m_host.CameraMapMemoryLock());
        map.wSendReqAGC = c.g_nWPosOK > 0 ? 1 : 2;
        m_sendReqAGCTimeSet = false;
        c.g_dwSendReqAGCTime = 0;
    }

    if (!m_host.Camera_CheckStatusOK()) {
        // m_setUp limits the teardown to the first pass after the camera is lost. Later passes go
        // on refusing one command each.
        if (m_setUp) {
            CloseInterfaces();
            c.g_bSimilarRun = false;
            c.g_bIrLED = false;
            m_setUp = false;
        }
        doResetCMD(kCameraNotInOrder);
        c.g_nSleepTime = c.AGC_CAPTURE_TIMER;
        return;
    }

    if (map.dwCmdReq.load() & CMD_CAMERA_REOPENED) {
        m_host.PauseWhileCameraThreadRuns(500);
        m_step.doSetLastTimeAndGain();
        ++c.g_nRetryCnt;
        c.g_bIrLED = true;
        c.g_psCurrent = 2;
        Answer(CMD_CAMERA_REOPENED, 0);
        // The third reopening asks the device side for an AGC and starts the count again. The bit
        // is added, so a request already waiting in the word survives.
        if (c.g_nRetryCnt >= 3) {
            std::lock_guard lock(m_host.CameraMapMemoryLock());
            map.wSendReqAGC.fetch_or(1);
            c.g_nRetryCnt = 0;
        }
    }

    // Until a capture exists, commands other than the reopened one stay pending. m_setUp is set
    // even so, so that losing the camera now still leads to the teardown.
    if (!m_host.Camera_CaptureHaved()) {
        c.g_nSleepTime = c.AGC_CAPTURE_TIMER;
        m_setUp = true;
        return;
    }

    if (AgcRuns()) {
        if (c.g_bIrLED) {
            c.g_bSimilarImg = false;
            const int r = m_agc.doCameraAGC();
            m_detector.ResetDetectSimilarImage();
            if (r < 0) {
                c.g_dwSendReqAGCTime = TickNow();
                m_sendReqAGCTimeSet = true;
            }
        } else {
            // With the LED off the AGC is held at its beginning, so it starts afresh once the LED
            // is on again.
            c.g_nAGC = 0;
            c.g_bOK_etLib2Init = false;
            c.g_nSleepTime = c.AGC_CAPTURE_TIMER;
        }
    }

    // Comes before the AgcRuns exit below, so this group is served during an AGC while the second
    // group has to wait. The word is read again because the AGC step may have taken long.
    FirstGroup(map.dwCmdReq.load());

    // A timed pause that has run out restarts the capture unasked.
    if (c.g_psCurrent == 1 && m_pauseSet && c.g_dwPauseTime != 0 &&
        ElapsedTicks(c.g_dwPauseStartTime, TickNow()) > c.g_dwPauseTime) {
        m_host.Camera_CaptureStart();
        OutputSimilarLog(c, "doRunCameraCapture start timer = " +
                                std::to_string(ElapsedTicks(c.g_dwPauseStartTime, TickNow())) + "\n\n");
        c.g_bOK_etLib2Init = false;
        c.g_psCurrent = 2;
        c.g_dwPauseStartTime = c.g_dwPauseTime = 0;
        m_pauseSet = false;
        c.g_nSleepTime = 10;
        m_setUp = true;
        return;
    }

    if (AgcRuns()) {
        const uint32_t req = map.dwCmdReq.load();
        // A reflection command that is the sole pending bit is refused at once instead of waiting
        // for the AGC to end.
        if (req == CMD_CAMERA_REFLECTION_KEEPIMG || req == CMD_CAMERA_CHECK_REFLECTION) Answer(req, kCameraAGCNotFinished);
        c.g_nSleepTime = c.AGC_CAPTURE_TIMER;
        m_setUp = true;
        return;
    }

    bool endPass = false;
    SecondGroup(endPass);
    // Set by the capture commands, whose change of state leaves nothing for the detection to do in
    // this pass.
    if (endPass) return;

    // Debug bit 0x10 switches the detection on again in each pass that gets here, even after a
    // pause command.
    if (c.g_nDebugMode & 0x10) c.g_bSimilarRun = true;
    if (c.g_bSimilarRun) m_step.doSimilarAndChkAGC();
    m_setUp = true;
}

// The order of the tests is the priority. One bit is served per call, and the others keep waiting
// in the map.
bool CameraThread::FirstGroup(uint32_t req) {
    CAMERAMAP_INFO& map = m_host.CameraMap();
    if (req & CMD_CAMERA_IRLED_ON) {
        Answer(CMD_CAMERA_IRLED_ON, 0);
        // The 300 ms pass only if the LED was off, and before g_bIrLED lets the AGC and detection
        // use the light.
        if (!c.g_bIrLED) m_host.PauseWhileCameraThreadRuns(300);
        c.g_bIrLED = true;
        c.g_nSleepTime = c.AGC_CAPTURE_TIMER;
    } else if (req & CMD_CAMERA_IRLED_OFF) {
        Answer(CMD_CAMERA_IRLED_OFF, 0);
        c.g_bIrLED = false;
        c.g_nSleepTime = 10;
    } else if (req & CMD_CAMERA_GET_AGC_STATUS) {
        const bool running = AgcRuns();
        map.wDoingPosOrAGC = running ? 2 : 0;
        // An AGC that runs with the LED off cannot advance, so it is reported as an error rather
        // than as progress.
        Answer(CMD_CAMERA_GET_AGC_STATUS, running && !c.g_bIrLED ? kCameraAGCFailedOrIRLedOff : 0);
        c.g_nSleepTime = running ? c.AGC_CAPTURE_TIMER : 10;
    } else if (req & CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN) {
        if (c.g_psCurrent != 2) return false;  // waits, and holds back the bits behind it
        OutputSimilarLog(c, "\nCMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN\n");
        const MOVE_RUN_INFO run = map.stMoveRun.set;
        m_detector.SetDetectSimilarParam(&run);
        c.g_bSimilarRun = true;
        c.g_bSimilarImg = false;
        Answer(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN, 0);
        c.g_nSleepTime = 10;
    } else if (req & CMD_CAMERA_CHECK_MOVE_SCAN_AREA_PAUSE) {
        OutputSimilarLog(c, "CMD_CAMERA_CHECK_MOVE_SCAN_AREA_PAUSE\n");
        c.g_bSimilarRun = false;
        Answer(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_PAUSE, 0);
        c.g_nSleepTime = 10;
    } else if (req & CMD_CAMERA_CHECK_MOVE_SCAN_AREA_CLEAR) {
        OutputSimilarLog(c, "CMD_CAMERA_CHECK_MOVE_SCAN_AREA_CLEAR\n");
        m_detector.ClearDetectSimilar();
        Answer(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_CLEAR, 0);
        c.g_nSleepTime = 10;
    } else if (req & CMD_CAMERA_CHECK_MOVE_SCAN_AREA_GETSTATUS) {
        m_detector.ChkMinidriverCallGetDetectSimilarParam(true);
        c.g_nSleepTime = 10;
    } else if (req & CMD_CAMERA_SET_POS_AGC_VALUE) {
        SetPosAndAGC();
        // An AGC under way, 1 to 99, goes back to step 2 and gets its current time and gain
        // written again; negative indexes are skipped. One at 0, finished or failed is left alone.
        if (c.g_nAGC >= 1 && c.g_nAGC < 100) {
            c.g_nAGC = 2;
            m_agc.doResetAGC();
            if (c.g_nAGC_TimeNo >= 0) m_agc.doSetExposureTime(c.g_nAGC_TimeNo);
            if (c.g_nAGC_GainNo >= 0) m_agc.doSetGain(c.g_nAGC_GainNo, c.g_nAGCPort, c.g_nAGCPlane);
        }
        Answer(CMD_CAMERA_SET_POS_AGC_VALUE, 0);
        c.g_nSleepTime = 10;
    } else {
        return false;
    }
    return true;
}

// Handles one request in the order capture, AGC, reflection, unknown. A return without an answer
// means that g_psCurrent does not allow the command yet; its bit stays set and also holds back the
// groups behind it.
void CameraThread::SecondGroup(bool& endPass) {
    CAMERAMAP_INFO& map = m_host.CameraMap();
    const uint32_t req = map.dwCmdReq.load();
    const int ps = c.g_psCurrent;
    if (req & kCaptureBits) {
        if (ps != 1 && ps != 2) return;
        if (req & CMD_CAMERA_CAPTURE_START) {
            if (ps == 1) {
                m_host.Camera_CaptureStart();
                c.g_bOK_etLib2Init = false;
                c.g_psCurrent = 2;
                c.g_dwPauseStartTime = c.g_dwPauseTime = 0;
                m_pauseSet = false;
            }
            Answer(CMD_CAMERA_CAPTURE_START, 0);
        } else {
            const uint32_t bit = (req & CMD_CAMERA_CAPTURE_PAUSE) ? CMD_CAMERA_CAPTURE_PAUSE : CMD_CAMERA_CAPTURE_PAUSE_TIMER;
            if (ps == 2) {
                m_host.Camera_CapturePause();
                c.g_bOK_etLib2Init = false;
                m_detector.ClearDetectSimilar();
                c.g_psCurrent = 1;
            }
            // When already paused, a plain pause is just answered and a running time-out keeps its
            // start, while a timer pause starts the count again with the new time.
            if (ps == 2 || bit == CMD_CAMERA_CAPTURE_PAUSE_TIMER) {
                c.g_dwPauseStartTime = TickNow();
                c.g_dwPauseTime = map.dwCameraPauseTime;
                m_pauseSet = true;
            }
            Answer(bit, 0);
        }
        c.g_nSleepTime = 10;
        m_setUp = true;
        endPass = true;
        return;
    }
    if ((req & kAgcBits) || c.g_bAGCcmd) {
        if (ps != 2) return;
        // Pass does not get here while the AGC runs, so a flag still set means that the commanded
        // run is over, with 100 as its success value.
        if (c.g_bAGCcmd) {
            // The commanded AGC has ended: a further AGC bit gets its outcome.
            c.g_bAGCcmd = false;
            if (req & kAgcBits) Answer(Lowest(req & kAgcBits), c.g_nAGC == 100 ? 0 : kCameraAGCFailed);
            c.g_nSleepTime = 10;
            return;
        }
        c.g_bIrLED = true;
        if (req & CMD_CAMERA_POSCHK_AGC) {
            SetPosAndAGC();
            if (c.g_nWPosOK <= 0) c.g_bSkipGetWhiteForCameraAGC = true;
            OutputSimilarLog(c, "CMD_CAMERA_POSCHK_AGC\n");
        } else if (req & CMD_CAMERA_POS_AGC) {
            c.g_bSkipGetWhiteForCameraAGC = false;
            c.g_bOK_etLib2Init = false;
            OutputSimilarLog(c, "CMD_CAMERA_POS_AGC\n");
        } else {
            OutputSimilarLog(c, "CMD_CAMERA_AGC\n");
        }
        m_detector.ResetDetectSimilarImage();
        c.g_bAGCcmd = true;
        // Brings g_nAGC back into the range of AgcRuns, so the next pass takes the first AGC step.
        c.g_nAGC = 0;
        c.g_bOK_etLib2Init = false;
        c.g_nAGC_TimeNo_OK = c.g_nAGC_GainNo_OK = -1;
        // Code 0 tells only that the AGC has been started; its progress and outcome show in
        // wAGCStatus.
        Answer(Lowest(req & kAgcBits), 0);
        c.g_nSleepTime = c.AGC_CAPTURE_TIMER;
        return;
    }
    if (req & CMD_CAMERA_REFLECTION_KEEPIMG) {
        if (ps != 2) return;
        OutputSimilarLog(c, "\nCMD_CAMERA_REFLECTION_KEEPIMG\n");
        // Not answered here: the call answers the command itself or leaves the bit set for another
        // attempt on the next pass.
        m_reflection.doReflectionKeepImg();
        c.g_nSleepTime = 10;
        return;
    }
    if (req & CMD_CAMERA_CHECK_REFLECTION) {
        if (ps != 2) return;
        OutputSimilarLog(c, "CMD_CAMERA_CHECK_REFLECTION\n");
        const REFLECTION_CHECK_INFO& r = map.stReflection;
        const int result = m_reflection.DetectReflection(r.sWhiteAreaSX, r.sWhiteAreaSY, r.sWhiteAreaEX, r.sWhiteAreaEY,
                                                         r.sJudgeAreaSX, r.sJudgeAreaSY, r.sJudgeAreaEX, r.sJudgeAreaEY,
                                                         r.sJudgeTh, r.sJudgeCountLower, r.nJudgeCountUpper);
        c.g_bReflection = false;
        // Capture errors travel in the same word as the reflection codes; a result of -1 arrives
        // as 0xFFFFFFFF.
        Answer(CMD_CAMERA_CHECK_REFLECTION, static_cast<uint32_t>(result));
        c.g_nSleepTime = 10;
        return;
    }
    if (req) {
        doResetCMD(kCameraUnknownCommand);
        c.g_nSleepTime = 10;
    }
}

} // namespace qv::overhead
