// What the HW400 offers its book-scan loop: the start of the loop's thread, the status a
// wait reads, the arming texts and the camera's first frame.
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/overhead/QVDevCtlW730.h"

namespace qv {

using namespace cmdblock;

QVResult QVDevCtlW730::CreateMainScanThread()
{
    const QVResult r = m_ScanJobThread.Start(&QVDevCtl::ScanPapers_W730, this);
    if (r != 0)
        LogFailure("QVDevCtlW730::CreateMainScanThread", r, "Create thread");
    return r;
}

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

bool QVDevCtlW730::CameraDelivered()
{
    std::lock_guard lock(*m_pCameraDevCtlLock);
    return m_pCamera && m_pCamera->captureHaved();
}

} // namespace qv
