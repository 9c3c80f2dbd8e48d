/*
 * Searches for the camera exposure and gain at which a white spot reaches a target brightness, one
 * step per call of doCameraAGC. The first call sets up the sensor, locates the white spot and
 * opens a bracket of exposure and gain numbers; each later step captures a frame, measures it,
 * narrows the bracket and may write the next setting over I2C. Progress lives in the shared
 * context c: g_nAGC is 2 at the start, 3 or 4 while exposure is raised or lowered, 6 or 7 for
 * gain, 100 when done and negative after a failure. Captures rotate through three buffers by
 * pointer, so frames are not copied.
 */
#include "drivers/overhead/CameraAgc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/log/ConsoleLog.h"
#include "drivers/overhead/CameraDiagnostics.h"
#include "drivers/overhead/CameraWhiteSearch.h"
#include "platform/clock/Clock.h"

namespace qv::overhead {
namespace {
constexpr int kRegGain = 0x00, kRegExpHigh = 0x08, kRegExpLow = 0x10;
constexpr int kOldBytes = 50 * kCamRow;  // the rows compared once the AGC has ended
constexpr int kCaptureTries = 1000;

int PlaneGainRegister(int plane) { return plane == 1 ? 0x01 : plane == 3 ? 0x02 : 0x03; }
} // namespace

int CameraAgc::doI2cRead(int reg, int* value) {
    if (!HasCamera()) return -1;
    return m_host.Camera_GetAddress(reg, value) ? 0 : -1;
}

int CameraAgc::doI2cWrite(int reg, int value) {
    if (!HasCamera()) return -1;
    return m_host.Camera_SetAddress(reg, value) ? 0 : -1;
}

// With port 0 the gain number is an index into g_GainTbl, capped at 59, and goes to the common
// gain register; a negative number writes 0, not the first table entry. With another port the
// number itself is written to the register of the plane.
int CameraAgc::doSetGain(int gainNo, int port, int plane) {
    if (port != 0) return doI2cWrite(PlaneGainRegister(plane), gainNo);
    const int entry = gainNo < 0 ? 0 : g_GainTbl[static_cast<size_t>(std::min(gainNo, 59))];
    return doI2cWrite(kRegGain, entry);
}

// The 16-bit table value is split over two registers, so 0x1234 is sent as 0x34 and then 0x12. The
// result reflects the high byte's write alone.
int CameraAgc::doSetExposureTime(int timeNo) {
    const int v = g_TimeTbl[static_cast<size_t>(std::clamp(timeNo, 0, 29))];
    doI2cWrite(kRegExpLow, v & 0xFF);
    return doI2cWrite(kRegExpHigh, v >> 8);
}

// This zeroes the exposure registers and the common gain, so exposure and gain must be written
// again afterwards, as doCameraAGC does after doResetAGC.
int CameraAgc::doInitCameraReg() {
    static constexpr std::pair<int, int> kSetUp[] = {{0xAC, 0xDF}, {0x8F, 0x00}, {0x64, 0xFB}, {0x0E, 0x00},
                                                    {0x2D, 0x00}, {0x2E, 0x00}, {0x13, 0x00}, {0x14, 0x41},
                                                    {0x00, 0x00}, {0x01, 0x40}, {0x02, 0x40}, {0x03, 0x40},
                                                    {0x08, 0x00}, {0x10, 0x00}, {0x42, 128},  {0x43, 143},
                                                    {0x44, 128},  {0x45, 128}};
    for (const auto& [reg, value] : kSetUp) doI2cWrite(reg, value);
    return 1;
}

void CameraAgc::doSetGainTblNum() {
    // With a port set, gain numbers are raw register values; otherwise they are indexes into the
    // gain table.
    c.g_nAGC_GainTblNum = c.g_nAGCPort != 0 ? 256 : 60;
    c.g_nSimilarPlane = c.g_nAGCPlane;
}

// Opens the bracket to its full range and starts from the last accepted setting, or from 0 where
// none exists. The four step values are divisors that grow with each long jump, so later jumps
// cover a smaller share of the bracket. A sample of -1 means that number has not been measured.
void CameraAgc::doResetAGC() {
    c.dwStartTime = TickNow();
    c.g_nAGCTimeMax = c.g_nAGC_TimeTblNum - 1;
    c.g_nAGCTimeMin = 0;
    c.g_nAGCGainMax = 7;  // the gain search covers gain numbers 0..7 only
    c.g_nAGCGainMin = 0;
    c.g_nAGC_cnt = 0;
    c.g_nTimeUpStep = c.g_nTimeDownStep = c.g_nGainUpStep = c.g_nGainDownStep = 3;
    c.g_nTimeGetVal.fill(-1);
    c.g_nGainGetVal.fill(-1);
    c.g_nAGC_TimeNo = std::max(c.g_nAGC_TimeNo_OK, 0);
    c.g_nAGC_GainNo = std::max(c.g_nAGC_GainNo_OK, 0);
    // A run that needed gain starts at the longest exposure.
    if (c.g_nAGC_GainNo > 0 && c.g_nAGC_TimeNo < c.g_nAGC_TimeTblNum - 1) c.g_nAGC_TimeNo = c.g_nAGC_TimeTblNum - 1;
}

// Stores the best setting so far without ending the run; the caller decides that through g_nAGC.
// The next doResetAGC starts from it, and doGetCameraCapture compares the sensor registers with
// it.
void CameraAgc::Accept(int t, int g) {
    c.g_nAGC_TimeNo_OK = t;
    c.g_nAGC_GainNo_OK = g;
    if (c.HW400_AGC_DEBUG_LOG) {
        const std::string text = "doCameraAGC ENUM_AGC_OK . g_nAGC_TimeNo_OK = " + std::to_string(t) +
                                 ", g_nAGC_GainNo_OK = " + std::to_string(g);
        ConsoleLogPrint(__LINE__, __FILE__, "doCameraAGC", 0, text.c_str());
    }
}

void CameraAgc::SetTime(int n) {
    c.g_nAGC_TimeNo = n;
    doSetExposureTime(n);
}

void CameraAgc::SetGainNo(int n) {
    c.g_nAGC_GainNo = n;
    doSetGain(n, c.g_nAGCPort, c.g_nAGCPlane);
}

int CameraAgc::doCameraAGC() {
    // Clears the completion bit that EndStep raises, so it stays visible only until the next call.
    c.g_dwPosAGCResult &= 0xFFFF;
    if (c.g_nAGC < 0) return c.g_nAGC;
    if (c.g_nAGC >= 100) return 0;
    const int L = c.g_nAGC_ChkLEVEL;
    // Gain steps are aligned to multiples of four when raw register values are used, and to one
    // for table indexes.
    const int q = c.g_nAGCPort != 0 ? 4 : 1;
    const int tLast = c.g_nAGC_TimeTblNum - 1;

    if (!c.g_bOK_etLib2Init) {
        // A set-up lost in the middle of a run (capture paused or restarted) fails it.
        if (c.g_nAGC != 0) {
            c.g_nAGC = -1;
            c.g_nSleepTime = 10;
            return 0;
        }
        int result = 0;
        c.g_bOK_etLib2Init = true;
        c.g_nAGC = 1;
        doInitCameraReg();
        // The white spot is searched once and its position reused by later runs. The registers are
        // then initialised a second time, so the run starts from known values whatever the search
        // left in them.
        if (!c.g_bSkipGetWhiteForCameraAGC) {
            c.g_nWPosOK = 0;
            const int r = doGetWhiteBasePositionForCameraAGC();
            if (r == 0) {
                c.g_nPosStart = 1;
                c.g_nWPosOK = 1;
            } else {
                c.g_nPosStart = 2;
                c.g_nWPosOK = -1;
                // A result of -1 is reported as 0 here, but g_nWPosOK stays -1, so the next step
                // ends the run with -3. Lower codes are passed on at once.
                result = r < -1 ? r : 0;
            }
            c.g_bSkipGetWhiteForCameraAGC = true;
            doInitCameraReg();
        }
        c.g_nAGC = 2;
        doResetAGC();
        if (c.g_nAGC_TimeNo >= 0) doSetExposureTime(c.g_nAGC_TimeNo);
        if (c.g_nAGC_GainNo >= 0) doSetGain(c.g_nAGC_GainNo, c.g_nAGCPort, c.g_nAGCPlane);
        c.g_nSleepTime = c.AGC_CAPTURE_TIMER;
        return result;
    }

    int v = 0;
    const bool bright = doCheckCameraAGC(&v) == 1;
    // T and G are references into the context, so SetTime and SetGainNo change them immediately.
    // Accept must therefore be called before the next setting is written.
    int& T = c.g_nAGC_TimeNo;
    int& G = c.g_nAGC_GainNo;
    if (G >= 0 && c.g_nWPosOK <= 0) return EndStep(-3, v);
    // The clamps protect the sample arrays; T and G themselves keep their values.
    const size_t ti = static_cast<size_t>(std::clamp(T, 0, 29));
    const size_t gi = static_cast<size_t>(std::clamp(G, 0, 255));
    c.g_nTimeGetVal[ti] = v;
    c.g_nGainGetVal[gi] = v;
    int result = 0;
    if (bright) {
        // A frame at or above the level makes its setting the upper bound. It is also accepted, so
        // a usable result exists even if every darker setting fails.
        c.g_nAGCTimeMax = std::min(c.g_nAGCTimeMax, T);
        c.g_nAGCGainMax = std::min(c.g_nAGCGainMax, G);
        Accept(T, G);
        // With a level of 200, a reading up to 214 ends the search, and in the starting state one
        // up to 219 does. From there a brighter frame lowers gain first if there is any, otherwise
        // exposure.
        if (v < L + 15) c.g_nAGC = 100;
        else if (c.g_nAGC == 2) c.g_nAGC = v < L + 20 ? 100 : (G > 0 ? 7 : 4);
        result = 1;
        // Lowering.
        if (c.g_nAGC == 3 || c.g_nAGC == 4) {
            if (c.g_nAGCTimeMin < T) {
                c.g_nAGC = 4;
                int n = T - 1;
                // Far from the level the search jumps instead of stepping by one. With a bracket
                // of 0..29 and divisor 3 the jump goes to number 9, and the next one divides by 4.
                const int quot = std::abs(c.g_nAGCTimeMax - c.g_nAGCTimeMin) / c.g_nTimeDownStep;
                if (v - L >= 31 && quot >= 2) {
                    n = c.g_nAGCTimeMin + quot;
                    ++c.g_nTimeDownStep;
                }
                // The jump may land on the current number; stepping one below it keeps the search
                // moving.
                if (n == T) n = T - 1;
                n = std::max(n, c.g_nAGCTimeMin);
                // An untried number, or a bracket still at least two wide, is worth another frame.
                // With a bracket of 11..12 and 11 already measured, nothing is left to try.
                if (c.g_nTimeGetVal[static_cast<size_t>(n)] < 0 || std::abs(c.g_nAGCTimeMax - c.g_nAGCTimeMin) >= 2)
                    SetTime(n);
                else
                    c.g_nAGC = 100;  // the bracket is closed
                result = 0;
            } else {
                c.g_nAGC = 100;
            }
        }
        if (c.g_nAGC == 6 || c.g_nAGC == 7) {
            if (c.g_nAGCGainMin < G) {
                c.g_nAGC = 7;
                int n = G - 1;
                const int quot = std::abs(c.g_nAGCGainMax - c.g_nAGCGainMin) / c.g_nGainDownStep;
                if (v - L >= 31 && quot >= 2) {
                    n = c.g_nAGCGainMin + quot;
                    ++c.g_nGainDownStep;
                }
                // Rounding down to the step grid can move the target: from G = 7 with q = 4, a
                // single step to 6 becomes 4. The lower bound is applied afterwards, so it wins
                // over the grid.
                n = n / q * q;
                if (n == G) n = G - 1;
                n = std::max(n, c.g_nAGCGainMin);
                if (c.g_nGainGetVal[static_cast<size_t>(std::clamp(n, 0, 255))] < 0 ||
                    std::abs(c.g_nAGCGainMax - c.g_nAGCGainMin) >= 2)
                    SetGainNo(n);
                else
                    c.g_nAGC = 100;
                result = 0;
            } else {
                c.g_nAGC = (G == 0 && c.g_nAGCTimeMax > c.g_nAGCTimeMin) ? 4 : 100;
            }
        }
        return EndStep(result, v);
    }

    // A frame below the level raises the lower bounds. With a level of 200, readings of 191 to 199
    // are close enough to finish; the starting state also accepts 186 to 190.
    c.g_nAGCTimeMin = std::max(c.g_nAGCTimeMin, T);
    c.g_nAGCGainMin = std::max(c.g_nAGCGainMin, G);
    if (v > L - 10) {
        Accept(T, G);
        c.g_nAGC = 100;
        return EndStep(1, v);
    }
    if (c.g_nAGC == 2) {
        if (v > L - 15) {
            Accept(T, G);
            c.g_nAGC = 100;
        } else if (T < tLast) {
            // Too dark at the start: the longest exposure is tried directly and the state stays 2,
            // so the next frame shows whether exposure alone suffices. If it is already the
            // longest, the gain block further down takes over within this same step.
            SetTime(tLast);
        } else {
            c.g_nAGC = 6;
        }
    }
    // Raising.
    if (c.g_nAGC == 3 || c.g_nAGC == 4) {
        if (c.g_nAGCTimeMax > T) {
            c.g_nAGC = 3;
            int n = T + 1;
            const int quot = std::abs(c.g_nAGCTimeMax - c.g_nAGCTimeMin) / c.g_nTimeUpStep;
            if (L - v >= 31 && quot >= 2) {
                n = c.g_nAGCTimeMin + quot;
                ++c.g_nTimeUpStep;
            }
            if (n == T) n = T + 1;
            // The upper bound caps the step. Once exposure has reached the end of its table, gain
            // is raised instead; if a lower bound was set by a bright frame, the current setting
            // is accepted.
            SetTime(std::min(n, c.g_nAGCTimeMax));
        } else if (T == tLast) {
            c.g_nAGC = 6;
        } else {
            Accept(T, G);
            c.g_nAGC = 100;
        }
    }
    if (c.g_nAGC == 6 || c.g_nAGC == 7) {
        c.g_nAGC = 6;
        if (G == 0) G = q + c.g_nAGCGainMin;  // no register write for this one
        // No higher gain is left within the bracket, so this setting is accepted and the run
        // finishes as a success although the frame is still below the level.
        if (G >= c.g_nAGCGainMax) {
            Accept(T, G);
            c.g_nAGC = 100;
            return EndStep(1, v);
        }
        int n = G + q;
        const int quot = std::abs(c.g_nAGCGainMax - c.g_nAGCGainMin) / c.g_nGainUpStep;
        if (L - v >= 31 && quot >= 2) {
            n = c.g_nAGCGainMin + quot;
            ++c.g_nGainUpStep;
        }
        n = n / q * q;
        if (n == G) n = G + 1;
        SetGainNo(std::min(n, c.g_nAGCGainMax));
    }
    return EndStep(result, v);
}

// Result 0 keeps the run alive and just sets the wait before the next frame. Any other result
// closes it: the set-up flag and samples are cleared and the last level is stored. Success also
// returns 0 and is signalled by bit 0x10000 in g_dwPosAGCResult; failures return their negative
// code.
int CameraAgc::EndStep(int result, int level) {
    if (result == 0) {
        c.g_nSleepTime = c.AGC_CAPTURE_TIMER;
        return 0;
    }
    c.g_bOK_etLib2Init = false;
    c.g_nTimeGetVal.fill(-1);
    c.g_nGainGetVal.fill(-1);
    c.g_nAGC_OkLEVEL = level;
    c.g_nPosStart = -1;
    c.g_nSleepTime = 10;
    if (result < 0) {
        c.g_nAGC = result == -3 ? -3 : -1;
        int dropped = 0;
        doI2cRead(kRegGain, &dropped);
        return result;
    }
    c.g_dwPosAGCResult |= 0x10000;
    return 0;
}

int CameraAgc::doCheckCameraAGC(int* level) {
    doGetCameraCapture(false);
    if (c.HW400_AGC_DEBUG_LOG) WriteCameraDiagnosticFrame(c.g_pCapture_BufferCur, "doCheckCameraAGC.bmp");
    ++c.g_nAGC_cnt;
    const int L = c.g_nAGC_ChkLEVEL;
    int v = GetPixelValue_3x9(c.g_pCapture_BufferCur, c.g_nAGC_White_X1, c.g_nAGC_White_Y1, c.g_nAGCPlane);
    // The second white position is read only if the first is below the level, for instance when
    // something covers it. Its value then replaces the first, even if it is lower.
    if (v < L) v = GetPixelValue_3x9(c.g_pCapture_BufferCur, c.g_nAGC_White_X2, c.g_nAGC_White_Y2, c.g_nAGCPlane);
    // The measured frame becomes the previous one, which the next capture must differ from, and
    // the older buffer is free to be overwritten.
    std::swap(c.g_pCapture_BufferPre, c.g_pCapture_BufferCur);
    if (level) *level = v;
    return v >= L ? 1 : 0;
}

bool CameraAgc::EnsureFrames() {
    // The first buffer stands for all of them, since they are allocated and released together.
    if (!c.g_pCapture_Buffer1.empty()) return true;
    for (CameraFrame* f : {&c.g_pCapture_Buffer1, &c.g_pCapture_Buffer2, &c.g_pCapture_Buffer3, &c.g_pCapture_BufferOld,
                           &c.g_pCapture_MatImage, &c.g_pCapture_StartStillImage, &c.g_pCapture_DetectStillImage,
                           &c.g_pCapture_TmpImage}) {
        f->assign(kCamFrameBytes, 0);
    }
    c.g_pCapture_BufferPre = c.g_pCapture_Buffer1.data();
    c.g_pCapture_BufferCur = c.g_pCapture_Buffer2.data();
    c.g_pCapture_BufferKeep = nullptr;
    return true;
}

void CameraAgc::FreeFrames() {
    for (CameraFrame* f : {&c.g_pCapture_Buffer1, &c.g_pCapture_Buffer2, &c.g_pCapture_Buffer3, &c.g_pCapture_BufferOld,
                           &c.g_pCapture_MatImage, &c.g_pCapture_StartStillImage, &c.g_pCapture_DetectStillImage,
                           &c.g_pCapture_TmpImage}) {
        // Swapping with an empty temporary releases the memory, and the pointers are cleared
        // because they would otherwise dangle. EnsureFrames sets both up again.
        CameraFrame().swap(*f);
    }
    c.g_pCapture_BufferPre = c.g_pCapture_BufferCur = c.g_pCapture_BufferKeep = nullptr;
}

int CameraAgc::doGetCameraCaptureFor352x288or640x480(uint8_t* frame) {
    if (!HasCamera()) return -1;
    // A failed grab yields a black frame and still returns 0; -1 is reserved for a missing camera.
    if (!m_host.Camera_GetCaptureImage(frame)) std::memset(frame, 0, kCamFrameBytes);
    return 0;
}

// Polls until the picture changes. Returns 0 with a frame, 1 if the sensor no longer holds the
// accepted settings, and a negative code if buffers, camera or register reads fail.
int CameraAgc::doGetCameraCapture(bool keep) {
    if (!EnsureFrames()) return -1;
    const uint32_t first = TickNow();
    const bool agcRuns = c.g_nAGC >= 0 && c.g_nAGC < 100;
    for (int tries = 0; tries < kCaptureTries; ++tries) {
        if (doGetCameraCaptureFor352x288or640x480(c.g_pCapture_BufferCur) != 0) return -2;
        bool changed;
        if (agcRuns) {
            // During a run the whole frame is compared with the previously measured one; otherwise
            // only the first 50 rows are, against a separate copy that is refreshed on each
            // change.
            changed = std::memcmp(c.g_pCapture_BufferCur, c.g_pCapture_BufferPre, kCamFrameBytes) != 0;
        } else {
            changed = std::memcmp(c.g_pCapture_BufferCur, c.g_pCapture_BufferOld.data(), kOldBytes) != 0;
            if (changed) std::memcpy(c.g_pCapture_BufferOld.data(), c.g_pCapture_BufferCur, kOldBytes);
        }
        if (changed) break;
        if (tries >= 4 && ElapsedTicks(first, TickNow()) > 200) {
            // An unchanged frame: the sensor may have lost its settings.
            int gain = 0;
            const int gainReg = c.g_nAGCPort != 0 ? PlaneGainRegister(c.g_nAGCPlane) : kRegGain;
            // If the gain cannot be read or nothing has been accepted yet, there is nothing to
            // compare with, and the unchanged frame is used.
            if (doI2cRead(gainReg, &gain) != 0 || c.g_nAGC_TimeNo_OK < 0 || c.g_nAGC_GainNo_OK < 0) break;
            // The expected value is formed as doSetGain writes it: raw for a plane register,
            // through the table for the common one.
            const int wantGain = c.g_nAGCPort != 0 ? c.g_nAGC_GainNo_OK
                                                   : g_GainTbl[static_cast<size_t>(std::min(c.g_nAGC_GainNo_OK, 59))];
            if (gain != wantGain) return 1;
            int low = 0, high = 0;
            if (doI2cRead(kRegExpLow, &low) != 0 || doI2cRead(kRegExpHigh, &high) != 0) return -3;
            const int t = g_TimeTbl[static_cast<size_t>(std::min(c.g_nAGC_TimeNo_OK, 29))];
            if (low != (t & 0xFF) || high != (t >> 8)) return 1;
            break;
        }
        platform::SleepMs(10);
    }
    if (keep) {
        // The kept frame must survive the next capture, so the current pointer moves to the buffer
        // that is neither previous nor kept. With 1 as previous and 2 just captured, 2 is kept and
        // 3 comes next.
        c.g_pCapture_BufferKeep = c.g_pCapture_BufferCur;
        for (uint8_t* f : {c.g_pCapture_Buffer1.data(), c.g_pCapture_Buffer2.data(), c.g_pCapture_Buffer3.data()}) {
            if (f != c.g_pCapture_BufferPre && f != c.g_pCapture_BufferKeep) {
                c.g_pCapture_BufferCur = f;
                break;
            }
        }
    }
    return 0;
}

// Returns the first white position's value that lies within 15 of the level, inclusive, or -1 if
// neither does: for a level of 200, 185 to 215 pass. It reads the given frame and captures
// nothing.
int CameraAgc::doGetWhiteBaseValue(const uint8_t* frame, int plane) const {
    const int L = c.g_nAGC_ChkLEVEL;
    int v = GetPixelValue_3x3(frame, c.g_nAGC_White_X1, c.g_nAGC_White_Y1, plane);
    if (std::abs(v - L) <= 15) return v;
    v = GetPixelValue_3x3(frame, c.g_nAGC_White_X2, c.g_nAGC_White_Y2, plane);
    return std::abs(v - L) <= 15 ? v : -1;
}

int CameraAgc::doGetWhiteBasePositionForCameraAGC() {
    return CameraWhiteSearch(c, m_host, *this).Run();
}

} // namespace qv::overhead
