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
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "platform/clock/Clock.h"
#include "scan/DeviceLockSupport.h"
#include "scan/QVScanController.h"
#include "scan/QVSystemPower.h"

namespace qv {
namespace {

constexpr uint32_t kErrOccupiedAtStart = 0xD00400A2;

void PowerLog(const char* text) { DevCtlTextLog(3, text, "SystemPowerCallback"); }

// checkCanDeviceAdd from the published status (any thread).
bool CanDeviceAddNow(QVScanController& c)
{
    // Works from the snapshots because callers run on the system-power thread. Status 7 allows
    // adding only with window types 14, 1 and 2, the same ones checkDoReleaseDeviceSleepNow tests.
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

// Defined here, where QVSystemPower is a complete type, so that delete runs its destructor.
void QVScanController::SystemPowerDeleter::operator()(QVSystemPower* power) const { delete power; }

// A second call reuses the existing object and starts it again, so its busAddress is not used. A
// failed start drops the object, and the next call builds a new one with the address it is given.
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
    // Stopped before it is destroyed; without an object the call does nothing.
    if (m_systemPower)
        m_systemPower->Stop();
    m_systemPower.reset();
}

bool QVScanController::checkCanDeviceSleepNow()
{
    // Only the active device's scanning flag counts, and with no active device sleep is allowed.
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    return !(active && active->m_bScanning);
}

// Decides between releasing and parking: true for status 11, and for status 7 with window type 14,
// 2 or 1. Otherwise the caller leaves the scanners open and parks them.
bool QVScanController::checkDoReleaseDeviceSleepNow()
{
    const int status = monitorStatusSnapshot();
    if (status == 11)
        return true;
    const int window = windowTypeSnapshot();
    return status == 7 && (window == 14 || window == 2 || window == 1);
}

namespace {

// Releases a slot on the system-power thread (g_Lock held); the report goes to the main thread.
void PowerReleaseSlot(QVScanController& c, int slot, const std::function<void()>& recompute,
                      const std::function<void(std::function<void()>)>& post)
{
    QVDevCtl* dev = slot == 1 ? c.m_DeviceCtl.load() : c.m_DeviceCtl2.load();
    if (!IsDeviceOpen(dev))
        return;
    // Read before the release, so that the report describes the scanner as it was while open.
    const int type = dev->m_ucHardWareType;
    const int status = dev->m_iDeviceStatus;
    const bool wifi = dev->m_iConnectType == 2;
    dev->ReleaseDevice();
    // The slot is detached before recompute runs, so the connected state is worked out from the
    // slot's new content.
    DeviceRegistry().Detach(uint8_t(slot));
    recompute();
    (slot == 1 ? c.m_uiConnectingDeviceLocationID : c.m_uiConnectingDeviceLocationID2) = 0;
    // The task carries plain values and not dev, which is already released when the task runs. The
    // controller is held by reference and must outlive the task; the UI pointer is read only on
    // the main thread.
    post([&c, type, status, wifi] {
        QVUIControllerServices* ui = c.m_pUIController;
        if (!ui)
            return;
        if (wifi) {
            UserInfo record;
            record.emplace("DeviceInfo_HardwareType", platform::PlistValue(type));
            record.emplace("DeviceInfo_DeviceConnect", platform::PlistValue(false));
            record.emplace("DeviceInfo_Status", platform::PlistValue(status));
            ui->deviceChangeWifi(&record);
        } else {
            ui->deviceChange(type, false, status);
        }
    });
}

// The job-end command to an idle scanner, its lock tried once; a busy device is skipped.
void ParkDevice(QVDevCtl* dev)
{
    if (!IsDeviceOpen(dev))
        return;
    QVDeviceLock lock;
    // A non-zero result means the lock was not obtained. Waiting for it would hold up everything
    // that needs g_Lock, which the caller holds.
    if (QVDeviceLock::TryLock(dev->m_pobjQVUSBDriver, &lock) != 0)
        return;
    dev->DoBatch(false);
}

} // namespace

// Returns false in one case only: the system asks whether it can sleep while the active device
// scans. The other messages are acted on and return true.
bool QVScanController::SystemPowerCallback(uint32_t messageType)
{
    char line[64];
    std::snprintf(line, sizeof line, "messageType %08lx, arg %08lx\n", static_cast<unsigned long>(messageType), 0ul);
    PowerLog(line);
    // Held until the function returns, so WakeChecks and the release helpers run under it as well.
    std::lock_guard lock(*g_Lock);
    QVDevCtl* one = m_DeviceCtl;
    QVDevCtl* two = m_DeviceCtl2;
    // Taken once, before the switch: it describes the state on entry and does not follow the
    // releases made further down.
    const bool connectedOrOccupied = m_IsDeviceConnected || isMobileOccupy() || isDeviceQvCloudOccupied();
    // WakeChecks looks only at scanners that carry this mark and clears it when it has finished.
    auto setSleep = [&](bool on) {
        for (QVDevCtl* d : {one, two})
            if (d)
                d->m_bSystemSleeping = on;
    };
    auto recompute = [this] { RecomputeDeviceConnected(); };
    auto post = [this](std::function<void()> task) { PostToMain(std::move(task)); };
    auto releaseBoth = [&] {
        PowerReleaseSlot(*this, 1, recompute, post);
        PowerReleaseSlot(*this, 2, recompute, post);
        m_bIsDevicePowerOff = true;
    };
    auto park = [&] {
        if (!m_IsDeviceConnected)
            return;
        // The job-end command goes only to types 23, 16 and 32 in the first slot and type 40 in
        // the second; other scanners are left as they are.
        if (IsDeviceOpen(one) && (one->m_ucHardWareType == 23 || one->m_ucHardWareType == 16 ||
                                  one->m_ucHardWareType == 32))
            ParkDevice(one);
        if (IsDeviceOpen(two) && two->m_ucHardWareType == 40)
            ParkDevice(two);
    };
    bool allowed = true;
    switch (messageType) {
    case kMessageCanSystemSleep:
        if (!connectedOrOccupied) {
            // Even with nothing connected the flag is set in these states, because CanDeviceAddNow
            // refuses a device while it is on.
            if (checkDoReleaseDeviceSleepNow())
                m_bDeviceNotConnectBySleep = true;
            break;
        }
        setSleep(true);
        if (checkCanDeviceSleepNow()) {
            // The button thread sets its poll flag only while it holds g_Lock, so here it is clear.
            while ((one && one->m_bButtonDetecting) || (two && two->m_bButtonDetecting))
                platform::SleepMs(100);
            // Released scanners are reported as disconnected, while parked ones stay open and are
            // checked by WakeChecks.
            if (checkDoReleaseDeviceSleepNow()) {
                m_bDeviceNotConnectBySleep = true;
                releaseBoth();
            } else {
                park();
            }
        } else {
            // The refusal takes the sleep marks back, so a later wake message does not treat these
            // scanners as having slept.
            allowed = false;
            setSleep(false);
        }
        if (allowed)
            PowerLog("System can sleep.");
        break;
    case kMessageSystemWillSleep: {
        if (connectedOrOccupied)
            setSleep(true);
        QVDevCtl* active = g_pobjActiveDeviceCtl;
        // At this message sleep is no longer refused, even with a scan running: the scanners are
        // released and the interruption is recorded for later.
        if (m_IsDeviceConnected && active && active->m_bScanning) {
            m_bDeviceNotConnectBySleep = true;
            // For the first slot the alert is asked for only with connect type 1, for the second
            // slot regardless of type. If the active device is in neither slot, the flag keeps its
            // value.
            if (active == one)
                m_bIsNeedShowDeviceSleepingAlert = one->m_iConnectType == 1;
            else if (active == two)
                m_bIsNeedShowDeviceSleepingAlert = true;
            m_bIsDeviceSleep = true;
            // The location must be read before releaseBoth, which sets both location ids to 0.
            // Here 0 means that there is no location to record.
            uint32_t location = 0;
            if (active == one && one->m_iConnectType == 1)
                location = m_uiConnectingDeviceLocationID;
            else if (active == two)
                location = m_uiConnectingDeviceLocationID2;
            // The list is changed on the main thread, and the location travels by value.
            if (location != 0)
                PostToMain([this, location] { m_arrLcocationIDError.push_back(location); });
            releaseBoth();
        } else if (checkDoReleaseDeviceSleepNow()) {
            m_bDeviceNotConnectBySleep = true;
            releaseBoth();
        }
        // Matters for scanners that neither branch above released; park tests IsDeviceOpen again
        // before it sends anything.
        park();
        break;
    }
    case kMessageSystemWillNotSleep:
        // The announced sleep was called off, so the marks are taken back. Scanners released in
        // the meantime are not reopened here.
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

// Runs inside SystemPowerCallback with g_Lock held. Each scanner marked as sleeping is locked and
// asked whether it is ready, and one that fails is handed to the main thread to be detached.
void QVScanController::WakeChecks()
{
    QVDevCtl* one = m_DeviceCtl;
    QVDevCtl* two = m_DeviceCtl2;
    auto recompute = [this] { RecomputeDeviceConnected(); };
    auto post = [this](std::function<void()> task) { PostToMain(std::move(task)); };
    // A Wi-Fi scanner is always released after wake and searched again.
    if (IsDeviceOpen(one) && one->m_iConnectType == 2)
        PowerReleaseSlot(*this, 1, recompute, post);
    // Asked after the Wi-Fi release, whose recompute may have changed m_IsDeviceConnected.
    if (!(m_IsDeviceConnected || isMobileOccupy() || isDeviceQvCloudOccupied()))
        return;
    for (QVDevCtl* d : {one, two})
        if (d)
            d->m_bSystemPoweredOn = true;
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    const bool batchStarting = m_bDoBatchStarting;
    // A device that fails its check is detached on the main thread, as if it had been removed.
    auto detach = [this](QVDevCtl* dev, int slot) {
        // A reference is posted instead of the pointer, because the device may be gone before the
        // task runs; Resolve then gives null and the task ends.
        const QVDeviceRef ref = DeviceRegistry().RefOf(dev);
        // The location is read now, under g_Lock, and put back into the driver before the removal
        // is handled.
        const uint32_t location = slot == 1 ? m_uiConnectingDeviceLocationID : m_uiConnectingDeviceLocationID2;
        PostToMain([this, ref, location] {
            QVDevCtl* d = DeviceRegistry().Resolve(ref);
            if (!d || !d->m_bDeviceCreated || !d->m_pobjQVUSBDriver)
                return;
            d->m_pobjQVUSBDriver->m_ulLocationID = location;
            deviceChangeUsbObject(false, d->m_pobjQVUSBDriver);
        });
    };
    // Only connect type 1 is checked in this slot, since an open Wi-Fi scanner was released above.
    if (one && one->m_bSystemSleeping && IsDeviceOpen(one) && one->m_iConnectType == 1) {
        QVDeviceLock lock;
        QVResult rc = LockWhileOpen(one, &lock);
        if (rc == 0) {
            PowerLog("DoCheckScanReady begin");
            rc = one->DoCheckScanReady();
            PowerLog(rc == 0 ? "DoCheckScanReady end" : "DoCheckScanReady error");
            const int type = one->m_ucHardWareType;
            // Type 23 gets its job start again only if a batch was starting on this very device.
            // Types 16 and 32 go through HardwareStatusRefresh instead, and an error from there
            // leads to a detach just like a failed ready check.
            if (rc == 0 && type == 23 && batchStarting && active == one)
                one->DoBatch(true);
            else if (rc == 0 && (type == 16 || type == 32))
                if (auto* j = dynamic_cast<QVDevCtlJ3960*>(one))
                    rc = HardwareStatusRefresh(j);
        }
        // The device lock is given up before the detach is posted. kQVErrDeviceNotCreated is left
        // out because there is no created device to remove; the posted task would stop at the same
        // condition.
        lock.Unlock();
        if (rc != 0 && rc != kQVErrDeviceNotCreated)
            detach(one, 1);
    }
    if (two && two->m_bSystemSleeping && IsDeviceOpen(two)) {
        QVDeviceLock lock;
        QVResult rc = LockWhileOpen(two, &lock);
        if (rc == 0) {
            rc = two->DoCheckScanReady();
            // Unlike the first slot, this compares the active device's type with 40 and not its
            // pointer.
            if (rc == 0 && batchStarting && active && active->m_ucHardWareType == 40)
                two->DoBatch(true);
        }
        lock.Unlock();
        if (rc != 0 && rc != kQVErrDeviceNotCreated)
            detach(two, 2);
    }
    // Cleared last, because both checks above depend on the marks.
    for (QVDevCtl* d : {one, two})
        if (d)
            d->m_bSystemSleeping = false;
}

// Sends a job start, asks the scanner for its occupancy and brings the recorded flags and the UI
// into line with it. A non-zero return makes WakeChecks detach the scanner.
QVResult QVScanController::HardwareStatusRefresh(QVDevCtlJ3960* d)
{
    // A failed start does not end the refresh: its checked error is kept, because it decides below
    // whether the cloud flag counts.
    QVResult start = d->DoBatch(true);
    if (start != 0)
        start = d->DoCheckReturnError(start);
    QV3960_HARDWARE_STATUS st{};
    if (QVResult rc = d->GetHardwareStatus(&st); rc != 0)
        return d->DoCheckReturnError(rc);
    // Cloud occupancy is believed only when the start failed with kErrOccupiedAtStart; after any
    // other outcome, success included, the flag is cleared.
    if (start != kErrOccupiedAtStart)
        st.bOccupiedByCloud = false;
    // Compared before any field is overwritten, and after the cloud flag was corrected, so a flag
    // cleared above is not taken for a change.
    const bool unchanged = st.bOccupied == d->m_bOccupied && st.bOccupiedByWifi == d->m_bOccupiedByWifi &&
                           st.bOccupiedByTool == d->m_bOccupiedByTool &&
                           st.bOccupiedByFirmUpTool == d->m_bOccupiedByFirmUpTool &&
                           st.bOccupiedByCloud == d->m_bOccupiedByCloud &&
                           st.bOccupiedByCloudTool == d->m_bOccupiedByCloudTool && st.bCloudEnabled == d->m_bCloudEnabled;
    if (!unchanged) {
        // The scanner became free during sleep: the job start it missed is sent now.
        if (!st.bOccupied && !st.bOccupiedByCloud && (d->m_bOccupied || d->m_bOccupiedByCloud))
            d->DoBatch(true);
        // Becoming occupied is always recorded, becoming free only when a device may be added. If
        // the scanner was occupied, is free now and the status is 8, report is false and
        // m_bOccupied stays true, so the difference is still there at the next refresh.
        const bool report = CanDeviceAddNow(*this) || st.bOccupied || st.bOccupiedByCloud;
        if (report) {
            d->m_bOccupied = st.bOccupied;
            d->m_bOccupiedByWifi = st.bOccupiedByWifi;
            d->m_bOccupiedByTool = st.bOccupiedByTool;
            d->m_bOccupiedByFirmUpTool = st.bOccupiedByFirmUpTool;
            d->m_bOccupiedByCloudTool = st.bOccupiedByCloudTool;
            d->m_bOccupiedByCloud = st.bOccupiedByCloud;
        }
        // Taken over even without a report, unlike the occupancy flags.
        d->m_bCloudEnabled = st.bCloudEnabled;
        RecomputeDeviceConnected();
        if (report) {
            // The cloud mode is the UI coordinator's: the main thread decides and reports.
            const bool free = !st.bOccupied && !st.bOccupiedByCloud;
            // Copied out, together with info, so that the posted task does not touch the device or
            // the local status record.
            const bool cloudEnabled = st.bCloudEnabled;
            UserInfo info;
            info.emplace("DeviceChange_HardWareType", platform::PlistValue(int(d->m_ucHardWareType)));
            info.emplace("DeviceChange_IsDeviceConnect", platform::PlistValue(free));
            info.emplace("DeviceChange_Status", platform::PlistValue(int(d->m_iDeviceStatus)));
            PostToMain([this, free, cloudEnabled, info] {
                // A free scanner with its cloud enabled is not announced while the UI is in cloud
                // mode 1.
                if (free && cloudEnabled && m_pUIController && m_pUIController->getQvCloudMode() == 1)
                    return;
                SendNotificationQueueToMonitorToUSerInfo(FourCC("dcoc"), 2, &info);
            });
        }
    }
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    // Uses the recorded occupancy, so a scanner whose change to free was held back above gets no
    // job start here. Types are compared, not pointers.
    if (!d->m_bOccupied && m_bDoBatchStarting && active && active->m_ucHardWareType == d->m_ucHardWareType) {
        if (QVResult rc = d->DoBatch(true); rc != 0)
            return d->DoCheckReturnError(rc);
    }
    return 0;
}

// On switching out, the open scanners are released unless the status shows a busy application; on
// coming back, adding them is posted again if allowed. The UI coordinator is called directly here,
// not through a posted task as in PowerReleaseSlot.
void QVScanController::switchHandler(bool active)
{
    const int status = RefreshMonitorStatus();
    if (!active) {
        m_bCurrentUser = false;
        if (!(m_IsDeviceConnected || isMobileOccupy() || isDeviceQvCloudOccupied()))
            return;
        // A busy application keeps its scanners.
        switch (status) {
        case 6: case 7: case 8: case 9: case 11: case 12: return;
        default: break;
        }
        for (int slot : {1, 2}) {
            QVDevCtl* dev = slot == 1 ? m_DeviceCtl.load() : m_DeviceCtl2.load();
            if (!IsDeviceOpen(dev))
                continue;
            // Type and status are read before ReleaseSlot, so the report carries the values from
            // while the scanner was open.
            const int type = dev->m_ucHardWareType;
            const int devStatus = dev->m_iDeviceStatus;
            ReleaseSlot(slot);
            if (m_pUIController)
                m_pUIController->deviceChange(type, false, devStatus);
        }
        m_bIsDevicePowerOff = true;
        return;
    }
    m_bCurrentUser = true;
    m_arrLcocationIDOtherUsedError.clear();
    // Set before the add is posted, so that it is already in place when the add is handled.
    m_bIsNeedDoDeviceChangeBySwitchHandler = true;
    if (checkCanDeviceAdd())
        postAddDeviceByController();
    SendNotificationQueueToMonitor(FourCC("oerr"));
}

} // namespace qv
