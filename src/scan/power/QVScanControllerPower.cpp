// The device-setting bridges of the scan job controller: the automatic power-off timer, the
// battery, the power-off and battery-save times, the device power value and the consumable
// counters. The windows and the UI coordinator ask here; each call picks the object of the
// right class and runs the device operation under its device lock (retried every 3 ms; a
// device that closes meanwhile answers 0xD0010003; the power-off bridges asked not to wait
// answer 0xE0020002 while another holds it). Main thread.
#include <cstring>

#include "devicectl/DevCtlLog.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "drivers/escape/QVDevCtlJ2460i.h"
#include "drivers/overhead/QVDevCtlW730.h"
#include "scan/devices/DeviceLockSupport.h"
#include "scan/controller/QVScanController.h"

namespace qv {
namespace {

constexpr uint16_t kPropConsume1 = 33;
constexpr uint16_t kPropUSBPower = 36;
constexpr uint32_t kDeviceTurnedOff = 25;

// wait: LockWhileOpen; else one attempt.
QVResult TakeLock(QVDevCtl* dev, QVDeviceLock* lock, bool wait)
{
    return wait ? LockWhileOpen(dev, lock) : QVDeviceLock::TryLock(dev->m_pobjQVUSBDriver, lock);
}

bool Matches(const QVDevCtl* dev, uint8_t type) { return type == 0 || dev->m_ucHardWareType == type; }

QVDevCtlJ3960* AsJ3960(QVDevCtl* dev) { return dynamic_cast<QVDevCtlJ3960*>(dev); }

// A failed command of a kT900/kT300 goes through its mapping, logged on both steps.
QVResult MappedFailure(QVDevCtl* dev, QVResult rc, const char* what)
{
    DevCtlTextLog(3, what, "QVScanController");
    rc = dev->DoCheckReturnError(rc);
    if (rc != 0)
        DevCtlTextLog(3, "Check error", "QVScanController");
    return rc;
}

} // namespace

uint32_t QVScanController::ResetPowerOffTimer(uint8_t hardwareType, bool wait)
{
    // The job end is held back while a job start of the same device is under way.
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    const bool holdJobEnd = m_bDoBatchStarting && (!active || active->m_ucHardWareType == hardwareType);
    auto serve = [&](QVDevCtl* dev, bool mapped) -> uint32_t {
        QVDeviceLock lock;
        if (QVResult rc = TakeLock(dev, &lock, wait); rc != 0)
            return rc;
        QVResult rc = dev->DoBatch(true);
        // From now on the device's poll reports occupancy changes and sleep notices.
        if (auto* timerOwner = dynamic_cast<QVDevCtl7342*>(dev))
            timerOwner->m_bPowerOffTimerReset = true;
        if (rc == 0 && !holdJobEnd)
            rc = dev->DoBatch(false);
        if (rc != 0 && mapped)
            rc = MappedFailure(dev, rc, "The DoBatch() function returns an error");
        return rc;
    };
    if (auto* d = dynamic_cast<QVDevCtlJ2460i*>(m_J2460iDevCtl.get()); d && IsDeviceOpen(d) && Matches(d, hardwareType)) {
        QVDeviceLock lock;
        if (QVResult rc = TakeLock(d, &lock, wait); rc != 0)
            return rc;
        // The feeder information first; the sleep notices are armed whether it answers or not.
        J2460i_ADF_INFO adf{};
        QVResult rc = d->GetADFInformation(&adf);
        if (rc == 0)
            rc = d->DoBatch(true);
        d->m_bAutoSleepArmed = true;
        if (rc == 0 && !holdJobEnd)
            rc = d->DoBatch(false);
        return rc;
    }
    if (QVDevCtl* d = m_J3960DevCtl.get(); IsDeviceOpen(d) && Matches(d, hardwareType))
        return serve(d, true);
    if (QVDevCtl* d = m_kT900WifiDevCtl.get(); IsDeviceOpen(d) && Matches(d, hardwareType))
        return serve(d, true);
    if (QVDevCtl* d = m_W730DevCtl.get(); IsDeviceOpen(d) && Matches(d, hardwareType))
        return serve(d, true);
    return 0;
}

uint32_t QVScanController::getBatteryInfo(uint32_t* state, uint32_t* level)
{
    if (!state || !level)
        return uint32_t(kParamErr);
    if (QVDevCtlJ3960* d = AsJ3960(m_J3960DevCtl.get()); d && IsDeviceOpen(d)) {
        QVDeviceLock lock;
        if (QVResult rc = LockWhileOpen(d, &lock); rc != 0)
            return rc;
        QVResult rc = d->GetBatteryInfo(state, level);
        return rc != 0 ? d->DoCheckReturnError(rc) : 0;
    }
    if (QVDevCtlJ3960* d = AsJ3960(m_kT900WifiDevCtl.get()); d && IsDeviceOpen(d)) {
        // The Wi-Fi class reads its battery without the lock; only the mapping needs it.
        QVResult rc = d->GetBatteryInfo(state, level);
        if (rc == 0)
            return 0;
        QVDeviceLock lock;
        if (QVResult lrc = LockWhileOpen(d, &lock); lrc != 0)
            return lrc;
        return d->DoCheckReturnError(rc);
    }
    return 0;
}

uint32_t QVScanController::setBatteryShouldSave(bool flag, uint32_t minutes, uint8_t hardwareType, bool wait)
{
    for (QVDevCtl* dev : {m_J3960DevCtl.get(), m_kT900WifiDevCtl.get()}) {
        QVDevCtlJ3960* d = AsJ3960(dev);
        if (!d || !IsDeviceOpen(d) || !Matches(d, hardwareType))
            continue;
        QVDeviceLock lock;
        if (QVResult rc = TakeLock(d, &lock, wait); rc != 0)
            return rc;
        return d->DoSetBatterySave(!flag, minutes);
    }
    return 0;
}

uint32_t QVScanController::setDeviceShouldSleep(bool flag, uint32_t minutes, uint8_t hardwareType, bool wait)
{
    uint32_t result = 0;
    // The first open sheet-fed object of a matching type.
    if (auto* d = dynamic_cast<QVDevCtlJ2460i*>(m_J2460iDevCtl.get()); d && IsDeviceOpen(d) && Matches(d, hardwareType)) {
        QVDeviceLock lock;
        result = TakeLock(d, &lock, wait);
        if (result == 0)
            result = d->DoSetPowerOff(!flag, minutes, 0);
    } else {
        for (QVDevCtl* dev : {m_J3960DevCtl.get(), m_kT900WifiDevCtl.get()}) {
            QVDevCtlJ3960* d = AsJ3960(dev);
            if (!d || !IsDeviceOpen(d) || !Matches(d, hardwareType))
                continue;
            QVDeviceLock lock;
            result = TakeLock(d, &lock, wait);
            if (result == 0)
                result = d->DoSetPowerOff(!flag, minutes);
            break;
        }
    }
    // The overhead scanner is set as well, and its answer wins.
    if (auto* d = dynamic_cast<QVDevCtlW730*>(m_W730DevCtl.get()); d && IsDeviceOpen(d) && Matches(d, hardwareType)) {
        QVDeviceLock lock;
        result = TakeLock(d, &lock, wait);
        if (result == 0)
            result = d->DoSetPowerOff(!flag, minutes, 0);
    }
    return result;
}

void QVScanController::getDevicePower()
{
    QVDevCtl* one = m_DeviceCtl;
    if (!one)
        return;
    QV_PROPVALUE value{};
    m_ucPowerVal = one->ReadProps(kPropUSBPower, &value) == 0 ? value.bytes[0] : 0;
}

uint32_t QVScanController::getManipulateCount(int which, int32_t* count)
{
    if (!count || which < 1 || which > 3)
        return uint32_t(kParamErr);
    *count = 0;
    QVDevCtl* one = m_DeviceCtl;
    if (!one)
        return kQVErrDeviceNotCreated;
    QV_PROPVALUE value{};
    const QVResult rc = one->ReadProps(uint16_t(kPropConsume1 + which - 1), &value);
    if (rc == 0)
        std::memcpy(count, value.bytes, sizeof *count);
    return rc;
}

uint32_t QVScanController::resetManipulateCount(int which)
{
    if (which != 2 && which != 3)
        return uint32_t(kParamErr);
    if (m_bManipulateWndDeviceTurnOff)
        return kDeviceTurnedOff;
    QVDevCtl* one = m_DeviceCtl;
    if (!one)
        return kQVErrDeviceNotCreated;
    QV_PROP prop{};
    prop.id = uint16_t(kPropConsume1 + which - 1);
    return one->WriteProps(&prop, 1);
}

} // namespace qv
