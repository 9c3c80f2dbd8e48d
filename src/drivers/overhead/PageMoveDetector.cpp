/*
 * Decides from successive frames whether a page was turned and which way, and publishes the answer
 * in the camera map. DetectSimilarImage rates the areas against the reference frame, debounces the
 * motion flag and, during motion, drives a movement state in which 4 or -4 marks a finished sweep.
 * Once the view has stayed still long enough, JudgeStill reports that state as a turn or discards
 * it. The ring index g_nowFlameNo ties levels to their frame, so Advance must come after the last
 * use of them.
 */
#include "drivers/overhead/PageMoveDetector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/overhead/CameraDiagnostics.h"
#include "drivers/overhead/FrameSimilarity.h"
#include "drivers/overhead/PageMoveAreas.h"
#include "drivers/overhead/PageMoveStates.h"

namespace qv::overhead {
namespace {
constexpr uint32_t kFrameGapMs = 70;
// An out-of-range value is replaced by the default, not clamped: a still time of 30000 becomes
// 500, not 29999.
int Param(int16_t v, int lo, int hi, int dflt) { return v >= lo && v <= hi ? v : dflt; }
} // namespace

void PageMoveDetector::SetDetectSimilarParam(const MOVE_RUN_INFO* run) {
    if (!run) return;
    c.g_dwSTILL_CHECK_TIME = static_cast<uint32_t>(Param(run->sDetectStillTime, 1, 29999, 500));
    c.g_nSIMILAR_CHECK_AREA_Y_NUM = Param(run->sCeck_PageArea_Y_Num, 1, 6, 4);
    c.g_nNotScanSamePage = Param(run->sNotScanSamePage, 0, 100, 75);
    c.g_nMoveRedPercent = Param(run->sMoveRedPercent, 0, 100, 60);
    c.g_nMoveBluePercent = Param(run->sMoveBluePercent, 0, 100, 75);
    c.g_nMoveGreenPercent = Param(run->sMoveGreenPercent, 0, 100, 90);
    OutputSimilarLog(c, "SetDetectSimilarParam\n");
    ClearDetectSimilar();
    c.g_dwStillStartTime = 0;
    c.g_bStillRunning = false;
    c.g_bSmallBOOK = false;
}

void PageMoveDetector::ClearDetectSimilar() {
    c.g_nDetectPageMove = 0;
    c.g_dwDetectPageMoveTime = 0;
    // Slot 1 needs no reset, since it is zeroed whenever it is selected.
    c.g_PageMoveStatus[0] = 0;
    c.g_PageMoveRecNo = 0;
    c.g_moveFlameCnt = 0;
    c.g_bDoCompereStillImage = true;
    c.g_bDoFirstCompereStillImage = true;
    ChkMinidriverCallGetDetectSimilarParam(false);
    OutputSimilarLog(c, "ClearDetectSimilar\n");
}

void PageMoveDetector::ResetDetectSimilarImage() {
    OutputSimilarLog(c, "ResetDetectSimilarImage\n");
    c.g_nSXX[0] = 0;
    // Makes the next DetectSimilarImage lay out the areas again, as is needed once the white
    // points or paper lines have changed.
    c.g_bAreasBuilt = false;
    ClearDetectSimilar();
    c.g_MatPercentValue = 100;
}

void PageMoveDetector::GetDetectSimilarParam(MOVE_GETSTATUS* s) const {
    if (!s) return;
    const int d = c.g_nDetectPageMove;
    // The numbering is swapped on the way out: an internal 1 is published as 2 and an internal 2
    // as 1. The -1 of a failed comparison becomes 0xFFFFFFFF.
    s->dwDetectPageMoveType = d == 1 ? 2u : d > 0 ? 1u : d == 0 ? 0u : 0xFFFFFFFFu;
    s->dwDetectPageMoveTime = d != 0 ? c.g_dwDetectPageMoveTime : 0;
    s->dwStillTime = c.g_bStillRunning ? ElapsedTicks(c.g_dwStillStartTime, TickNow()) : 0;
}

// The first matching condition wins, so a camera fault hides an AGC fault, and both hide a
// detection that is not running. 0 means that detection runs.
uint32_t PageMoveDetector::StatusCode() {
    if (!m_host.Camera_CheckStatusOK()) return kCameraNotInOrder;
    if (c.g_nErrAGCCnt > 0) return kCameraAGCFailedOrIRLedOff;
    if (c.g_nAGC == -1 || c.g_nAGC == -3) return kCameraAGCFailedOrIRLedOff;
    if (c.g_nAGC >= 0 && c.g_nAGC < 100) return kCameraAGCNotFinished;
    return c.g_bSimilarRun ? 0 : kCameraDetectionNotRunning;
}

void PageMoveDetector::ChkMinidriverCallGetDetectSimilarParam(bool answer) {
    CAMERAMAP_INFO& map = m_host.CameraMap();
    if (answer && !(map.dwCmdReq.load() & CMD_CAMERA_CHECK_MOVE_SCAN_AREA_GETSTATUS)) return;
    const uint32_t code = StatusCode();
    {
        std::lock_guard lock(m_host.CameraMapMemoryLock());
        // The time identifies the turn. Type 0 beside the held turn's own time marks it as
        // fetched; with any other time the held turn stays and is published again.
        MOVE_GETSTATUS& s = map.stMoveGetStatus.get;
        // The device side took the reported turn: forget it.
        if (c.g_nDetectPageMove != 0 && s.dwDetectPageMoveTime == c.g_dwDetectPageMoveTime && s.dwDetectPageMoveType == 0) {
            c.g_nDetectPageMove = 0;
            c.g_dwDetectPageMoveTime = 0;
        }
        GetDetectSimilarParam(&s);
        s.dwRealTimeUpdate = code == 0 ? 1 : code;
    }
    // A pending command is answered even if the caller passed false, and only after the status is
    // written and the lock released.
    if (map.dwCmdReq.load() & CMD_CAMERA_CHECK_MOVE_SCAN_AREA_GETSTATUS)
        AnswerCameraCommand(map, CMD_CAMERA_CHECK_MOVE_SCAN_AREA_GETSTATUS, code);
}

void PageMoveDetector::Advance() {
    c.g_nowFlameNo = (c.g_nowFlameNo + 1) % CameraContext::kFrames;
    c.g_debugFlameCnt = (c.g_debugFlameCnt + 1) % 10000;
}

// State 8 is neither 4 nor -4, so JudgeStill reports no turn from it. Publishing at once also
// withdraws a turn that was not yet fetched.
void PageMoveDetector::Invalidate() {
    c.g_PageMoveStatus[0] = 8;
    c.g_PageMoveRecNo = 0;
    c.g_nDetectPageMove = 0;
    ChkMinidriverCallGetDetectSimilarParam(false);
}

int PageMoveDetector::DetectSimilarImage(uint32_t* flag, int plane) {
    if (!c.g_bAreasBuilt) {
        BuildPageMoveAreas(c);
        c.g_bAreasBuilt = true;
    }
    const uint32_t now = TickNow();
    // A frame less than 70 ms after the last processed one is dropped here, leaving timers,
    // movement states and the reference as they were.
    if (c.dwCaptureTimeSet && ElapsedTicks(c.dwCaptureTime, now) < kFrameGapMs) {
        if (flag) *flag = 0;
        return 0;
    }
    c.dwCaptureTime = now;
    c.dwCaptureTimeSet = true;
    const size_t fn = static_cast<size_t>(c.g_nowFlameNo);
    uint8_t* levels = c.g_byLevelArea[fn].data();
    uint8_t* diffs = c.g_byDiffArea[fn].data();
    uint8_t& frameFlag = c.g_byDiff[fn];
    frameFlag = 0;
    int& slot = c.g_PageMoveStatus[c.g_PageMoveRecNo];
    // Once a movement is being followed, the limit moves from red to blue. With the defaults 60
    // and 75, a level of 70 starts no motion from rest but counts as motion in mid-sweep.
    const int motionTh = slot != 0 ? c.g_nMoveBluePercent : c.g_nMoveRedPercent;
    // Lies outside -255..255 on purpose: the first area measures the offset at the white points
    // and the remaining areas reuse it.
    int offset = -1000;
    bool measured = true;
    // The diagnostic drawing starts white and takes the frame where it agrees with the reference.
    uint8_t* picture = nullptr;
    if (c.g_nDebugMode & 0x2) {
        c.g_pDiagnosticImage.assign(kCamFrameBytes, 255);
        picture = c.g_pDiagnosticImage.data();
    }
    for (int a = CameraContext::kAreas - 1; a >= 0; --a) {
        const auto i = static_cast<size_t>(a);
        const int level = CheckSimilarImage(c, c.g_pCapture_BufferCur, c.g_pCapture_BufferPre, c.g_nSXX[i], c.g_nSYY[i],
                                            c.g_nEXX[i], c.g_nEYY[i], 10, &offset, plane, picture);
        if (level < 0) {
            std::memset(levels, 100, CameraContext::kAreas);
            std::memset(diffs, 0, CameraContext::kAreas);
            // Only a missing frame gives a negative level, so this happens at the first area, with
            // frameFlag still 0. The neutral levels keep old values in this ring slot from being
            // read as motion.
            c.g_nDetectPageMove = -1;
            c.g_bSimilarImg = false;
            c.g_PageMoveStatus[0] = 8;
            measured = false;
            break;
        }
        levels[i] = static_cast<uint8_t>(level);
        diffs[i] = level < c.g_nMoveGreenPercent;
        if (level <= motionTh) frameFlag = 1;
    }
    const size_t prev = static_cast<size_t>((c.g_nowFlameNo + CameraContext::kFrames - 1) % CameraContext::kFrames);
    // The confirmed flag changes only when this frame agrees with the previous ring slot. After 0
    // and 0, a single 1 leaves it at 0, and another 1 straight after raises it.
    if (frameFlag == c.g_byDiff[prev]) c.g_dwBeforeDiff = frameFlag;
    const uint32_t confirmed = c.g_dwBeforeDiff;
    if (flag) *flag = confirmed;
    int& sel = c.g_PageMoveStatus[c.g_PageMoveRecNo];

    if (confirmed == 0) {
        // After a view judged to be mat, half the still time is enough.
        const uint32_t stillMs = c.s_bMatFind ? c.g_dwSTILL_CHECK_TIME / 2 : c.g_dwSTILL_CHECK_TIME;
        if (!c.g_bStillRunning) {
            c.g_bStillRunning = true;
            c.g_dwStillStartTime = now;
            // Each new still period arms both one-time checks again: the full judgement and the
            // early mat check.
            c.g_bDoCompereStillImage = true;
            c.g_bDoFirstCompereStillImage = true;
        } else if (ElapsedTicks(c.g_dwStillStartTime, now) > stillMs && c.g_bDoCompereStillImage) {
            // Runs once per still period. Advance follows it because the judgement and its report
            // read the levels of the current slot.
            JudgeStill(plane);
            Advance();
            c.g_bDoCompereStillImage = false;
        } else if (sel != 0 && c.g_bDoFirstCompereStillImage && c.g_nStartStillImageNo >= 0) {
            // Before the still time is up, a movement that began from a stored mat view is
            // dropped, since no page lay there to be turned.
            c.g_bDoFirstCompereStillImage = false;
            if (c.g_bMatStillImage) {
                c.s_bMatFind = true;
                Invalidate();
                OutputSimilarLog(c, "Start(" + std::to_string(c.g_nStartStillImageNo) + ") Still Image is Mat\n");
            }
        }
    } else if (c.g_bStillRunning && sel != 0) {
        // The grace is 100 ms at most, and half the still time for short settings: 80 gives 40. A
        // frame that itself shows motion stops the timer further down in any case.
        const uint32_t grace = c.g_dwSTILL_CHECK_TIME > 100 ? 100 : c.g_dwSTILL_CHECK_TIME / 2;
        if (ElapsedTicks(c.g_dwStillStartTime, now) > grace) c.g_bStillRunning = false;
    }

    // The buffers are not swapped on this path, so slow changes add up against one fixed reference
    // instead of vanishing between neighbouring frames. An unmeasured frame goes on to the swap.
    if (confirmed == 0 && c.g_dwBeforeReturnDiff == 0 && measured) {
        // Nothing moves: the next frame is compared with the same reference.
        if (frameFlag) Advance();
        return 0;
    }
    c.g_dwBeforeReturnDiff = confirmed;
    if (frameFlag) {
        // JudgeStill needs at least 3 such frames before it reports a turn.
        c.g_moveFlameCnt = std::min(c.g_moveFlameCnt + 1, 300);
        const int lampL = GetPixelValueAve(c.g_pCapture_BufferCur, c.g_LampRectL[0], c.g_LampRectL[1], c.g_LampRectL[2],
                                           c.g_LampRectL[3], plane);
        const int lampR = GetPixelValueAve(c.g_pCapture_BufferCur, c.g_LampRectR[0], c.g_LampRectR[1], c.g_LampRectR[2],
                                           c.g_LampRectR[3], plane);
        // Light below the paper end spoils the brightness comparison. Either side above 200 is
        // enough, as is a strong imbalance: 150 against 40 differs by 110 and discards the
        // movement.
        if (lampL > 200 || lampR > 200 || std::abs(lampL - lampR) >= 101) {
            Invalidate();
            OutputSimilarLog(c, "Lamp ON Image\n");
        } else if (m_still.CompereMatImage(c.g_pCapture_BufferCur, plane) == 1) {
            DetectPageMoveStatus(plane);
        } else {
            // The moving frame already shows the mat, so it becomes the still reference itself and
            // the movement is abandoned.
            c.s_bMatFind = true;
            m_still.UpdateStillImage(c.g_pCapture_BufferCur, plane);
            c.g_bMatStillImage = true;
            c.g_bSmallBOOK = true;
            c.s_nSubStill = 10;
            Invalidate();
            OutputSimilarLog(c, "Update Still Image by Motion image is Mat\n");
        }
        // The slot is looked up again because Invalidate may have set the index back to 0.
        int& s = c.g_PageMoveStatus[c.g_PageMoveRecNo];
        if (s == 4 || s == -4) {
            // A finished sweep does not count if the book itself moved: a sideways shift above 2
            // or a positive downward check discards it.
            if (std::abs(m_still.ChkMoveLeftRight(c.g_pCapture_BufferCur, plane)) > 2 ||
                m_still.ChkDownMoveLeftRight(c.g_pCapture_BufferCur, plane) > 0) {
                c.g_PageMoveStatus[0] = 8;
                c.g_PageMoveRecNo = 0;
                c.g_nDetectStillImageNo = -1;
            } else {
                // The result is parked in slot 0 for JudgeStill, while later motion is followed in
                // slot 1. The order matters: s may refer to slot 1, so it must be copied before
                // that slot is zeroed.
                c.g_PageMoveStatus[0] = s;
                c.g_PageMoveRecNo = 1;
                c.g_PageMoveStatus[1] = 0;
                // The copy must be taken before the swap below, which turns the current buffer
                // into the reference.
                if (!c.g_pCapture_DetectStillImage.empty())
                    std::memcpy(c.g_pCapture_DetectStillImage.data(), c.g_pCapture_BufferCur, kCamFrameBytes);
                c.g_nDetectStillImageNo = c.g_nowFlameNo;
                c.g_nDebugDetectStillImageNo = c.g_debugFlameCnt;
            }
        }
    }
    c.g_dwChangeTime = now;
    // After confirmed motion, or on the first still frame following it, the current frame becomes
    // the reference for the next comparison.
    std::swap(c.g_pCapture_BufferPre, c.g_pCapture_BufferCur);
    // Motion in this very frame restarts the wait, so the still time is counted afresh from the
    // next confirmed still frame.
    if (frameFlag) c.g_bStillRunning = false;
    Advance();
    return 0;
}

// Feeds the current frame's levels through MotionPattern into NextMoveState and stores the result
// in the selected slot. It must run before Advance, and it logs only when a slot has changed.
void PageMoveDetector::DetectPageMoveStatus(int plane) {
    (void)plane;
    const uint8_t* levels = c.g_byLevelArea[static_cast<size_t>(c.g_nowFlameNo)].data();
    MotionThresholds t;
    t.rows = c.g_nSIMILAR_CHECK_AREA_Y_NUM;
    t.blue = c.g_nMoveBluePercent;
    t.green = c.g_nMoveGreenPercent;
    t.red = c.g_nMoveRedPercent;
    t.smallBook = c.g_bSmallBOOK;
    int& s = c.g_PageMoveStatus[c.g_PageMoveRecNo];
    const int before0 = c.g_PageMoveStatus[0], before1 = c.g_PageMoveStatus[1];
    s = NextMoveState(s, MotionPattern(levels, t), levels, t, c.g_nMoveALLCount);
    if (before0 != c.g_PageMoveStatus[0] || before1 != c.g_PageMoveStatus[1]) {
        OutputSimilarLog(c, "MoveStatus = " + std::to_string(c.g_PageMoveStatus[0]) + ", " +
                                std::to_string(c.g_PageMoveStatus[1]) + ", " + std::to_string(c.g_PageMoveRecNo) + "\n");
    }
}

void PageMoveDetector::ReportPicture(int s0) {
    const auto fn = static_cast<size_t>(c.g_nowFlameNo);
    const uint8_t* levels = c.g_byLevelArea[fn].data();
    const uint8_t* diffs = c.g_byDiffArea[fn].data();
    const bool moving = c.g_byDiff[fn] != 0;
    uint8_t* picture = (c.g_nDebugMode & 0x2) && c.g_pDiagnosticImage.size() == kCamFrameBytes
                           ? c.g_pDiagnosticImage.data()
                           : nullptr;
    const int rows = std::clamp(c.g_nSIMILAR_CHECK_AREA_Y_NUM, 1, 6);
    // The lowest level over the changed areas (all when the frame is still): the drawn grid
    // rows with a drawing, every area without.
    int lowest = levels[0];
    auto consider = [&](size_t i) {
        // The search starts from area 0, so that level takes part even when the area itself is
        // unchanged.
        if (!moving || diffs[i]) lowest = std::min<int>(lowest, levels[i]);
    };
    auto outline = [&](size_t i) {
        const int level = levels[i];
        // With red 60, blue 75 and green 90, a level of 55 is drawn in colour 1, 70 in 4, 85 in 2
        // and 95 in 255.
        const int colour = !diffs[i] ? 255 : level <= c.g_nMoveRedPercent ? 1 : level <= c.g_nMoveBluePercent ? 4 : 2;
        doDrawRect(picture, c.g_nSXX[i], c.g_nSYY[i], c.g_nEXX[i] - 1, c.g_nEYY[i] - 1, colour);
    };
    if (picture) {
        for (int col = 0; col < 18; ++col) {
            for (int row = 0; row < rows; ++row) {
                consider(static_cast<size_t>(GridArea(col, row)));
                outline(static_cast<size_t>(GridArea(col, row)));
            }
        }
        // These eight areas are only outlined; with a drawing their levels do not enter the lowest
        // value, apart from the starting value of area 0.
        for (size_t i = 0; i < 8; ++i) outline(i);
        auto rect = [&](const std::array<int32_t, 4>& r, int colour) {
            doDrawRect(picture, r[0], r[1], r[2] - 1, r[3] - 1, colour);
        };
        rect(c.g_LampRectL, 6);
        rect(c.g_LampRectR, 6);
        for (const auto& r : c.g_MatSideRectL) rect(r, 5);
        for (const auto& r : c.g_MatSideRectR) rect(r, 5);
        for (const auto& r : c.g_MatSideRectUpL) rect(r, 5);
        for (const auto& r : c.g_MatSideRectUpR) rect(r, 5);
    } else {
        for (size_t i = 0; i < CameraContext::kAreas; ++i) consider(i);
    }
    char still[32];
    std::snprintf(still, sizeof still, "[%04d]_%04d", c.g_nDebugDetectStillImageNo, c.g_nDetectStillImageNo);
    char name[160];
    std::snprintf(name, sizeof name, "[%04d]similarImg_%04d-X%d-L%d%s%s%s_%s(%d)_%s", c.g_debugFlameCnt, c.g_nowFlameNo,
                  kCamW, 1440, "_---", s0 == 4 ? "(@\u2192)" : s0 == -4 ? "(\u2190@)" : "", still,
                  moving ? "diff" : "same", lowest, SecondsAndHundredths(ElapsedTicks(c.g_dwChangeTime, TickNow())).c_str());
    std::string line = name;
    // The suffix appears in the log only if the picture was actually written.
    if (picture && WriteCameraDiagnosticPicture(picture, line + ".raw")) line += ".raw";
    OutputSimilarLog(c, line + "\n");
}

// Works in a fixed order: look for reasons to reject the movement, report what survives, reset the
// movement, then renew the references. Rejection works by overwriting state 4 or -4 with 8, so the
// report step needs no knowledge of the reason.
void PageMoveDetector::JudgeStill(int plane) {
    const uint8_t* cur = c.g_pCapture_BufferCur;
    enum class Outcome { None, Mat, MatStart, Accepted, Shifted, MovedDown } outcome = Outcome::None;
    const int s0 = c.g_PageMoveStatus[0];
    OutputCaptureImage(c, cur, c.g_nowFlameNo, 0);
    if (m_still.CompereMatImage(cur, plane) == 0) {
        c.g_PageMoveStatus[0] = 8;
        outcome = Outcome::Mat;
    } else if (c.g_nStartStillImageNo >= 0) {
        const int r = m_still.CompereStillImage(cur, c.s_nSubStill, plane);
        if (r == 1) {
            c.g_PageMoveStatus[0] = 8;
            outcome = Outcome::MatStart;
        } else if (r == 0 || s0 == 4 || s0 == -4) {
            // Reached on a match with the stored still image or after a finished sweep. The limit
            // is the same as during motion, since 3 or more equals above 2 for whole numbers.
            if (std::abs(m_still.ChkMoveLeftRight(cur, plane)) >= 3) {
                c.g_PageMoveStatus[0] = 8;
                outcome = Outcome::Shifted;
            } else if (m_still.ChkDownMoveLeftRight(cur, plane) > 0) {
                c.g_PageMoveStatus[0] = 8;
                outcome = Outcome::MovedDown;
            } else {
                outcome = Outcome::Accepted;
            }
        }
    }
    if (c.g_moveFlameCnt >= 3) {
        const int s = c.g_PageMoveStatus[0];
        if (s == 4 || s == -4) {
            // State 4 is held as 1 and published as type 2; state -4 is held as 2 and published as
            // type 1.
            c.g_nDetectPageMove = s == 4 ? 1 : 2;
            c.g_dwDetectPageMoveTime = TickNow();
            ChkMinidriverCallGetDetectSimilarParam(false);
            ReportPicture(s);
        } else if (s != 0) {
            OutputSimilarLog(c, "DetectPageMove = ?\?\?(" + std::to_string(s) + ")\n");
        }
    }
    // Must follow the report, which reads slot 0 and the frame count. Both slots are cleared so
    // that the next movement starts from rest.
    c.g_PageMoveStatus = {0, 0};
    c.g_PageMoveRecNo = 0;
    c.g_moveFlameCnt = 0;
    // After a downward move the old mat and still references stay, and the next still view is
    // judged against them.
    if (outcome == Outcome::MovedDown) return;
    m_still.UpdateMatImage(cur, plane);
    const bool mat = outcome == Outcome::Mat || outcome == Outcome::MatStart;
    c.s_bMatFind = mat;
    // A mat view also cancels an earlier turn that is still held.
    if (mat) c.g_nDetectPageMove = 0;
    // Publishing again lets a fetched turn be noticed and dropped, and refreshes the still time.
    if (c.g_nDetectPageMove != 0) ChkMinidriverCallGetDetectSimilarParam(false);
    m_still.UpdateStillImage(cur, plane);
    // Set only when this frame itself was recognised as mat; a MatStart result sets s_bMatFind but
    // not this flag, which the early check of the next still period reads.
    c.g_bMatStillImage = outcome == Outcome::Mat;
    m_still.UpdateSmallBookAndContrast(cur, outcome == Outcome::Mat, plane);
}

} // namespace qv::overhead
