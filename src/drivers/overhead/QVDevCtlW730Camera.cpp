// The HW400's camera side: the locked wrappers over the camera object, the sender and
// waiter of camera commands over the camera map, the IR LED switch with its retry while
// the scanner is not ready, the lamp-reflection test and the camera reopen step.
#include <cstring>

#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/overhead/QVDevCtlW730.h"

namespace qv {

using namespace cmdblock;
using namespace overhead;

namespace {

// Bounds two loops: the wait for one answer, and the repeats of the keep-image command in
// doReflectionTest. That second loop looks at the clock only between commands, so a last command
// begun just under the limit can add its own 30 s wait.
constexpr int64_t kAnswerWaitMs = 30000;
constexpr auto kAnswerPoll = std::chrono::milliseconds(5);

} // namespace

// The lock covers the null test as well as the call, so a thread that swaps the camera under the
// same lock can't come between them. The wrappers below follow the same pattern.
bool QVDevCtlW730::Camera_CheckStatusOK()
{
    std::lock_guard lock(*m_pCameraDevCtlLock);
    return m_pCamera && m_pCamera->checkStatusOK();
}

// Without a camera this returns false and leaves *value as it was.
bool QVDevCtlW730::Camera_GetAddress(int32_t reg, int32_t* value)
{
    std::lock_guard lock(*m_pCameraDevCtlLock);
    return m_pCamera && m_pCamera->getAddr(reg, value);
}

bool QVDevCtlW730::Camera_SetAddress(int32_t reg, int32_t value)
{
    std::lock_guard lock(*m_pCameraDevCtlLock);
    return m_pCamera && m_pCamera->setAddr(reg, value);
}

bool QVDevCtlW730::Camera_GetCaptureImage(uint8_t* frame)
{
    std::lock_guard lock(*m_pCameraDevCtlLock);
    return m_pCamera && m_pCamera->getCaptureImage(frame);
}

void QVDevCtlW730::Camera_CapturePause()
{
    std::lock_guard lock(*m_pCameraDevCtlLock);
    if (m_pCamera)
        m_pCamera->cameraCapturePause();
}

void QVDevCtlW730::Camera_CaptureStart()
{
    std::lock_guard lock(*m_pCameraDevCtlLock);
    if (m_pCamera)
        m_pCamera->cameraCaptureStart();
}

// Answers on the driver's own map, the one Camera_SendKavikCameraCmd posts to.
void QVDevCtlW730::Camera_SetMinidriverMapReturnParam(uint32_t mask, uint32_t code)
{
    AnswerCameraCommand(m_CameraMap.info, mask, code);
}

// Posts one command bit in dwCmdReq and, with wait set, returns the code the camera answers.
// Without wait, 0 means only that the command was posted. The mask must hold a single bit, since
// the switch and the error slot both go by the whole value.
uint32_t QVDevCtlW730::Camera_SendKavikCameraCmd(uint32_t mask, bool wait)
{
    // Held through the wait too, so commands go out one at a time and a second sender can block
    // for as long as the first one waits.
    std::lock_guard sendLock(*m_pKavikCameraCMDSendLock);
    CAMERAMAP_INFO& map = m_CameraMap.info;
    if (!Camera_CheckStatusOK() || !m_bCameraThreadRun)
        return kCameraNotUsable;
    const bool irBits = (mask & (CMD_CAMERA_IRLED_ON | CMD_CAMERA_IRLED_OFF)) != 0;
    // -1000 stands for an unknown LED state. It becomes 0 or 1 only once an answer is collected,
    // so a fresh post without wait leaves it at -1000.
    if (irBits)
        m_nCameraIRState = -1000;

    QVResult r = 0;
    bool posted = false;
    if ((map.dwCmdReq.load() & mask) != 0 || (map.dwCmdRes.load() & mask) != 0) {
        // An earlier post of the same bit is collected first; its answer stands for an IR notice.
        r = Camera_WaitResponseKavikCameraCmd(mask, &m_CameraMap);
        // A failed collection drops the pending bits of all commands, not just this one. The
        // non-zero r then skips the post below, and the caller gets the earlier command's error.
        if (r != 0) {
            map.dwCmdReq.store(0);
            map.dwCmdRes.store(0);
        } else if (irBits) {
            m_nCameraIRState = (mask & CMD_CAMERA_IRLED_OFF) ? 0 : 1;
            if (!wait)
                return 0;
        }
    }
    if (r == 0) {
        // The bit is down while the parameters are filled in, so the camera side is not asked to
        // act on a half-written block.
        map.dwCmdReq.fetch_and(~mask);
        map.dwCmdRes.fetch_and(~mask);
        map.dwCameraPauseTime = 0;
        switch (mask) {
        case CMD_CAMERA_CHECK_REFLECTION: {
            REFLECTION_CHECK_INFO& p = map.stReflection;
            // These fields stay in the map between commands, so each is set to -1 here to keep an
            // earlier check's values out of this one.
            p.sWhiteAreaSX = p.sWhiteAreaSY = p.sWhiteAreaEX = p.sWhiteAreaEY = -1;
            p.sJudgeAreaSX = p.sJudgeAreaSY = p.sJudgeAreaEX = p.sJudgeAreaEY = -1;
            p.sJudgeTh = p.sJudgeCountLower = -1;
            p.nJudgeCountUpper = -1;
            break;
        }
        case CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN: {
            map.stMoveRun = {};
            MOVE_RUN_INFO& s = map.stMoveRun.set;
            s.sDetectStillTime = s.sCeck_PageArea_Y_Num = s.sNotScanSamePage = -1;
            s.sMoveRedPercent = s.sMoveBluePercent = s.sMoveGreenPercent = -1;
            break;
        }
        case CMD_CAMERA_CHECK_MOVE_SCAN_AREA_GETSTATUS: {
            // Taken while the send lock is already held; code that needs both must take them in
            // this order.
            std::lock_guard lock(*m_pKavikCameraMapMemoryLock);
            map.stMoveGetStatus = {};
            break;
        }
        // 7700 with SENMEI_HOSEI set, 4700 without; for the other commands the value stays at the
        // 0 stored above.
        case CMD_CAMERA_CAPTURE_PAUSE_TIMER: map.dwCameraPauseTime = m_stProp.SENMEI_HOSEI ? 7700 : 4700; break;
        case CMD_CAMERA_SET_POS_AGC_VALUE:
        case CMD_CAMERA_POSCHK_AGC: {
            // Both 0 and 0xFFFFFFFF count as no stored result, and the block then goes out as all
            // 0xFF bytes.
            const uint32_t result = m_stClbCameraAGC.param.dwPosAGCResult;
            if (result != 0 && result != 0xFFFFFFFF)
                std::memcpy(map.stAGC.dwReserve, m_stClbCameraAGC.dwReserve, sizeof map.stAGC.dwReserve);
            else
                std::memset(map.stAGC.dwReserve, 0xFF, sizeof map.stAGC.dwReserve);
            break;
        }
        case CMD_CAMERA_GET_AGC_STATUS: map.wDoingPosOrAGC.store(0); break;
        default: break;
        }
        map.dwCmdTickCount.store(uint32_t(platform::ElapsedMs(platform::Clock::TimePoint{}, platform::Now())));
        // Cleared before the post, otherwise the waiter could take an older command's code for
        // this one's answer.
        map.nErr[CameraBitNumber(mask)].store(0);
        map.dwCmdRes.fetch_and(~mask);
        // Must come last: the release order makes the parameters written above visible to a thread
        // that sees the bit through an acquire load.
        map.dwCmdReq.fetch_or(mask, std::memory_order_release);
        posted = true;
        r = wait ? Camera_WaitResponseKavikCameraCmd(mask, &m_CameraMap) : 0;
    }
    if (r != 0) {
        // A failed command is withdrawn completely, so the next send of the same mask does not
        // find it pending.
        map.dwCmdRes.fetch_and(~mask);
        map.dwCmdReq.fetch_and(~mask);
        map.dwCmdTickCount.store(0);
    } else if (posted && wait && (mask == CMD_CAMERA_IRLED_ON || mask == CMD_CAMERA_IRLED_OFF)) {
        m_nCameraIRState = mask == CMD_CAMERA_IRLED_ON ? 1 : 0;
    }
    return r;
}

// Queues the LED notice and the page-turn run on the worker and returns at once. The job holds
// this, so the object must outlive it; Camera_WaitPageTurnStart waits for that.
void QVDevCtlW730::Camera_StartPageTurnInBackground(std::function<void(uint32_t)> done)
{
    if (!m_cameraWorker)
        m_cameraWorker = std::make_unique<SerialWorker>(nullptr);
    m_cameraWorker->Run([this, done = std::move(done)] {
        // Only posted, and its result is dropped; done receives the code of the awaited run
        // command alone.
        Camera_SendKavikCameraCmd(CMD_CAMERA_IRLED_ON, false);
        const uint32_t r = Camera_SendKavikCameraCmd(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN, true);
        if (done)
            done(r);
    });
}

void QVDevCtlW730::Camera_WaitPageTurnStart()
{
    if (m_cameraWorker)
        m_cameraWorker->Wait();
}

// Polls the response bit every 5 ms until an answer, the time limit, the end of the camera thread
// or the end of the job. A camera that has delivered nothing gives kCameraNotUsable at once,
// except for the reopen notice.
QVResult QVDevCtlW730::Camera_WaitResponseKavikCameraCmd(uint32_t mask, _CAMERAMAP* camMap)
{
    CAMERAMAP_INFO& map = camMap->info;
    QVResult r = kCameraNotUsable;
    bool delivered = false;
    {
        // Released before the polling starts, so the camera wrappers stay usable during a long
        // wait.
        std::lock_guard lock(*m_pCameraDevCtlLock);
        delivered = m_pCamera && m_pCamera->captureHaved();
    }
    if (delivered || mask == CMD_CAMERA_REOPENED) {
        // A mask of 0 names no bit to wait for, so the code is read straight from slot 32.
        if (mask == 0) {
            r = QVResult(map.nErr[32].load());
        } else {
            const auto start = platform::Now();
            // Nobody signals this condition and its predicate is false, so each WaitFor is simply
            // a pause on the platform clock.
            std::mutex m;
            std::condition_variable never;
            std::unique_lock lock(m);
            for (;;) {
                // Tested before the time limit, so an answer that arrives during the last pause
                // still counts. The acquire load keeps the read of nErr behind the bit.
                if ((map.dwCmdRes.load(std::memory_order_acquire) & mask) != 0) {
                    r = QVResult(map.nErr[CameraBitNumber(mask)].load());
                    break;
                }
                if (platform::ElapsedMs(start, platform::Now()) > kAnswerWaitMs) {
                    r = kCameraNoAnswer;
                    break;
                }
                if (!m_bCameraThreadRun) {
                    r = kCameraNotUsable;
                    break;
                }
                // The camera answers at its next pass, up to a second away: the job's end
                // (the application quits) does not wait for it.
                if (EndingJob()) {
                    r = kCameraNoAnswer;
                    break;
                }
                platform::GetClock().WaitFor(lock, never, kAnswerPoll, [] { return false; });
            }
        }
    }
    // Both bits go down on every path, including a refusal or a timeout.
    map.dwCmdRes.fetch_and(~mask);
    map.dwCmdReq.fetch_and(~mask);
    return r;
}

// Tries again every 5 ms for up to 5 s while the scanner is not ready. The state stays at -1000
// unless the scanner accepts the change.
QVResult QVDevCtlW730::DoSendChangeIRLED(bool on)
{
    m_nIRLEDState = -1000;
    const auto start = platform::Now();
    QVResult r;
    for (;;) {
        r = SetChangeIRLED(on);
        if (r == 0)
            break;
        // The retry goes by the translated code, and that code is also what the caller gets.
        r = DoCheckReturnError(r);
        if (r != kQVErrNotReady || platform::ElapsedMs(start, platform::Now()) > 5000)
            break;
        platform::SleepMs(5);
    }
    if (r == 0)
        m_nIRLEDState = on ? 1 : 0;
    return r;
}

// Keeps an image, switches the LED off, runs the reflection check, then restores the LED and
// clears the scan area. A non-zero result is one of three codes: reflection found, no answer or
// camera not usable.
QVResult QVDevCtlW730::doReflectionTest(bool retry)
{
    const auto start = platform::Now();
    QVResult r;
    for (;;) {
        r = Camera_SendKavikCameraCmd(CMD_CAMERA_REFLECTION_KEEPIMG, true);
        if (r == 0 || platform::ElapsedMs(start, platform::Now()) > kAnswerWaitMs)
            break;
        if (r == kCameraReflectionFound || r == kCameraAGCFailedOrIRLedOff || r == kCameraNoAnswer)
            break;
        if (r == kCameraAGCNotFinished) {
            // No pause is needed here, since each turn already waits for the camera's answer.
            if (retry)
                continue;
            break;
        }
        r = kCameraNotUsable;
        break;
    }
    if (r == 0) {
        r = DoSendChangeIRLED(false);
        if (r == 0) {
            r = Camera_SendKavikCameraCmd(CMD_CAMERA_CHECK_REFLECTION, true);
            if (r != 0 && r != kCameraReflectionFound && r != kCameraAGCFailedOrIRLedOff &&
                r != kCameraAGCNotFinished && r != kCameraNoAnswer)
                r = kCameraNotUsable;
        }
    }
    // These two run on every path, even when the first command failed, and their results are
    // dropped so that r keeps the test's own outcome.
    DoSendChangeIRLED(true);
    Camera_SendKavikCameraCmd(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_CLEAR, true);
    // An unfinished or failed AGC ends as 0, so 0 does not prove that the check ran.
    if (r == kCameraReflectionFound || r == kCameraNoAnswer || r == kCameraNotUsable)
        return r;
    return 0;
}

void QVDevCtlW730::Camera_Update()
{
    {
        // The scope ends before the send below. The sender takes its send lock first and this one
        // second, so calling it with this lock held would reverse the order and could deadlock.
        std::lock_guard lock(*m_pCameraDevCtlLock);
        if (!m_pCamera || m_pCamera->checkStatusOK())
            return;
        if (m_pCamera->cameraOpen() != 0)
            return;
    }
    Camera_SendKavikCameraCmd(CMD_CAMERA_REOPENED, false);
}

// Looks up to 31 times with 50 ms between, about 1.5 s in all. A null camMap means the driver's
// own map.
QVResult QVDevCtlW730::Camera_ChkKavikCameraAGCStatus(_CAMERAMAP* camMap)
{
    CAMERAMAP_INFO& map = (camMap ? camMap : &m_CameraMap)->info;
    for (int i = 0; i < 31; ++i) {
        if (i > 0)
            platform::SleepMs(50);
        const uint16_t doing = map.wDoingPosOrAGC.load();
        const uint16_t status = map.wAGCStatus.load();
        if (doing == 0 && status == 0xFFFF)
            return kCameraAGCFailedOrIRLedOff;
        // With nothing in progress, a clear top bit or exactly 0x8064 is success: 0x0064 and
        // 0x8064 return 0, while 0x8032 is polled again.
        if (doing == 0 && (status == 0x8064 || (status & 0x8000) == 0))
            return 0;
    }
    return kCameraAGCNotFinished;
}

} // namespace qv
