// The UI coordinator's Wi-Fi link to the scan job controller. Main thread.
#pragma once

#include "app/coordinator/WifiScanPort.h"

namespace qv {
// A forward declaration is enough because the class holds only a reference; the .cpp includes the
// full header to make the calls.
class QVScanController;
}

namespace qv::app {

// Lets users of WifiScanPort reach the scan controller without depending on its type. A new method
// on the port needs an override here that forwards it.
class QVWifiScanLink final : public WifiScanPort {
public:
    explicit QVWifiScanLink(QVScanController& scan) : m_scan(scan) {}
    uint32_t getWifiScannerList(platform::PlistArray* out) override;
    uint32_t startSearchWifiScanner(int kind, const std::optional<std::string>& address, double interval, int count,
                                    bool clear) override;
    void doStopAutoConnectWifiScanner() override;
    uint32_t doTryAutoConnectWifiScanner(const std::optional<UserInfo>& record, bool first, int type) override;
    uint32_t deviceChangeForWifi(bool connect, const std::optional<UserInfo>& scanner,
                                 const std::optional<std::string>& password) override;
    void connectWifi(const std::optional<UserInfo>& scanner, const std::optional<std::string>& password,
                     std::function<void(uint32_t)> done) override;
    void wifiPasswordKept(const std::string& mac) override;

private:
    // Not owned: the controller must outlive this link.
    QVScanController& m_scan;
};

} // namespace qv::app
