// The Wi-Fi class's device semaphore, the cross-process lock file, the button check, the
// Wi-Fi status and battery, and the kT300's two polling threads.
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "core/services/MonitorBridge.h"
#include "core/services/UIControllerServices.h"
#include "devicectl/QVDeviceScanServices.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/QVDevCtlkT900Wifi.h"
#include "drivers/cmdblock/WifiLockFile.h"
#include "platform/clock/Clock.h"
#include "platform/syslog/SysLog.h"

namespace qv {

using namespace cmdblock;
using namespace qv::platform;

namespace {

// Compared with the value that ThreadContinueScan reads from the UI controller; a button press
// cancels the image read only in these two windows.
constexpr int kWindowScan = 14;
constexpr int kWindowContinueScan = 16;

// Pauses `steps` times 100 ms, ending early (false) once the run flag is cleared.
bool Pause(const std::atomic<bool>& run, int steps)
{
    // The flag is tested before each 100 ms step, so a stop is noticed after about one step. Ten
    // steps make about a second and three about 300 ms.
    for (int i = 0; i < steps; ++i) {
        if (!run)
            return false;
        platform::SleepMs(100);
    }
    return run;
}

// Byte 7 decides first: 0 gives state 1 whatever byte 8 holds. Otherwise byte 8 chooses, so 7 = 1
// with 8 = 0 gives 3, and 7 = 1 with 8 = 1 gives 4.
uint32_t BatteryStateOf(const _QvSvcPCWIFI_RecvDataInGetWifiStatusInfo& r)
{
    if (r.bytes[7] == 0)
        return 1;
    return r.bytes[8] != 0 ? 4 : 3;
}

} // namespace

// Tries once and does not block; waiting is left to LockDeviceWaiting. A busy semaphore is an
// ordinary answer, so it is not logged and m_ulLastUSBError keeps its value.
QVResult QVDevCtlkT900Wifi::LockDevice()
{
    if (!m_bSemValid) {
        LogFailure("QVDevCtlkT900Wifi::LockDevice", kQVErrNoSemaphore, "No semaphore could be used");
        return kQVErrNoSemaphore;
    }
    if (sem_trywait(m_pSem) == 0)
        return 0;
    if (errno == EAGAIN)
        return kQVErrLockBusy;
    m_ulLastUSBError = uint32_t(errno);
    return kQVErrGeneral;
}

// The semaphore does not know its holder. A call without a matching successful LockDevice would
// raise the count to 2 and let two threads use the framework at once.
QVResult QVDevCtlkT900Wifi::UnlockDevice()
{
    if (!m_bSemValid)
        return kQVErrNoSemaphore;
    return sem_post(m_pSem) == 0 ? 0 : kQVErrGeneral;
}

bool QVDevCtlkT900Wifi::LockWifiScanner()
{
    // Drops a descriptor still held from before, which would otherwise be overwritten and leak.
    UnlockWifiScanner();
    if (m_szLockFilePath.empty())
        m_szLockFilePath = WifiLockFilePath();
    const char* why = "";
    m_iLockFile = LockWifiLockFile(m_szLockFilePath, &why);
    if (m_iLockFile < 0)
        WriteSystemLog(LOG_WARNING, why);
    return m_iLockFile >= 0;
}

void QVDevCtlkT900Wifi::UnlockWifiScanner()
{
    if (m_iLockFile < 0)
        return;
    ::flock(m_iLockFile, LOCK_UN);
    ::close(m_iLockFile);
    // Makes repeated calls harmless; without it a second call could close an unrelated file that
    // has since been given the same number.
    m_iLockFile = -1;
}

QVResult QVDevCtlkT900Wifi::CheckButtonClick()
{
    if (QVResult r = LockDeviceWaiting(); r != 0)
        return r;
    QV3960_HARDWARE_STATUS status;
    const QVResult r = GetHardwareStatus(&status);
    // Given back before scanClick, so that whatever the click starts can take the semaphore.
    UnlockDevice();
    if (r == 0 && status.bScanButton) {
        // Stores the long-press flag, so a short press leaves false here although the click is
        // still passed on.
        m_bButtonPressed = status.bLongPress;
        if (g_pScanControllerServices)
            g_pScanControllerServices->scanClick(this);
    }
    return r;
}

QVResult QVDevCtlkT900Wifi::GetWifiDevIntensity(_QvSvcPCWIFI_RecvDataInGetWifiStatusInfo* record)
{
    static constexpr const char* fn = "QVDevCtlkT900Wifi::GetWifiDevIntensity";
    if (QVResult r = LockDeviceWaiting(); r != 0)
        return r;
    // Checked once the semaphore is held, so the answer applies to the call that follows. The
    // semaphore is given back on failure too.
    QVResult r = Ready(fn);
    if (r == 0)
        r = m_pPCWIFIFrmwk->getWifiStatus(record);
    UnlockDevice();
    return r;
}

// On failure neither output is written, so callers should set both beforehand.
QVResult QVDevCtlkT900Wifi::GetBatteryInfo(uint32_t* state, uint32_t* level)
{
    if (!KT300())
        return 0;
    _QvSvcPCWIFI_RecvDataInGetWifiStatusInfo record{};
    if (QVResult r = GetWifiDevIntensity(&record); r != 0)
        return r;
    *state = BatteryStateOf(record);
    *level = record.bytes[10];
    return 0;
}

// The previous thread must have been joined: assigning to a std::thread that is still joinable
// ends the process.
QVResult QVDevCtlkT900Wifi::CreateGetBatteryInfoThread()
{
    m_bBatteryThreadRun = true;
    try {
        m_thBattery = std::thread([this] { ThreadGetBatteryInfo(); });
    } catch (const std::system_error&) {
        m_bBatteryThreadRun = false;
        return kQVErrThreadSetup;
    }
    return 0;
}

QVResult QVDevCtlkT900Wifi::CreateContinueScanThread()
{
    // Set before the thread starts; set afterwards, the loop could find it false and return at
    // once.
    m_bContinueThreadRun = true;
    try {
        m_thContinueScan = std::thread([this] { ThreadContinueScan(); });
    } catch (const std::system_error&) {
        m_bContinueThreadRun = false;
        return kQVErrThreadSetup;
    }
    return 0;
}

void QVDevCtlkT900Wifi::DestroyGetBatteryInfoThread()
{
    // Cleared before the join, since the loop goes on as long as it is true.
    m_bBatteryThreadRun = false;
    if (m_thBattery.joinable())
        m_thBattery.join();
}

void QVDevCtlkT900Wifi::DestroyContinueScanThread()
{
    m_bContinueThreadRun = false;
    // False when no thread was started, as on a kT900, or when it was already joined.
    if (m_thContinueScan.joinable())
        m_thContinueScan.join();
}

void QVDevCtlkT900Wifi::ThreadGetBatteryInfo()
{
    // Reads once before looking at the flag, then about once a second plus the time of the
    // exchange. A failed read sends nothing and is tried again on the next round.
    do {
        _QvSvcPCWIFI_RecvDataInGetWifiStatusInfo record{};
        if (GetWifiDevIntensity(&record) == 0) {
            UserInfo info;
            info["kt300_battery_status"] = int(BatteryStateOf(record));
            info["kt300_battery_power"] = int(record.bytes[10]);
            SendNotificationQueueToMonitorToUSerInfo(FourCC("ktbt"), 2, &info);
        }
    } while (Pause(m_bBatteryThreadRun, 10));
}

void QVDevCtlkT900Wifi::ThreadContinueScan()
{
    while (m_bContinueThreadRun) {
        bool again = false; // a press was handled: look again without pausing
        QVScanControllerServices* ctl = g_pScanControllerServices;
        QVDeviceScanServices* dev = GetDeviceScanServices();
        QVDevCtl* slot1 = dev ? dev->deviceCtl(1) : nullptr;
        // The semaphore comes last, so it is taken only when the continue-scan window is open and
        // slot 1 holds the active device.
        if (ctl && slot1 && ctl->continueScanWndOpenning() == 1 && slot1 == ctl->activeDeviceCtl() &&
            LockDeviceWaiting() == 0) {
            // A poll must not hold the semaphore for a whole normal time-out.
            m_bNormalTimeout = false;
            QV3960_HARDWARE_STATUS status;
            const QVResult r = GetHardwareStatus(&status);
            // Restored while the semaphore is still held, so the next holder does not start with
            // the short time-out.
            m_bNormalTimeout = true;
            UnlockDevice();
            // Without a UI controller the value is 0, which matches neither window.
            const int window = g_pUIController ? g_pUIController->getScanIntValueWithType(11) : 0;
            if (r == 0 && status.bScanButton && (window == kWindowScan || window == kWindowContinueScan)) {
                // Taken afresh because it was given back after the status read. The notification
                // below goes out even if this fails.
                if (LockDeviceWaiting() == 0) {
                    CancelReadImageData();
                    UnlockDevice();
                }
                SendNotificationQueueToMonitor(FourCC("bacs"));
                // A press in another window does not get here, but the paper test below can still
                // act on it.
                again = true;
            } else if (r == 0 && status.bPaperSet && !status.bStatus3Bit7) {
                ctl->scanClickForAutoFeed(slot1);
            }
        }
        // After a handled press the loop goes straight to its own flag test; otherwise it pauses
        // about 300 ms and returns if the flag was cleared meanwhile.
        if (!again && !Pause(m_bContinueThreadRun, 3))
            return;
    }
}

} // namespace qv
