// What the HW400 offers its book-scan loop: the start of the loop's thread, the status a
// wait reads, the arming texts and the camera's first frame.
#include "core/services/MonitorBridge.h"
#include "core/services/ScanControllerServices.h"
#include "core/services/ShellGlobals.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/overhead/QVDevCtlW730.h"

namespace qv {

using namespace cmdblock;

// The thread works on this, so the object must stay alive until it has ended.
QVResult QVDevCtlW730::CreateMainScanThread()
{
    const QVResult r = m_ScanJobThread.Start(&QVDevCtl::ScanPapers_W730, this);
    if (r != 0)
        LogFailure("QVDevCtlW730::CreateMainScanThread", r, "Create thread");
    return r;
}

// Merges the scanner's buttons with a button request made in software, then tells the controller
// or the monitor. *pressed becomes true only for a scan request.
QVResult QVDevCtlW730::DoButtonDectect(bool* pressed)
{
    static constexpr const char* fn = "QVDevCtlW730::DoButtonDectect";
    *pressed = false;
    W730_HARDWARE_STATUS s;
    const QVResult r = GetHardwareStatus(&s);
    if (r != 0) {
        LogFailure(fn, r, "Getting hardware information failed");
        m_bScanRequestKept = false;
        return r;
    }
    // The exchange takes the request so that it acts once. It comes after the status read, so a
    // failed read leaves the request for the next call.
    switch (g_iScanButtonMode.exchange(0)) {
    case 1: s.bScanRequest = true; break;
    case 2: s.bStopButton = true; break;
    case 3: s.bScanRequest = s.bLongPress = true; break;
    default: break;
    }
    QVScanControllerServices* ctl = g_pScanControllerServices;
    // Stop wins over a scan request in the same status, but only while the continue-scan window is
    // open; otherwise the scan request is still handled.
    if (s.bStopButton && ctl && ctl->continueScanWndOpenning() == 1) {
        SendNotificationQueueToMonitor(FourCC("ssbc"));
        m_bScanRequestKept = false;
        m_bButtonPressed = false;
        return 0;
    }
    if (s.bScanRequest) {
        m_bButtonPressed = s.bLongPress;
        if (ctl)
            s.bPageTurn ? ctl->scanClickFromPageMekuri(this) : ctl->scanClick(this);
        *pressed = true;
    } else if (s.bSleep && m_bBatchMode) {
        UserInfo info;
        info["Auto_Sleep_Device_Type"] = int(m_ucHardWareType);
        SendNotificationQueueToMonitorToUSerInfo(FourCC("deas"), 0, &info);
    }
    m_bScanRequestKept = false;
    return 0;
}

// Only reads: no notification is sent and a software request stays queued. *status is left
// untouched on failure, while the kept scan request is dropped either way.
QVResult QVDevCtlW730::ReadBookStatus(QVBookScanStatus* status)
{
    W730_HARDWARE_STATUS s;
    const QVResult r = GetHardwareStatus(&s);
    m_bScanRequestKept = false;
    if (r != 0)
        return r;
    *status = {s.bScanRequest, s.bStopButton, s.bLongPress, s.bFingerCaught};
    return 0;
}

QVResult QVDevCtlW730::SetScanMode(bool timerScan, uint8_t mode)
{
    return timerScan ? SetTimerScan(mode) : SetScan(mode);
}

// The same test decides in Camera_WaitResponseKavikCameraCmd whether an answer can be expected.
bool QVDevCtlW730::CameraDelivered()
{
    std::lock_guard lock(*m_pCameraDevCtlLock);
    return m_pCamera && m_pCamera->captureHaved();
}

} // namespace qv
