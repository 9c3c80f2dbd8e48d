// System power and user switch: before sleep the scanners are released (a paused job) or
// parked (idle), sleep is refused while a scan runs, after wake they are checked again and a
// failing one is detached; a user switched out releases them unless the application is busy,
// and coming back re-adds them. The power handling runs on the system-power thread under
// g_Lock; it never waits for the main thread: what the UI coordinator must learn, and the
// detaches, are posted there.
#include <cstdio>

#include "core/services/MonitorBridge.h"
#include "core/services/UIControllerServices.h"
#include "devicectl/DevCtlLog.h"
#include "devicectl/QVDeviceRegistry.h"
#include "devicectl/scanjob/ScanJobSupport.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "platform/clock/Clock.h"
#include "scan/devices/DeviceLockSupport.h"
#include "scan/controller/QVScanController.h"
#include "scan/power/QVSystemPower.h"
#include "scan/wifi/WifiScannerRecords.h"

namespace qv {
namespace {

constexpr uint32_t kErrOccupiedAtStart = 0xD00400A2;

void PowerLog(const char* text) { DevCtlTextLog(3, text, "SystemPowerCallback"); }

// checkCanDeviceAdd from the published status (any thread).
bool CanDeviceAddNow(QVScanController& c)
{
    const int status = c.monitorStatusSnapshot();
    if (c.m_bDeviceNotConnectBySleep || status > 13)
        return false;
    switch (status) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 11: case 13: return true;
    case 7: {
        const int window = c.windowTypeSnapshot();
        return window == 14 || window == 1 || window == 2;
    }
    default: return false;
    }
}

} // namespace

void QVScanController::SystemPowerDeleter::operator()(QVSystemPower* power) const { delete power; }

bool QVScanController::startSystemPower(const QString& busAddress)
{
    if (!m_systemPower)
        m_systemPower.reset(new QVSystemPower(*this, busAddress));
    if (m_systemPower->Start())
        return true;
    m_systemPower.reset();
    return false;
}

void QVScanController::stopSystemPower()
{
    if (m_systemPower)
        m_systemPower->Stop();
    m_systemPower.reset();
}

bool QVScanController::checkCanDeviceSleepNow()
{
    // The system-power thread asks: the main thread deletes a detached device under g_Lock.
    std::lock_guard lock(*g_Lock);
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    return !(active && active->m_bScanning);
}

bool QVScanController::checkDoReleaseDeviceSleepNow()
{
    const int status = monitorStatusSnapshot();
    if (status == 11)
        return true;
    const int window = windowTypeSnapshot();
    return status == 7 && (window == 14 || window == 2 || window == 1);
}

namespace {

// A Wi-Fi scanner has a lock of its own (its semaphore) in place of the transport's.
QVWifiScanOps* WifiOps(QVDevCtl* dev)
{
    return dev && dev->m_iConnectType == 2 ? dynamic_cast<QVWifiScanOps*>(dev) : nullptr;
}

// The Wi-Fi lock, retried every 3 ms while it is busy and the scanner stays open.
QVResult WifiLockWhileOpen(QVDevCtl* dev, QVWifiScanOps* ops)
{
    for (;;) {
        const QVResult rc = ops->LockDevice();
        if (rc != kQVErrLockBusy)
            return rc;
        if (!IsDeviceOpen(dev))
            return kQVErrDeviceNotCreated;
        platform::SleepMs(3);
    }
}

// The job-end command to an idle scanner, its lock tried once; a busy device is skipped.
void ParkDevice(QVDevCtl* dev)
{
    if (!IsDeviceOpen(dev))
        return;
    if (dev->m_iConnectType == 2) {
        QVWifiScanOps* ops = WifiOps(dev);
        if (!ops || ops->LockDevice() != 0)
            return;
        dev->DoBatch(false);
        ops->UnlockDevice();
        return;
    }
    QVDeviceLock lock;
    if (QVDeviceLock::TryLock(dev->m_pobjQVUSBDriver, &lock) != 0)
        return;
    dev->DoBatch(false);
}

} // namespace

void QVScanController::ReportWifiReleased(int type, int status)
{
    if (!m_pUIController)
        return;
    std::optional<UserInfo> record = m_pUIController->getAutoConnectInfo();
    const platform::PlistDictionary* scanner = record ? WifiDict(*record, kACScannerInfo) : nullptr;
    const UserInfo change = MakeWifiDeviceChange(type, false, status, WifiScannerName(scanner));
    m_pUIController->deviceChangeWifi(&change);
}

void QVScanController::PowerReleaseSlot(int slot)
{
    QVDevCtl* dev = slot == 1 ? m_DeviceCtl.load() : m_DeviceCtl2.load();
    if (!IsDeviceOpen(dev))
        return;
    const int type = dev->m_ucHardWareType;
    const int status = dev->m_iDeviceStatus;
    const bool wifi = slot == 1 && dev->m_iConnectType == 2;
    if (wifi) {
        // The connection is closed too: after wake the scanner is searched for anew.
        if (m_wifiLink && &m_wifiLink->device() == dev)
            m_wifiLink->ReleaseDevice(true);
    } else {
        dev->ReleaseDevice();
    }
    // A Wi-Fi scanner whose release failed stays open in its slot for the wake handling.
    if (!IsDeviceOpen(dev))
        DeviceRegistry().Detach(uint8_t(slot));
    RecomputeDeviceConnected();
    (slot == 1 ? m_uiConnectingDeviceLocationID : m_uiConnectingDeviceLocationID2) = 0;
    PostToMain([this, type, status, wifi] {
        QVUIControllerServices* ui = m_pUIController;
        if (!ui)
            return;
        if (!wifi) {
            ui->deviceChange(type, false, status);
            return;
        }
        // The name is the auto-connect scanner's, which only the main thread may ask for.
        ReportWifiReleased(type, status);
    });
}

bool QVScanController::SystemPowerCallback(uint32_t messageType)
{
    char line[64];
    std::snprintf(line, sizeof line, "messageType %08lx, arg %08lx\n", static_cast<unsigned long>(messageType), 0ul);
    PowerLog(line);
    std::lock_guard lock(*g_Lock);
    QVDevCtl* one = m_DeviceCtl;
    QVDevCtl* two = m_DeviceCtl2;
    const bool connectedOrOccupied = m_IsDeviceConnected || isMobileOccupy() || isDeviceQvCloudOccupied();
    auto setSleep = [&](bool on) {
        for (QVDevCtl* d : {one, two})
            if (d)
                d->m_bSystemSleeping = on;
    };
    auto releaseBoth = [&] {
        PowerReleaseSlot(1);
        PowerReleaseSlot(2);
        m_bIsDevicePowerOff = true;
    };
    auto park = [&] {
        if (!m_IsDeviceConnected)
            return;
        if (IsDeviceOpen(one) && (one->m_ucHardWareType == 23 || one->m_ucHardWareType == 16 ||
                                  one->m_ucHardWareType == 32))
            ParkDevice(one);
        if (IsDeviceOpen(two) && two->m_ucHardWareType == 40)
            ParkDevice(two);
    };
    // The auto-connect's timers belong to the main thread. The stop is posted, not waited
    // for: the main thread may itself be waiting for g_Lock, which this thread holds. The
    // occupied display is reset after the stop, in the same order, on the main thread.
    auto stopWifiSearch = [this] {
        classMethodStopAutoConnectWifiScanner();
        PostToMain([this] {
            QVDevCtl* slot1 = m_DeviceCtl;
            if (slot1 && slot1->m_iConnectType == 2 && isMobileOccupy())
                wifiConnectmobileOccupyChangeIcon();
        });
    };
    bool allowed = true;
    switch (messageType) {
    case kMessageCanSystemSleep:
        if (!connectedOrOccupied) {
            if (checkDoReleaseDeviceSleepNow())
                m_bDeviceNotConnectBySleep = true;
            classMethodStopAutoConnectWifiScanner();
            break;
        }
        setSleep(true);
        if (checkCanDeviceSleepNow()) {
            stopWifiSearch();
            // The button thread sets its poll flag only while it holds g_Lock, so here it is clear.
            while ((one && one->m_bButtonDetecting) || (two && two->m_bButtonDetecting))
                platform::SleepMs(100);
            if (checkDoReleaseDeviceSleepNow()) {
                m_bDeviceNotConnectBySleep = true;
                releaseBoth();
            } else {
                park();
            }
        } else {
            allowed = false;
            setSleep(false);
        }
        if (allowed)
            PowerLog("System can sleep.");
        break;
    case kMessageSystemWillSleep: {
        stopWifiSearch();
        if (connectedOrOccupied)
            setSleep(true);
        QVDevCtl* active = g_pobjActiveDeviceCtl;
        if (m_IsDeviceConnected && active && active->m_bScanning) {
            m_bDeviceNotConnectBySleep = true;
            // A Wi-Fi scanner is searched for and reconnected after wake: no alert for it.
            if (active == one)
                m_bIsNeedShowDeviceSleepingAlert = one->m_iConnectType == 1;
            else if (active == two)
                m_bIsNeedShowDeviceSleepingAlert = true;
            m_bIsDeviceSleep = true;
            uint32_t location = 0;
            if (active == one && one->m_iConnectType == 1)
                location = m_uiConnectingDeviceLocationID;
            else if (active == two)
                location = m_uiConnectingDeviceLocationID2;
            if (location != 0)
                PostToMain([this, location] { m_arrLcocationIDError.push_back(location); });
            releaseBoth();
        } else if (checkDoReleaseDeviceSleepNow()) {
            m_bDeviceNotConnectBySleep = true;
            releaseBoth();
        }
        park();
        break;
    }
    case kMessageSystemWillNotSleep:
        if (connectedOrOccupied)
            setSleep(false);
        break;
    case kMessageSystemHasPoweredOn:
        WakeChecks();
        break;
    default:
        break;
    }
    return allowed;
}

void QVScanController::WakeChecks()
{
    QVDevCtl* one = m_DeviceCtl;
    QVDevCtl* two = m_DeviceCtl2;
    // A Wi-Fi scanner is always released after wake and searched again.
    if (IsDeviceOpen(one) && one->m_iConnectType == 2)
        PowerReleaseSlot(1);
    if (!IsDeviceOpen(one))
        classMethodStartAutoConnectWifiScanner();
    if (!(m_IsDeviceConnected || isMobileOccupy() || isDeviceQvCloudOccupied()))
        return;
    for (QVDevCtl* d : {one, two})
        if (d)
            d->m_bSystemPoweredOn = true;
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    const bool batchStarting = m_bDoBatchStarting;
    // A device that fails its check is detached on the main thread, as if it had been removed.
    auto detach = [this](QVDevCtl* dev, int slot) {
        const QVDeviceRef ref = DeviceRegistry().RefOf(dev);
        const uint32_t location = slot == 1 ? m_uiConnectingDeviceLocationID : m_uiConnectingDeviceLocationID2;
        PostToMain([this, ref, location] {
            QVDevCtl* d = DeviceRegistry().Resolve(ref);
            if (!d || !d->m_bDeviceCreated || !d->m_pobjQVUSBDriver)
                return;
            d->m_pobjQVUSBDriver->m_ulLocationID = location;
            deviceChangeUsbObject(false, d->m_pobjQVUSBDriver);
        });
    };
    if (one && one->m_bSystemSleeping && IsDeviceOpen(one) && one->m_iConnectType == 2) {
        // A Wi-Fi scanner whose release failed: only a job start under way is resumed.
        if (QVWifiScanOps* ops = WifiOps(one); ops && WifiLockWhileOpen(one, ops) == 0) {
            if (batchStarting && active && active->m_ucHardWareType == one->m_ucHardWareType)
                if (QVResult rc = one->DoBatch(true); rc != 0)
                    one->DoCheckReturnError(rc);
            ops->UnlockDevice();
        }
    } else if (one && one->m_bSystemSleeping && IsDeviceOpen(one) && one->m_iConnectType == 1) {
        QVDeviceLock lock;
        QVResult rc = LockWhileOpen(one, &lock);
        if (rc == 0) {
            PowerLog("DoCheckScanReady begin");
            rc = one->DoCheckScanReady();
            PowerLog(rc == 0 ? "DoCheckScanReady end" : "DoCheckScanReady error");
            const int type = one->m_ucHardWareType;
            if (rc == 0 && type == 23 && batchStarting && active == one)
                one->DoBatch(true);
            else if (rc == 0 && (type == 16 || type == 32))
                if (auto* j = dynamic_cast<QVDevCtlJ3960*>(one))
                    rc = HardwareStatusRefresh(j);
        }
        lock.Unlock();
        if (rc != 0 && rc != kQVErrDeviceNotCreated)
            detach(one, 1);
    }
    if (two && two->m_bSystemSleeping && IsDeviceOpen(two)) {
        QVDeviceLock lock;
        QVResult rc = LockWhileOpen(two, &lock);
        if (rc == 0) {
            rc = two->DoCheckScanReady();
            if (rc == 0 && batchStarting && active && active->m_ucHardWareType == 40)
                two->DoBatch(true);
        }
        lock.Unlock();
        if (rc != 0 && rc != kQVErrDeviceNotCreated)
            detach(two, 2);
    }
    for (QVDevCtl* d : {one, two})
        if (d)
            d->m_bSystemSleeping = false;
}

QVResult QVScanController::HardwareStatusRefresh(QVDevCtlJ3960* d)
{
    QVResult start = d->DoBatch(true);
    if (start != 0)
        start = d->DoCheckReturnError(start);
    QV3960_HARDWARE_STATUS st{};
    if (QVResult rc = d->GetHardwareStatus(&st); rc != 0)
        return d->DoCheckReturnError(rc);
    if (start != kErrOccupiedAtStart)
        st.bOccupiedByCloud = false;
    const bool unchanged = st.bOccupied == d->m_bOccupied && st.bOccupiedByWifi == d->m_bOccupiedByWifi &&
                           st.bOccupiedByTool == d->m_bOccupiedByTool &&
                           st.bOccupiedByFirmUpTool == d->m_bOccupiedByFirmUpTool &&
                           st.bOccupiedByCloud == d->m_bOccupiedByCloud &&
                           st.bOccupiedByCloudTool == d->m_bOccupiedByCloudTool && st.bCloudEnabled == d->m_bCloudEnabled;
    if (!unchanged) {
        // The scanner became free during sleep: the job start it missed is sent now.
        if (!st.bOccupied && !st.bOccupiedByCloud && (d->m_bOccupied || d->m_bOccupiedByCloud))
            d->DoBatch(true);
        const bool report = CanDeviceAddNow(*this) || st.bOccupied || st.bOccupiedByCloud;
        if (report) {
            d->m_bOccupied = st.bOccupied;
            d->m_bOccupiedByWifi = st.bOccupiedByWifi;
            d->m_bOccupiedByTool = st.bOccupiedByTool;
            d->m_bOccupiedByFirmUpTool = st.bOccupiedByFirmUpTool;
            d->m_bOccupiedByCloudTool = st.bOccupiedByCloudTool;
            d->m_bOccupiedByCloud = st.bOccupiedByCloud;
        }
        d->m_bCloudEnabled = st.bCloudEnabled;
        RecomputeDeviceConnected();
        if (report) {
            // The cloud mode is the UI coordinator's: the main thread decides and reports.
            const bool free = !st.bOccupied && !st.bOccupiedByCloud;
            const bool cloudEnabled = st.bCloudEnabled;
            UserInfo info;
            info.emplace("DeviceChange_HardWareType", platform::PlistValue(int(d->m_ucHardWareType)));
            info.emplace("DeviceChange_IsDeviceConnect", platform::PlistValue(free));
            info.emplace("DeviceChange_Status", platform::PlistValue(int(d->m_iDeviceStatus)));
            PostToMain([this, free, cloudEnabled, info] {
                if (free && cloudEnabled && m_pUIController && m_pUIController->getQvCloudMode() == 1)
                    return;
                SendNotificationQueueToMonitorToUSerInfo(FourCC("dcoc"), 2, &info);
            });
        }
    }
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    if (!d->m_bOccupied && m_bDoBatchStarting && active && active->m_ucHardWareType == d->m_ucHardWareType) {
        if (QVResult rc = d->DoBatch(true); rc != 0)
            return d->DoCheckReturnError(rc);
    }
    return 0;
}

void QVScanController::switchHandler(bool active)
{
    const int status = RefreshMonitorStatus();
    if (!active) {
        m_bCurrentUser = false;
        doStopAutoConnectWifiScanner();
        if (QVDevCtl* one = m_DeviceCtl; one && one->m_iConnectType == 2 && isMobileOccupy())
            wifiConnectmobileOccupyChangeIcon();
        // Another user's session may find the scanners: no announcement starts a search here.
        if (m_pPCWifiDevFinder)
            m_pPCWifiDevFinder->stopScannerPowerOnNotification();
        if (!(m_IsDeviceConnected || isMobileOccupy() || isDeviceQvCloudOccupied()))
            return;
        // A busy application keeps its scanners.
        switch (status) {
        case 6: case 7: case 8: case 9: case 11: case 12: return;
        default: break;
        }
        if (m_pUIController && m_pUIController->quickMenuLaunched())
            return;
        for (int slot : {1, 2}) {
            QVDevCtl* dev = slot == 1 ? m_DeviceCtl.load() : m_DeviceCtl2.load();
            if (!IsDeviceOpen(dev))
                continue;
            const int type = dev->m_ucHardWareType;
            const int devStatus = dev->m_iDeviceStatus;
            if (slot == 1 && dev->m_iConnectType == 2) {
                ReleaseWifiSlot();
                ReportWifiReleased(type, devStatus);
                continue;
            }
            ReleaseSlot(slot);
            if (m_pUIController)
                m_pUIController->deviceChange(type, false, devStatus);
        }
        m_bIsDevicePowerOff = true;
        return;
    }
    m_bCurrentUser = true;
    m_arrLcocationIDOtherUsedError.clear();
    m_bIsNeedDoDeviceChangeBySwitchHandler = true;
    if (m_pPCWifiDevFinder)
        m_pPCWifiDevFinder->startScannerPowerOnNotification();
    if (!IsDeviceOpen(m_DeviceCtl))
        doTryAutoConnectWifiScanner(m_pUIController ? m_pUIController->getAutoConnectInfo() : std::nullopt, false, 0);
    if (checkCanDeviceAdd())
        postAddDeviceByController();
    SendNotificationQueueToMonitor(FourCC("oerr"));
}

} // namespace qv
