/*
 * Runs one pass of a polling loop whose memory between passes is the shared CameraContext.
 * doSimilarAndChkAGC first checks the LED and AGC state, then captures, measures two white points
 * and counts those frames where both are off target. Every 20th counted error lets Correct move
 * the exposure or gain index; at 200 the AGC state is set to 0, which keeps later passes out until
 * it changes. Readings stored per index on each measured frame are what Correct uses to refuse a
 * step that is known to be too dark. Frames that are not too dark end at the detector.
 */
#include "drivers/overhead/DetectionFrameStep.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/clock/Clock.h"

namespace qv::overhead {
namespace {
constexpr uint32_t kLedSettleMs = 300;
} // namespace

int DetectionFrameStep::doSetLastTimeAndGain() {
    int result = 0;
    // A negative index means no accepted value, so that register is left alone; with both negative
    // the result is 0.
    if (c.g_nAGC_TimeNo_OK >= 0) result = m_agc.doSetExposureTime(c.g_nAGC_TimeNo_OK);
    if (c.g_nAGC_GainNo_OK >= 0) result = m_agc.doSetGain(c.g_nAGC_GainNo_OK, c.g_nAGCPort, c.g_nAGCPlane);
    return result;
}

bool DetectionFrameStep::WhiteLevelError(int w1, int w2) const {
    // Both points must be off on the same side, so a shadow or glare on one of them is no error.
    // With a level of 150 that means both below 125 or both above 235.
    const int h = c.g_nAGC_ChkLEVEL;
    return (w1 < h - 25 && w2 < h - 25) || (w1 > h + 85 && w2 > h + 85);
}

int DetectionFrameStep::doSimilarAndChkAGC() {
    const uint32_t now = TickNow();
    if (m_host.IRLEDState() != 1) {
        // Renewed on every pass with the LED off, so the settling time counts from the last such
        // pass. Clearing g_bSimilarImg makes the next captured frame a new baseline.
        c.g_nLastIRLedOffTime = now;
        c.g_bLedOffSeen = true;
        c.g_bSimilarImg = false;
        return 0;
    }
    // An AGC value from 0 to 99 keeps detection out; a negative one or 100 and more lets it in.
    if (!(c.g_psCurrent == 2 && c.g_bIrLED && !(c.g_nAGC >= 0 && c.g_nAGC < 100) && c.g_nWPosOK > 0)) {
        c.g_bSimilarImg = false;
        return 0;
    }
    // Unlike the exits above, this keeps g_bSimilarImg, so the baseline survives a reflection.
    if (c.g_bReflection) return 0;
    if (c.g_bLedOffSeen) {
        const uint32_t since = ElapsedTicks(c.g_nLastIRLedOffTime, TickNow());
        // Sleeps only for what is left: 120 ms after the LED was last seen off, 180 ms remain.
        if (since < kLedSettleMs) platform::SleepMs(kLedSettleMs - since);
        c.g_nLastIRLedOffTime = 0;
        c.g_bLedOffSeen = false;
    }
    const int err = m_agc.doGetCameraCapture(false);
    if (!c.g_bSimilarImg) {
        std::swap(c.g_pCapture_BufferPre, c.g_pCapture_BufferCur);
        c.g_bSimilarImg = true;
        // Gives the damping test in Correct its starting point.
        c.g_nOldAGCNo = c.g_nAGC_GainNo_OK;
        c.g_nSleepTime = 10;
        return 0;
    }
    // Result 1 is answered by writing the accepted settings again and returning 0; other non-zero
    // results go back to the caller.
    if (err == 1) {
        doSetLastTimeAndGain();
        c.g_nSleepTime = c.AGC_CAPTURE_TIMER;
        return 0;
    }
    if (err != 0) {
        c.g_nSleepTime = 10;
        return err;
    }
    const uint8_t* cur = c.g_pCapture_BufferCur;
    const int plane = c.g_nSimilarPlane;
    const int h = c.g_nAGC_ChkLEVEL;
    // One attempt after each correction: the flag drops even if the new value is more than 15
    // below the target and the old reference stays.
    if (c.g_bResetAGC_OkLEVEL) {
        const int v = m_agc.doGetWhiteBaseValue(cur, plane);
        if (v >= h - 15) c.g_nAGC_OkLEVEL = v;
        c.g_bResetAGC_OkLEVEL = false;
    }
    const int w1 = GetPixelValue_3x3(cur, c.g_nAGC_White_X1, c.g_nAGC_White_Y1, plane);
    const int w2 = GetPixelValue_3x3(cur, c.g_nAGC_White_X2, c.g_nAGC_White_Y2, plane);
    auto near = [](int v, int level, int d) { return std::abs(v - level) <= d; };
    // Both points left the reference but at least one is near the target, so the reference is what
    // moved. With target 150, reference 120 and points 148 and 140, a negative base value is
    // replaced by their mean, 144.
    if (!near(w1, c.g_nAGC_OkLEVEL, 15) && !near(w2, c.g_nAGC_OkLEVEL, 15) && (near(w1, h, 15) || near(w2, h, 15))) {
        int v = m_agc.doGetWhiteBaseValue(cur, plane);
        if (v < 0) v = near(w1, h, 15) && near(w2, h, 15) ? (w1 + w2) / 2 : near(w1, h, 15) ? w1 : w2;
        if (v > 0) c.g_nAGC_OkLEVEL = v;
    }
    if (c.g_nAGC_TimeNo_OK >= 0) c.g_nTimeGetVal[static_cast<size_t>(std::min(c.g_nAGC_TimeNo_OK, 29))] = (w1 + w2) / 2;
    if (c.g_nAGC_GainNo_OK >= 0) c.g_nGainGetVal[static_cast<size_t>(std::min(c.g_nAGC_GainNo_OK, 255))] = (w1 + w2) / 2;

    int result = 0;
    if (WhiteLevelError(w1, w2)) {
        ++c.g_nErrAGCCnt;
        // Gain 7 is the highest Correct sets and exposure 0 the lowest index. Zeroing the count
        // here holds off both the correction and the count-based restart.
        if ((c.g_nAGC_GainNo_OK == 7 && w1 < 80 && w2 < 80) || (c.g_nAGC_TimeNo_OK == 0 && (w1 > 50 || w2 > 50)))
            c.g_nErrAGCCnt = 0;
        if (c.g_nErrAGCCnt == 1) c.g_nErrAGCStartTime = TickNow();
        if (c.g_nErrAGCCnt >= 200 || c.g_nAGC_TimeNo_OK < 0) {
            m_detector.ResetDetectSimilarImage();
            c.g_nAGC = 0;
            c.g_bOK_etLib2Init = false;
            OutputSimilarLog(c, std::to_string(c.g_nErrAGCCnt) + ": error white base AGC Restart\n");
            c.g_nErrAGCCnt = 0;
        } else {
            OutputCaptureImage(c, cur, -1, c.g_nErrAGCCnt);
            if (c.g_nErrAGCCnt > 0 && c.g_nErrAGCCnt % 20 == 0) {
                result = Correct(w1, w2);
                c.g_nSleepTime = c.AGC_CAPTURE_TIMER;
            }
        }
    }
    // Too dark, or just restarted: the detector does not get the frame. Frames that are too bright
    // still go on.
    if ((w1 < h - 25 && w2 < h - 25) || c.g_nAGC == 0) {
        c.g_nSleepTime = 50;
        c.g_nOkAGCCnt = 0;
        return result;
    }
    const int okBand = (c.g_nDebugMode & 0x400) ? 15 : 10;
    if (near(w1, h, okBand) || near(w2, h, okBand)) {
        // The 50 good frames need not be consecutive; a dark frame or a restart zeroes the count.
        // Filling with -1 marks the stored readings as unknown for Correct.
        if (++c.g_nOkAGCCnt >= 50) {
            if (c.g_nErrAGCCnt > 0) OutputSimilarLog(c, std::to_string(c.g_nErrAGCCnt) + ": OK white base AGC_LEVEL\n");
            c.g_nErrAGCCnt = 0;
            c.g_nOkAGCCnt = 0;
            c.g_nTimeGetVal.fill(-1);
            c.g_nGainGetVal.fill(-1);
        }
    }
    uint32_t moving = 0;
    m_detector.DetectSimilarImage(&moving, plane);
    c.g_nSleepTime = 10;
    return result;
}

// Called with both points too dark or both too bright. Gain moves only at the last exposure index,
// and exposure leaves that index only once gain is 0.
int DetectionFrameStep::Correct(int w1, int w2) {
    const int h = c.g_nAGC_ChkLEVEL;
    const int time = c.g_nAGC_TimeNo_OK, gain = c.g_nAGC_GainNo_OK;
    const int tLast = c.g_nAGC_TimeTblNum - 1, gLast = c.g_nAGC_GainTblNum - 1;
    // The point nearer the target sets the step size, which keeps the correction small.
    const int d = std::min(std::abs(h - w1), std::abs(h - w2));
    int newTime;
    if (gain > 0) newTime = tLast;
    else if (w1 > h + 5 || w2 > h + 5) newTime = std::max(time - 1, 0);
    else newTime = std::min(time + 1, tLast);
    int newGain = gain;
    if (time == tLast) {
        const int m = c.g_nAGCPort != 0 ? 4 : 1;
        int step = std::max(c.g_nAGCPort != 0 ? 4 * (d / 5) : d / 15, m);
        if (w1 > h && w2 > h) step = -step;
        if (gain + step < 0) step = -m;
        if (gain + step > gLast) step = m;
        // Damps swinging back to the previous gain. On port 0, after a move from 0 to 3, a step of
        // -3 would land on 0 again; it is halved to -1 and gives gain 2.
        if (std::abs(gain + step - c.g_nOldAGCNo) <= 2) {
            step /= 2;
            if (std::abs(step) < m) step = step < 0 ? -m : m;
        }
        newGain = std::clamp(gain + step, 0, 7);
        c.g_nOldAGCNo = gain;
    }
    if (newTime == time && newGain == gain) return 0;
    const bool timeDown = gain == 0 && newTime == time - 1;
    const bool gainDown = time == tLast && newGain == gain - 1;
    // A single step down is refused if that index last read below the target, since it would only
    // have to be undone; -1 means no reading and lets the step through.
    if (timeDown && c.g_nTimeGetVal[static_cast<size_t>(newTime)] >= 0 && c.g_nTimeGetVal[static_cast<size_t>(newTime)] < h) return 0;
    if (gainDown && c.g_nGainGetVal[static_cast<size_t>(newGain)] >= 0 && c.g_nGainGetVal[static_cast<size_t>(newGain)] < h) return 0;
    int result = 0;
    if (newGain != gain) {
        result = m_agc.doSetGain(newGain, c.g_nAGCPort, c.g_nSimilarPlane);
        c.g_nAGC_GainNo_OK = newGain;
        OutputSimilarLog(c, "SetGain = " + std::to_string(gain) + " -> " + std::to_string(newGain) + "\n");
    }
    if (newTime != time) {
        result = m_agc.doSetExposureTime(newTime);
        c.g_nAGC_TimeNo_OK = newTime;
        OutputSimilarLog(c, "SetTime = " + std::to_string(time) + " -> " + std::to_string(newTime) + "\n");
    }
    // The write changes the brightness, so the old reference no longer fits the coming frames.
    c.g_bResetAGC_OkLEVEL = true;
    return result;
}

} // namespace qv::overhead
