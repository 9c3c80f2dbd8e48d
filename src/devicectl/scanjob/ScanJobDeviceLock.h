// The device lock a scan job's reading loop holds: the transport's lock over USB, the Wi-Fi
// class's over Wi-Fi, each retried every 3 ms while another holder has it. A lock that was
// not had is never given back. The job's reading thread only.
#pragma once

#include "core/ResultCodes.h"
#include "devicectl/QVDeviceLock.h"

namespace qv {

class QVDevCtl;
class QVWifiScanOps;

class ScanJobDeviceLock {
public:
    // wifi: the Wi-Fi class's side of the device, null for a USB scanner.
    ScanJobDeviceLock(QVDevCtl* dev, QVWifiScanOps* wifi) : m_dev(dev), m_wifi(wifi) {}
    QVResult Lock();
    // Over Wi-Fi also closes the connection the job opened.
    void Unlock();

private:
    QVDevCtl* m_dev;
    QVWifiScanOps* m_wifi;
    QVDeviceLock m_deviceLock; // USB
    bool m_wifiLocked = false; // Wi-Fi
};

} // namespace qv
