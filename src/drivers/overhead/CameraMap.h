// The camera map: the one record the overhead scanner's device side and its camera thread
// share. The device side posts a command bit and waits for the answer bit; the thread
// answers, keeps the AGC state and publishes the page-movement status. The request and
// answer words, the answer codes and the fields either side polls without a lock are atomics
// so that a post and an answer of different bits at the same moment both take effect.
#pragma once

#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>

#include "drivers/overhead/W730ShadingRecords.h"

// Parameters of the lamp reflection check; a negative value selects the built-in default.
struct REFLECTION_CHECK_INFO {
    int16_t sWhiteAreaSX = 0; // area whose mean difference is the reference level
    int16_t sWhiteAreaSY = 0;
    int16_t sWhiteAreaEX = 0;
    int16_t sWhiteAreaEY = 0;
    int16_t sJudgeAreaSX = 0; // area whose bright pixels are counted
    int16_t sJudgeAreaSY = 0;
    int16_t sJudgeAreaEX = 0;
    int16_t sJudgeAreaEY = 0;
    int16_t sJudgeTh = 0; // level added to the reference
    int16_t sJudgeCountLower = 0;
    int32_t nJudgeCountUpper = 0;
};
static_assert(sizeof(REFLECTION_CHECK_INFO) == 24);
static_assert(offsetof(REFLECTION_CHECK_INFO, nJudgeCountUpper) == 20);

// Parameters of page-movement detection; out of range selects the thread's default.
struct MOVE_RUN_INFO {
    int16_t sDetectStillTime;     // ms, 1..29999, else 500
    int16_t sCeck_PageArea_Y_Num; // 1..6, else 4
    int16_t sNotScanSamePage;     // 0..100, else 75
    int16_t sMoveRedPercent;      // 0..100, else 60
    int16_t sMoveBluePercent;     // 0..100, else 75
    int16_t sMoveGreenPercent;    // 0..100, else 90
};
static_assert(sizeof(MOVE_RUN_INFO) == 12);
static_assert(std::is_trivial_v<MOVE_RUN_INFO>);

// The page-movement result, rewritten by the thread every pass under the map memory lock.
struct MOVE_GETSTATUS {
    uint32_t dwDetectPageMoveType; // 0 none, 1 and 2 the turn directions, 0xFFFFFFFF failed
    uint32_t dwDetectPageMoveTime; // tick of the detection, 0 when none
    uint32_t dwStillTime;          // ms since the view became still, 0 when not still
    uint32_t dwRealTimeUpdate;     // 1 fresh and usable, else the camera's error code
};
static_assert(sizeof(MOVE_GETSTATUS) == 16);
static_assert(std::is_trivial_v<MOVE_GETSTATUS>);

struct CAMERAMAP_INFO {
    int32_t nSize = 0; // stays 0
    // A sender sets one bit; the thread clears it when it answers.
    std::atomic<uint32_t> dwCmdReq{0};
    // The thread sets the bit it answered; the sender clears it when it takes the answer.
    std::atomic<uint32_t> dwCmdRes{0};
    // Answer code per bit number; element 32 when no bit was given.
    std::atomic<int32_t> nErr[33] = {};
    // Low 32 bits of the millisecond tick of the last post; 0 after a failed post.
    std::atomic<uint32_t> dwCmdTickCount{0};
    // 0 none; 1 wants CMD_CAMERA_AGC, 2 CMD_CAMERA_POS_AGC, 3 CMD_CAMERA_POSCHK_AGC.
    std::atomic<uint16_t> wSendReqAGC{0};
    uint16_t wRunMinidriver = 0; // stays 0
    uint32_t dwReserve[8] = {};
    REFLECTION_CHECK_INFO stReflection;
    // ms of a timed capture pause; 0 with every other command.
    uint32_t dwCameraPauseTime = 0;
    union MoveRun {
        uint32_t dwReserve[30] = {};
        MOVE_RUN_INFO set;
    } stMoveRun;
    union MoveGetStatus {
        uint32_t dwReserve[20] = {};
        MOVE_GETSTATUS get;
    } stMoveGetStatus;
    union AGCParam {
        AGCParam() : dwReserve{} {}
        uint32_t dwReserve[20];
        CAMERA_AGC_INFO param;
    } stAGC;
    uint16_t wReqImgType = 0; // stays 0
    std::atomic<uint16_t> wDoingPosOrAGC{0}; // 2 while the camera AGC runs
    // 0x8000 | AGC step when the AGC has not failed, the white position is known and the
    // IR LED is on; 0xFFFF otherwise.
    std::atomic<uint16_t> wAGCStatus{0};
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint16_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == 4 && sizeof(std::atomic<uint16_t>) == 2);
static_assert(std::is_standard_layout_v<CAMERAMAP_INFO>);
static_assert(sizeof(CAMERAMAP_INFO::MoveRun) == 120);
static_assert(sizeof(CAMERAMAP_INFO::MoveGetStatus) == 80);
static_assert(sizeof(CAMERAMAP_INFO::AGCParam) == 80);
static_assert(offsetof(CAMERAMAP_INFO, nErr) == 12);
static_assert(offsetof(CAMERAMAP_INFO, dwCmdTickCount) == 144);
static_assert(offsetof(CAMERAMAP_INFO, wSendReqAGC) == 148);
static_assert(offsetof(CAMERAMAP_INFO, stReflection) == 184);
static_assert(offsetof(CAMERAMAP_INFO, dwCameraPauseTime) == 208);
static_assert(offsetof(CAMERAMAP_INFO, stMoveRun) == 212);
static_assert(offsetof(CAMERAMAP_INFO, stMoveGetStatus) == 332);
static_assert(offsetof(CAMERAMAP_INFO, stAGC) == 412);
static_assert(offsetof(CAMERAMAP_INFO, wAGCStatus) == 496);
static_assert(sizeof(CAMERAMAP_INFO) == 500);

// The map held by the device object; a struct rather than a one-member union because its
// atomics have constructors. A default-constructed map is all zeros.
struct _CAMERAMAP {
    CAMERAMAP_INFO info;
};

namespace qv::overhead {

// Camera command bits (request in dwCmdReq, answer in dwCmdRes and nErr[bit number]).
inline constexpr uint32_t CMD_CAMERA_CAPTURE_START = 0x00000002;
inline constexpr uint32_t CMD_CAMERA_CAPTURE_PAUSE = 0x00000004;
inline constexpr uint32_t CMD_CAMERA_AGC = 0x00000008;
inline constexpr uint32_t CMD_CAMERA_REFLECTION_KEEPIMG = 0x00000010;
inline constexpr uint32_t CMD_CAMERA_CHECK_REFLECTION = 0x00000020;
inline constexpr uint32_t CMD_CAMERA_POS_AGC = 0x00000080;
inline constexpr uint32_t CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN = 0x00000100;
inline constexpr uint32_t CMD_CAMERA_CHECK_MOVE_SCAN_AREA_PAUSE = 0x00000200;
inline constexpr uint32_t CMD_CAMERA_CHECK_MOVE_SCAN_AREA_GETSTATUS = 0x00000400;
inline constexpr uint32_t CMD_CAMERA_CHECK_MOVE_SCAN_AREA_CLEAR = 0x00000800;
inline constexpr uint32_t CMD_CAMERA_CAPTURE_PAUSE_TIMER = 0x00001000;
inline constexpr uint32_t CMD_CAMERA_REOPENED = 0x00002000;
inline constexpr uint32_t CMD_CAMERA_SET_POS_AGC_VALUE = 0x00010000;
inline constexpr uint32_t CMD_CAMERA_POSCHK_AGC = 0x00040000;
inline constexpr uint32_t CMD_CAMERA_GET_AGC_STATUS = 0x00080000;
inline constexpr uint32_t CMD_CAMERA_IRLED_ON = 0x02000000;
inline constexpr uint32_t CMD_CAMERA_IRLED_OFF = 0x04000000;
// Every bit that is no camera command.
inline constexpr uint32_t kCameraNoCommandMask = 0xF9F2C041;

// Answer codes.
inline constexpr int32_t kCameraAnswerOK = 0;
inline constexpr uint32_t kCameraReflectionFound = 0xD00400B0;
inline constexpr uint32_t kCameraAGCFailedOrIRLedOff = 0xD00400B1;
inline constexpr uint32_t kCameraDetectionNotRunning = 0xD00400B2;
inline constexpr uint32_t kCameraAGCNotFinished = 0xD00400B3;
inline constexpr uint32_t kCameraNoAnswer = 0xD00400B4;
inline constexpr uint32_t kCameraNotInOrder = 0xD00400B5;
inline constexpr uint32_t kCameraNotUsable = 0xD00400B6;
inline constexpr uint32_t kCameraUnknownCommand = 0xD00400C2;
inline constexpr uint32_t kCameraAGCFailed = 0xF0000001;

// nErr index of a mask: the number of its lowest bit, 32 when no bit is set.
inline int CameraBitNumber(uint32_t mask) {
    return mask == 0 ? 32 : std::countr_zero(mask);
}

// Answers the lowest bit of mask with code: the code first, then the request cleared and
// the answer bit set, so that a sender that sees the answer bit also sees the code.
inline void AnswerCameraCommand(CAMERAMAP_INFO& map, uint32_t mask, uint32_t code) {
    const uint32_t bit = mask & (~mask + 1);
    map.nErr[CameraBitNumber(bit)].store(static_cast<int32_t>(code), std::memory_order_relaxed);
    if (bit == 0) {
        return;
    }
    map.dwCmdReq.fetch_and(~bit, std::memory_order_acq_rel);
    map.dwCmdRes.fetch_or(bit, std::memory_order_release);
}

// The map's lock, waited for at most `wait`. Taken by polling try_lock: the standard timed
// lock waits through a clock call that ThreadSanitizer does not intercept, so it would see
// every such lock as an unlock of an unlocked mutex and none of the order it gives.
inline std::unique_lock<std::timed_mutex> LockCameraMap(std::timed_mutex& lock, std::chrono::milliseconds wait)
{
    std::unique_lock held(lock, std::try_to_lock);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!held.owns_lock() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held.try_lock();
    }
    return held;
}

} // namespace qv::overhead
