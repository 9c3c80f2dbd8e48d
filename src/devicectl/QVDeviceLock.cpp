/*
 * Takes a driver's device lock by repeating a non-blocking attempt, and ties its release to a
 * guard that remembers which driver it locked.
 */
#include "devicectl/QVDeviceLock.h"

#include <algorithm>

#include "devicectl/QVUSBDriver.h"
#include "platform/clock/Clock.h"

namespace qv {

QVDeviceLock& QVDeviceLock::operator=(QVDeviceLock&& other) noexcept
{
    if (this != &other) {
        Unlock();
        m_driver = other.m_driver;
        other.m_driver = nullptr;
    }
    return *this;
}

QVResult QVDeviceLock::Unlock()
{
    QVUSBDriver* driver = m_driver;
    // Cleared before the call, so a second Unlock finds null and returns 0 without releasing
    // again.
    m_driver = nullptr;
    return driver ? driver->UnlockDevice() : 0;
}

QVResult QVDeviceLock::TryLock(QVUSBDriver* driver, QVDeviceLock* out)
{
    out->Unlock();
    if (!driver)
        return kQVErrDeviceNotCreated;
    QVResult rc = driver->LockDevice();
    if (rc == 0)
        out->m_driver = driver;
    return rc;
}

QVResult QVDeviceLock::Lock(QVUSBDriver* driver, QVDeviceLock* out, int periodMs, const std::atomic<bool>* giveUp,
                           int maxWaitMs)
{
    const int period = periodMs > 0 ? periodMs : 1;
    for (int waited = 0;;) {
        QVResult rc = TryLock(driver, out);
        if (rc != kQVErrLockBusy)
            return rc;
        if (giveUp && giveUp->load())
            return kQVErrDeviceNotCreated;
        if (waited >= maxWaitMs)
            return kQVErrLockBusy;
        // The last sleep shrinks to the time left: period 3 and limit 10 give sleeps of 3, 3, 3
        // and 1, then one final attempt.
        const int step = std::min(period, maxWaitMs - waited);
        platform::SleepMs(step);
        waited += step;
    }
}

} // namespace qv
