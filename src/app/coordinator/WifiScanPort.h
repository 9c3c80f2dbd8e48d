// What the UI coordinator asks of the scan job controller for Wi-Fi scanners: the search's
// list, searches, the auto-connect, and connect or disconnect of one scanner. The
// application links the scan job controller (QVWifiScanLink); tests use a fake. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/services/MonitorBridge.h"

namespace qv::app {

class WifiScanPort {
public:
    virtual ~WifiScanPort() = default;
    virtual uint32_t getWifiScannerList(platform::PlistArray* out) = 0;
    virtual uint32_t startSearchWifiScanner(int kind, const std::optional<std::string>& address, double interval,
                                            int count, bool clear) = 0;
    virtual void doStopAutoConnectWifiScanner() = 0;
    virtual uint32_t doTryAutoConnectWifiScanner(const std::optional<UserInfo>& record, bool first, int type) = 0;
    virtual uint32_t deviceChangeForWifi(bool connect, const std::optional<UserInfo>& scanner,
                                         const std::optional<std::string>& password) = 0;
    // A connect whose result may come later (a first pairing's key derived off the main
    // thread); done runs once with it, on the main thread.
    virtual void connectWifi(const std::optional<UserInfo>& scanner, const std::optional<std::string>& password,
                             std::function<void(uint32_t)> done)
    {
        const uint32_t rc = deviceChangeForWifi(true, scanner, password);
        if (done)
            done(rc);
    }
    // The scanner's password (mac) was just kept in the keychain.
    virtual void wifiPasswordKept(const std::string& mac) { (void)mac; }
};

// The Wi-Fi scanner list's password sheet, run again for a scanner after a wrong password;
// false when the sheet could not be made.
class WifiPasswordSheetPort {
public:
    virtual ~WifiPasswordSheetPort() = default;
    virtual bool runAgain(const UserInfo& scanner) = 0;
};

} // namespace qv::app
