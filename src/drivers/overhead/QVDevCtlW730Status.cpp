// The HW400's hardware status with the camera work a read does between scans, REQUEST
// SENSE and the sense table. Scan requests are remembered for 3 s on the injectable clock
// so that a reader that missed the button's short pulse still sees it.
#include <cstring>

#include "devicectl/scanjob/QVScanJobServices.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/overhead/QVDevCtlW730.h"

namespace qv {

using namespace cmdblock;
using namespace overhead;

// Reads and decodes the status, then settles the scan request. A fresh or remembered request
// returns early, so the camera work runs only on reads without one.
QVResult QVDevCtlW730::GetHardwareStatus(W730_HARDWARE_STATUS* status)
{
    uint8_t reply[kW730StatusSize];
    Transaction t;
    t.function = "QVDevCtlW730::GetHardwareStatus";
    t.logName = "Get Hardware Status";
    t.cdb.bytes = {0xC2, 0, 0, 0, 0, 0, 0, 0, uint8_t(kW730StatusSize), 0};
    t.cdb.length = 10;
    t.dataIn = reply;
    t.dataInLength = sizeof reply;
    t.replyUsed = kW730StatusBytesUsed;
    t.inFailText = "Receive data (in) failed";
    t.logEntries = m_bScanning;
    const QVResult r = Run(t, [&](std::span<const uint8_t> got) { DecodeW730HardwareStatus(got, status); });
    if (r != 0)
        return r;

    const auto now = platform::Now();
    if (status->bScanRequest) {
        m_bScanRequestKept = true;
        m_tpScanRequestTime = now;
        return 0;
    }
    if (m_bScanRequestKept) {
        // The time runs from the last real request, and repeating it does not extend it. A request
        // seen at 0 ms is still reported at 3000 ms and forgotten at 3001 ms.
        if (platform::ElapsedMs(m_tpScanRequestTime, now) <= 3000) {
            status->bScanRequest = true;
            return 0;
        }
        m_bScanRequestKept = false;
    }
    StatusCameraWork(status);
    return 0;
}

// Does at most a few camera steps for each status read and returns as soon as one fails or the
// camera is busy, leaving the rest for the next read. A page turn found at the end is put into the
// status as a scan request, and GetHardwareStatus does not remember that one.
void QVDevCtlW730::StatusCameraWork(W730_HARDWARE_STATUS* status)
{
    if (status->bIRLEDOff)
        m_nIRLEDState = 0;
    else if (m_nIRLEDState != 1)
        DoSendChangeIRLED(true);
    const int32_t want = status->bIRLEDOff ? 0 : 1;
    bool mismatch = m_nCameraIRState != want;

    // These defaults hold when the lock is not gained in 100 ms: no page movement and no special
    // state.
    uint32_t type = 0, update = 1;
    if (auto lock = overhead::LockCameraMap(*m_pKavikCameraMapMemoryLock, std::chrono::milliseconds(100)); lock.owns_lock()) {
        MOVE_GETSTATUS& get = m_CameraMap.info.stMoveGetStatus.get;
        type = get.dwDetectPageMoveType;
        update = get.dwRealTimeUpdate;
        // Clearing the type makes one movement count once. The update value is reduced to 0 or 1,
        // so a special code is also seen by a single read.
        get.dwDetectPageMoveType = 0;
        get.dwRealTimeUpdate = update != 0 ? 1 : 0;
    }
    if (update == kCameraDetectionNotRunning)
        mismatch = true;
    else if (update >= kCameraAGCNotFinished && update <= kCameraNotUsable)
        return;

    if (const uint16_t request = m_CameraMap.info.wSendReqAGC.load(); request != 0) {
        const uint32_t mask = request == 3 ? CMD_CAMERA_POSCHK_AGC : request == 2 ? CMD_CAMERA_POS_AGC : CMD_CAMERA_AGC;
        // The request is cleared after the command succeeded, so a failed one is tried again on
        // the next read.
        if (Camera_SendKavikCameraCmd(mask, false) == 0)
            if (auto lock = overhead::LockCameraMap(*m_pKavikCameraMapMemoryLock, std::chrono::milliseconds(100)); lock.owns_lock())
                m_CameraMap.info.wSendReqAGC.store(0);
        return;
    }
    // When the LED state differs or detection is not running, the camera is asked for its state
    // first. If it is still at work, nothing is changed.
    if (mismatch) {
        if (Camera_SendKavikCameraCmd(CMD_CAMERA_GET_AGC_STATUS, true) != 0 ||
            m_CameraMap.info.wDoingPosOrAGC.load() != 0)
            return;
    }
    if (m_nCameraIRState != want &&
        Camera_SendKavikCameraCmd(want ? CMD_CAMERA_IRLED_ON : CMD_CAMERA_IRLED_OFF, false) != 0)
        return;
    // Detection is started again only after the LED has the wanted state.
    if (update == kCameraDetectionNotRunning) {
        Camera_SendKavikCameraCmd(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN, false);
        return;
    }
    QVScanJobServices* job = GetScanJobServices();
    const bool pageTurns = m_bCheckTurnedPage_Kavik || (job && job->checkTurnedPage());
    if (pageTurns && (type == 1 || type == 2)) {
        status->bScanRequest = true;
        status->bPageTurn = true;
    }
}

// The sense is written by the decoding callback, so callers should use it only when the result is
// 0.
QVResult QVDevCtlW730::RequestSense(W730_SENSE* sense)
{
    uint8_t reply[kW730SenseSize];
    Transaction t;
    t.function = "QVDevCtlW730::RequestSense";
    t.logName = "Request Sense";
    t.cdb = RequestSenseCdb();
    t.dataIn = reply;
    t.dataInLength = sizeof reply;
    t.replyUsed = kW730SenseBytesUsed;
    t.inFailText = "Receving data (in) failed";
    return Run(t, [&](std::span<const uint8_t> got) { DecodeW730Sense(got, sense); });
}

// Turns the scanner's sense into a driver code through the sense table. If the sense itself cannot
// be read, that failure is returned instead.
QVResult QVDevCtlW730::GetProperError()
{
    static constexpr const char* fn = "QVDevCtlW730::GetProperError";
    W730_SENSE sense;
    if (const QVResult r = RequestSense(&sense); r != 0) {
        LogFailure(fn, r, "The RequestSense() function returns an error");
        return r;
    }
    const W730SenseRow& row = W730SenseLookup(sense.ucSenseKey, sense.ucASC, sense.ucASCQ);
    LogFailure(fn, row.code, row.text);
    return row.code;
}

} // namespace qv
