// The camera thread's state: one context per device, owned by its camera thread, so two
// overhead scanners never share AGC, detection or frames. Only the camera thread reads or
// writes it (the device side reaches the thread through the camera map alone). The names
// keep those of the original globals; times are millisecond ticks (TickNow) compared with
// wrap-safe elapsed time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/overhead/CameraPixels.h"

namespace qv::overhead {

// Millisecond tick of the system clock, low 32 bits; ElapsedTicks is wrap-safe.
uint32_t TickNow();
inline uint32_t ElapsedTicks(uint32_t since, uint32_t now) { return now - since; }

using CameraFrame = std::vector<uint8_t>;

struct CameraContext {
    // Settings of the AGC (no part of the system changes the first two).
    int32_t g_nAGCPort = 0;
    int32_t g_nAGCPlane = 0;
    int32_t g_nSimilarPlane = 0;
    int32_t g_nAGC_GainTblNum = 60;
    int32_t g_nAGC_TimeTblNum = 30;
    int32_t g_nAGC_ChkLEVEL = 65;
    int32_t g_nAGC_OkLEVEL = 65;
    int32_t g_nAGC_White_X1 = 260, g_nAGC_White_Y1 = 30;
    int32_t g_nAGC_White_X2 = 472, g_nAGC_White_Y2 = 40;
    int32_t g_nPaperTop_Y = 75, g_nPaperEnd_Y = 400;

    // AGC run.
    int32_t g_nAGC = 0;
    int32_t g_nWPosOK = 0;
    int32_t g_nPosStart = -1;
    bool g_bOK_etLib2Init = false;
    bool g_bSkipGetWhiteForCameraAGC = false;
    int32_t g_nAGC_TimeNo = 0, g_nAGC_GainNo = 0;
    int32_t g_nAGC_TimeNo_OK = -1, g_nAGC_GainNo_OK = -1;
    int32_t g_nAGCTimeMin = 0, g_nAGCTimeMax = 29, g_nAGCGainMin = 0, g_nAGCGainMax = 7;
    int32_t g_nTimeUpStep = 3, g_nTimeDownStep = 3, g_nGainUpStep = 3, g_nGainDownStep = 3;
    std::array<int32_t, 30> g_nTimeGetVal{};
    std::array<int32_t, 256> g_nGainGetVal{};
    int32_t g_nAGC_cnt = 0;
    uint32_t dwStartTime = 0;
    uint32_t g_dwPosAGCResult = 0;
    bool HW400_AGC_DEBUG_LOG = false;

    // Frames: three capture frames and the work frames; the pointers point into them.
    CameraFrame g_pCapture_Buffer1, g_pCapture_Buffer2, g_pCapture_Buffer3;
    uint8_t* g_pCapture_BufferPre = nullptr;
    uint8_t* g_pCapture_BufferCur = nullptr;
    uint8_t* g_pCapture_BufferKeep = nullptr;
    CameraFrame g_pCapture_BufferOld;  // first 50 rows of the last new frame
    CameraFrame g_pCapture_MatImage, g_pCapture_StartStillImage, g_pCapture_DetectStillImage, g_pCapture_TmpImage;

    // Thread.
    int32_t g_psCurrent = 0;
    int32_t g_nSleepTime = 500;
    int32_t AGC_CAPTURE_TIMER = 500;
    bool g_bIrLED = true;
    bool g_bAGCcmd = false;
    uint32_t g_dwSendReqAGCTime = 0;
    bool g_bSimilarRun = false;
    bool g_bSimilarImg = false;
    bool g_bReflection = false;
    uint32_t g_dwPauseStartTime = 0, g_dwPauseTime = 0;
    uint32_t g_nLastIRLedOffTime = 0;
    bool g_bLedOffSeen = false;  // g_nLastIRLedOffTime holds a moment (a tick may be 0)
    int32_t g_nRetryCnt = 0;
    int32_t g_nDebugMode = 0x100;
    // Diagnostic output: the detection's drawing (bit 0x2) and the time of the last frame
    // dump (bit 0x200).
    CameraFrame g_pDiagnosticImage;
    uint32_t g_dwCaptureOutputTime = 0;

    // Reflection.
    uint32_t g_dwReflection_keepStart = 0;
    bool g_bReflectionKeeping = false;  // an attempt is under way (a tick may be 0)

    // Frame step (white-level tracking).
    int32_t g_nErrAGCCnt = 0;
    uint32_t g_nErrAGCStartTime = 0;
    int32_t g_nOkAGCCnt = 0;
    bool g_bResetAGC_OkLEVEL = false;
    int32_t g_nOldAGCNo = -1;

    // Detection parameters.
    uint32_t g_dwSTILL_CHECK_TIME = 500;
    int32_t g_nSIMILAR_CHECK_AREA_Y_NUM = 4;
    int32_t g_nNotScanSamePage = 85;
    int32_t g_nMoveRedPercent = 60;
    int32_t g_nMoveBluePercent = 75;
    int32_t g_nMoveGreenPercent = 90;

    // Area table (ends exclusive); area 0's start x 0: not built.
    static constexpr int kAreas = 116;
    std::array<int32_t, kAreas> g_nSXX{}, g_nSYY{}, g_nEXX{}, g_nEYY{};
    std::array<int32_t, 4> g_LampRectL{}, g_LampRectR{};
    std::array<std::array<int32_t, 4>, 30> g_MatSideRectL{}, g_MatSideRectR{};
    std::array<std::array<int32_t, 4>, 7> g_MatSideRectUpL{}, g_MatSideRectUpR{};

    // Per-frame records.
    static constexpr int kFrames = 300;
    std::vector<std::array<uint8_t, kAreas>> g_byLevelArea = std::vector<std::array<uint8_t, kAreas>>(kFrames);
    std::vector<std::array<uint8_t, kAreas>> g_byDiffArea = std::vector<std::array<uint8_t, kAreas>>(kFrames);
    std::array<uint8_t, kFrames> g_byDiff{};
    int32_t g_nowFlameNo = 0;

    // Detection state.
    std::array<int32_t, 2> g_PageMoveStatus{};
    uint8_t g_PageMoveRecNo = 0;
    int32_t g_nMoveALLCount = 0;
    int32_t g_moveFlameCnt = 0;
    uint32_t g_dwStillStartTime = 0;
    bool g_bStillRunning = false;  // a still phase runs (a tick may be 0)
    bool g_bAreasBuilt = false;
    bool g_bDoCompereStillImage = false, g_bDoFirstCompereStillImage = false;
    int32_t g_nDetectPageMove = 0;
    uint32_t g_dwDetectPageMoveTime = 0;
    uint32_t g_dwBeforeDiff = 0, g_dwBeforeReturnDiff = 0;
    uint32_t g_dwChangeTime = 0;
    int32_t g_debugFlameCnt = 0;
    uint32_t dwCaptureTime = 0;
    bool dwCaptureTimeSet = false;
    int32_t s_nSubStill = 10;
    bool s_bMatFind = false;
    std::array<uint8_t, 511> g_Near_TBL{};
    int32_t s_nVal = -1;

    // Still-frame checks.
    int32_t g_MatPercentValue = 100;
    int32_t g_nMapImageNo = -1;
    int32_t g_nStartStillImageNo = -1;
    bool g_bMatStillImage = false;
    bool g_bSmallBOOK = false;
    int32_t g_nDetectStillImageNo = -1;
    int32_t g_nDebugDetectStillImageNo = -1;
    std::array<uint8_t, 30> g_byStartStillMatL{}, g_byStartStillMatR{};
    int32_t g_nStartStillMatL = -1, g_nStartStillMatR = -1;
    std::array<uint8_t, 7> g_byStartStillMatUpL{}, g_byStartStillMatUpR{};
    int32_t g_nStartStillMatUpL = -1, g_nStartStillMatUpR = -1;
};

// The exposure and gain tables of the camera sensor.
extern const std::array<uint16_t, 30> g_TimeTbl;
extern const std::array<uint8_t, 60> g_GainTbl;

// Appends text to the detection log ("similar_LOG.txt" in the user's Logs folder) when the
// context's log bit 0x20 is set.
void OutputSimilarLog(const CameraContext& c, const std::string& text);
// With the context's bit 0x200, writes the frame under the Logs folder, named by the frame
// counter, number (the current frame number when negative) and index (named when above 0).
void OutputCaptureImage(CameraContext& c, const uint8_t* frame, int number, int index);
// "%ld.%02ld": seconds and hundredths of an elapsed time in ms.
std::string SecondsAndHundredths(uint32_t ms);

} // namespace qv::overhead
