// The application's Wi-Fi scanner finder: the scan job controller's finder interface over
// the Wi-Fi framework's finder (platform/wifi), which the Wi-Fi scanner class shares for
// its reservations. Main thread.
#pragma once

#include <memory>

#include "platform/wifi/QvSvcPCWIFIDeviceFinder.h"
#include "scan/wifi/QVWifiScannerFinder.h"

namespace qv {

class QVPlatformWifiFinder final : public QVWifiScannerFinder {
public:
    explicit QVPlatformWifiFinder(platform::QvWifiSettings settings);
    ~QVPlatformWifiFinder() override;

    uint32_t searchScanner(int kind, const std::string& address, double interval, int count, bool clear) override;
    void setPairedScanners(const std::vector<std::string>& macAddresses,
                           const std::map<std::string, std::string>& connectedAt = {}) override;
    uint32_t getSearchScanner(platform::PlistArray& out) override;
    void deleteSearchScanner() override;
    uint32_t setScannerPowerOnNotification(uint16_t port, PowerOnCallback callback) override;
    uint32_t startScannerPowerOnNotification() override;
    void stopScannerPowerOnNotification() override; // power and firmware
    void setLogInfo(const std::string& file, int level, int maxFileKBSize) override;

    platform::QvSvcPCWIFIDeviceFinder& finder() { return m_finder; }

private:
    platform::QvSvcPCWIFIDeviceFinder m_finder;
};

} // namespace qv
