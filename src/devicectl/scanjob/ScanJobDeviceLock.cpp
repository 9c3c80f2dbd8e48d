/*
 * Takes and releases the device through either the USB driver or the Wi-Fi class, whichever the
 * constructor's pointer selects.
 */
#include "devicectl/scanjob/ScanJobDeviceLock.h"

#include "devicectl/QVDevCtl.h"
#include "devicectl/scanjob/ScanJobSupport.h"
#include "platform/clock/Clock.h"

namespace qv {

QVResult ScanJobDeviceLock::Lock()
{
    if (!m_dev->m_pQueueMutex || !m_dev->m_pImageMutex)
        return kQVErrGeneral; // not initialised
    if (!m_wifi)
        return QVDeviceLock::Lock(m_dev->m_pobjQVUSBDriver, &m_deviceLock, 3);
    QVResult r;
    // Only the busy code repeats, without limit; any other failure leaves the loop and is
    // returned.
    while ((r = m_wifi->LockDevice()) == kQVErrLockBusy)
        platform::SleepMs(3);
    m_wifiLocked = r == 0;
    return r;
}

void ScanJobDeviceLock::Unlock()
{
    if (!m_wifi) {
        m_deviceLock.Unlock();
    } else if (m_wifiLocked) {
        // Closed while the lock is still held.
        m_wifi->CloseConnection();
        m_wifi->UnlockDevice();
        // Makes a repeated Unlock do nothing.
        m_wifiLocked = false;
    }
}

} // namespace qv
