// The J3960 class's button and occupancy poll, run between jobs every 100 ms by the scan
// job controller's button-detector thread. From one hardware status it keeps the batch
// mode while another party holds the device, reports the kT300's battery every tenth
// poll, tells the application when the device becomes occupied or free, hands a device
// with the cloud service enabled over to it, starts the kT300's auto-feed scan while the
// continue-scan window is open, reports a press (and whether it was long) and the sleep
// notices.
#include "core/services/MonitorBridge.h"
#include "core/services/UIControllerServices.h"
#include "devicectl/QVDeviceScanServices.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"

namespace qv {

using namespace cmdblock;

namespace {

constexpr int kBatteryReportEvery = 10;
constexpr int kWindowScan = 14;
constexpr int kWindowContinueScan = 16;

int WindowType() { return g_pUIController ? g_pUIController->getScanIntValueWithType(11) : 0; }
bool CloudMode() { return g_pUIController && g_pUIController->getQvCloudMode() == 1; }

} // namespace

// The batch mode is sent again (the switch kind) while another party holds the device.
void QVDevCtlJ3960::ButtonBatchRefresh()
{
    m_bBatchSwitching = true;
    (void)DoBatch(true);
    m_bBatchSwitching = false;
}

// m_IsDeviceConnected: the slot-1 device when it is created and held by no one else,
// else the slot-2 device when it is created.
void QVDevCtlJ3960::SetConnectionFlag()
{
    QVDeviceScanServices* s = GetDeviceScanServices();
    if (!s)
        return;
    QVDevCtl* slot1 = s->deviceCtl(1);
    QVDevCtl* slot2 = s->deviceCtl(2);
    bool connected = false;
    if (slot1 && slot1->m_bDeviceCreated && !s->isMobileOccupy() && !s->isDeviceQvCloudOccupied())
        connected = true;
    else if (slot2 && slot2->m_bDeviceCreated)
        connected = true;
    s->setDeviceConnected(connected);
}

void QVDevCtlJ3960::ReportOccupancy(bool connected)
{
    UserInfo info;
    info["DeviceChange_HardWareType"] = int(m_ucHardWareType);
    info["DeviceChange_IsDeviceConnect"] = connected;
    info["DeviceChange_Status"] = int(m_iDeviceStatus);
    SendNotificationQueueToMonitorToUSerInfo(FourCC("dcoc"), 2, &info);
}

void QVDevCtlJ3960::CopyOccupancy(const QV3960_HARDWARE_STATUS& s)
{
    m_bOccupied = s.bOccupied;
    m_bOccupiedByWifi = s.bOccupiedByWifi;
    m_bOccupiedByTool = s.bOccupiedByTool;
    m_bOccupiedByFirmUpTool = s.bOccupiedByFirmUpTool;
    m_bOccupiedByCloud = s.bOccupiedByCloud;
    m_bOccupiedByCloudTool = s.bOccupiedByCloudTool;
    m_bCloudEnabled = s.bCloudEnabled;
}

QVResult QVDevCtlJ3960::DoButtonDectect(bool* pressed)
{
    static constexpr const char* fn = "QVDevCtlJ3960::DoButtonDectect";
    *pressed = false;
    QV3960_HARDWARE_STATUS s;
    QVResult result = GetHardwareStatus(&s);
    if (result != 0) {
        LogFailureIn(kSourceJ3960, fn, result, "Getting hardware information failed");
        return result;
    }
    QVScanControllerServices* ctl = g_pScanControllerServices;
    QVDeviceScanServices* dev = GetDeviceScanServices();
    const bool kT300 = m_usProductID == kProductKT300;

    if (s.bOccupied && (s.bOccupiedByWifi || s.bOccupiedByTool || s.bOccupiedByFirmUpTool))
        ButtonBatchRefresh();
    if (s.bOccupiedByCloud)
        ButtonBatchRefresh();

    if (kT300) {
        if (g_nCount % kBatteryReportEvery == 0) {
            UserInfo info;
            info["kt300_battery_status"] = int(BatteryState(s));
            info["kt300_battery_power"] = int(s.slBatteryLevel);
            SendNotificationQueueToMonitorToUSerInfo(FourCC("ktbt"), 2, &info);
            g_nCount = 0;
        }
        ++g_nCount;
    }

    // A plain switch into batch mode when a job of this type is starting.
    auto batchForStartingJob = [&] {
        QVDevCtl* active = ctl ? ctl->activeDeviceCtl() : nullptr;
        if (ctl && ctl->doBatchStarting() && active && active->m_ucHardWareType == m_ucHardWareType)
            result = DoBatch(true);
    };
    auto handOverToCloud = [&] {
        if (ctl)
            ctl->deviceChangeForQvCloudOnMainThread(m_ucHardWareType, false);
    };

    if (m_bOccupied != s.bOccupied && m_bPowerOffTimerReset) {
        if (s.bOccupied) {
            CopyOccupancy(s);
            SetConnectionFlag();
            ReportOccupancy(false);
        } else {
            if (kT300)
                g_nCount = 0;
            ButtonBatchRefresh();
            if (!dev || !dev->checkCanDeviceAdd()) {
                // The members stay, so the release is seen again at the next poll.
                SetConnectionFlag();
            } else {
                batchForStartingJob();
                CopyOccupancy(s);
                SetConnectionFlag();
                if (m_bCloudEnabled && CloudMode()) {
                    handOverToCloud();
                    return result;
                }
                if (ctl && m_pobjQVUSBDriver && ctl->isLaunchFirmupdateTool(m_pobjQVUSBDriver->m_usProductID))
                    ctl->launchFirmupdateTool(m_pobjQVUSBDriver->m_usProductID);
                ReportOccupancy(true);
            }
        }
        if (result != 0) {
            result = DoCheckReturnError(result);
            if (result != 0) {
                LogFailureIn(kSourceJ3960, fn, result, "Check error");
                return result;
            }
        }
    } else if (m_bOccupiedByCloud != s.bOccupiedByCloud && !s.bOccupiedByCloud && m_bPowerOffTimerReset) {
        if (!s.bOccupied) {
            if (kT300)
                g_nCount = 0;
            ButtonBatchRefresh();
            if (dev && dev->checkCanDeviceAdd()) {
                batchForStartingJob();
                m_bOccupiedByCloud = s.bOccupiedByCloud;
                SetConnectionFlag();
                ReportOccupancy(true);
            }
        }
    } else if (!m_bOccupied && !s.bOccupied && m_bCloudEnabled && CloudMode() && m_bPowerOffTimerReset) {
        handOverToCloud();
        return result;
    } else if (m_bOccupied == s.bOccupied &&
               (m_bOccupiedByWifi != s.bOccupiedByWifi || m_bOccupiedByTool != s.bOccupiedByTool ||
                m_bOccupiedByFirmUpTool != s.bOccupiedByFirmUpTool ||
                m_bOccupiedByCloudTool != s.bOccupiedByCloudTool)) {
        m_bOccupiedByWifi = s.bOccupiedByWifi;
        m_bOccupiedByTool = s.bOccupiedByTool;
        m_bOccupiedByFirmUpTool = s.bOccupiedByFirmUpTool;
        m_bOccupiedByCloudTool = s.bOccupiedByCloudTool;
        ReportOccupancy(false);
    }

    const bool free = !m_bOccupied && !m_bOccupiedByCloud;
    if (kT300 && ctl && ctl->continueScanWndOpenning() == 1 && ctl->activeDeviceCtl() == this) {
        if (s.bScanButton && free) {
            const int window = WindowType();
            if (window == kWindowScan || window == kWindowContinueScan) {
                SendNotificationQueueToMonitor(FourCC("bacs"));
                return result;
            }
        }
        if (s.bPaperSet && !s.bStatus3Bit7) {
            ctl->scanClickForAutoFeed(this);
            *pressed = true;
            return result;
        }
    }
    if (s.bScanButton && free) {
        m_bButtonPressed = s.bLongPress;
        if (ctl)
            ctl->scanClick(this);
        *pressed = true;
        return result;
    }
    if (m_bPowerOffTimerReset) {
        // A sleep is reported once, at the first poll that sees it, not at every poll while
        // it lasts.
        const bool sleepBegins = s.bAutoSleep && !m_bAutoSleepSeen;
        m_bAutoSleepSeen = s.bAutoSleep;
        UserInfo info;
        info["Auto_Sleep_Device_Type"] = int(m_ucHardWareType);
        if (sleepBegins)
            SendNotificationQueueToMonitorToUSerInfo(FourCC("deas"), 2, &info);
        if (kT300 && s.bBatterySleep)
            SendNotificationQueueToMonitorToUSerInfo(FourCC("dbas"), 2, &info);
    }
    return result;
}

QVResult QVDevCtlJ3960::ReadSlot(bool* sheetReady, bool* buttonPressed)
{
    QV3960_HARDWARE_STATUS s;
    const QVResult r = GetHardwareStatus(&s);
    if (r != 0)
        return r;
    *sheetReady = s.bPaperSet && !s.bStatus3Bit7;
    *buttonPressed = s.bScanButton;
    return 0;
}

} // namespace qv
