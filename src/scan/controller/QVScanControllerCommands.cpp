// The scan commands of the menus and extension applications, and the continue of a job.
// Both start a scan through the scan start's doScan:isContinue:. Main thread.
#include "scan/controller/QVScanController.h"

#include "core/services/UIControllerServices.h"
#include "scan/controller/ScanCommandCodes.h"

namespace qv {

void QVScanController::sendCommondToMonitor(uint32_t code)
{
    if (auto command = FindScanCommand(code)) {
        QVDevCtl* dev = command->slot == 1 ? m_DeviceCtl.load() : m_DeviceCtl2.load();
        if (RefreshMonitorStatus() == 0 && dev && changeActiveDevice(dev->m_ucHardWareType) == 0) {
            QVDevCtl* active = g_pobjActiveDeviceCtl;
            active->m_bButtonPressed = false; // long press
            if (command->slot == 2)
                active->m_bButtonPressed2 = false; // book mode
            m_bScanCanceled = false;
            m_siStartScanMode = command->startMode;
            m_ulScannedPaperCount = 0;
            active->m_ulSheetImgIndex = 0;
            doScan(command->scanType, false);
        }
    } else if (code == FourCC("Stop")) {
        m_bFinishSearchablePDF = false;
    } else if (code == FourCC("qvcs") || code == FourCC("ssih") || code == FourCC("sssc") ||
               code == FourCC("udss") || code == FourCC("ussc")) {
        if (m_pUIController)
            m_pUIController->doUpdateScanStatus(code);
    }
    // 'Comp', 'InEr' and 'ThEr' are handled with the searchable PDF.
    if (m_pUIController)
        m_pUIController->updateDockMenu();
}

void QVScanController::continueScan()
{
    // The job's sheets stay: the next scan's records follow them (m_IMFRStartIndex).
    cleanSheetArray();
    // A scanner that slept since the last sheet is checked as after a wake before it scans on.
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    if ((m_IsDeviceConnected || isMobileOccupy() || isDeviceQvCloudOccupied()) && active && active->m_bSystemSleeping)
        SystemPowerCallback(kMessageSystemHasPoweredOn);
    doScan(m_lastScanType, true);
}

} // namespace qv
