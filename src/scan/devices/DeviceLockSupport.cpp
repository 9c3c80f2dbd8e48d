/*
 * Runs device commands under the device's lock: BatchUnderLock tests for an open device, then
 * hands its own lock object to LockWhileOpen to fill.
 */
#include "scan/devices/DeviceLockSupport.h"

#include "devicectl/QVDevCtl.h"
#include "platform/clock/Clock.h"

namespace qv {

bool IsDeviceOpen(const QVDevCtl* dev) { return dev && dev->m_bDeviceCreated; }

// dev must not be null: the first attempt reads it before IsDeviceOpen looks.
QVResult LockWhileOpen(QVDevCtl* dev, QVDeviceLock* lock)
{
    for (;;) {
        QVResult rc = QVDeviceLock::TryLock(dev->m_pobjQVUSBDriver, lock);
        if (rc != kQVErrLockBusy)
            return rc;
        if (!IsDeviceOpen(dev))
            return kQVErrDeviceNotCreated;
        platform::SleepMs(3);
    }
}

QVResult BatchUnderLock(QVDevCtl* dev, bool on)
{
    if (!IsDeviceOpen(dev))
        return 0;
    QVDeviceLock lock;
    if (QVResult rc = LockWhileOpen(dev, &lock); rc != 0)
        return rc;
    QVResult rc = dev->DoBatch(on);
    return rc != 0 ? dev->DoCheckReturnError(rc) : 0;
}

} // namespace qv
