// What the scan job controller asks of the Wi-Fi scanner finder: search requests, the list
// of scanners that answered (as scanner dictionaries, see WifiScannerRecords.h), and the
// scanners' power-on announcements on the reception port. The application's finder speaks
// the discovery protocol of platform/wifi; tests use a scripted one.
//
// Threads: every call comes from the main thread. The announcement callback may come from
// the finder's own thread; the controller moves it to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/plist/PlistValue.h"

namespace qv {

class QVWifiScannerFinder {
public:
    // address and MAC address of a scanner that announced itself.
    using PowerOnCallback = std::function<void(const std::string& address, const std::string& macAddress)>;

    virtual ~QVWifiScannerFinder() = default;

    // Sends count search requests interval seconds apart: kind 0 a general search (address
    // empty), 1 to a scanner that announced itself, 2 to the stored address of the
    // auto-connect scanner. clear empties the list of found scanners first. 0 or an error.
    virtual uint32_t searchScanner(int kind, const std::string& address, double interval, int count, bool clear) = 0;
    // The MAC addresses of the scanners the user paired: the list keeps them ahead of others.
    // connectedAt: the address a paired scanner was connected at, where it is stored; its
    // answer from there is listed ahead of another address's claim.
    virtual void setPairedScanners(const std::vector<std::string>& macAddresses,
                                   const std::map<std::string, std::string>& connectedAt = {})
    {
        (void)macAddresses;
        (void)connectedAt;
    }
    // The scanners found so far; 0 or an error.
    virtual uint32_t getSearchScanner(platform::PlistArray& out) = 0;
    virtual void deleteSearchScanner() = 0;
    // Registers callback for power-on announcements on the UDP port; 0 or an error.
    virtual uint32_t setScannerPowerOnNotification(uint16_t port, PowerOnCallback callback) = 0;
    virtual uint32_t startScannerPowerOnNotification() = 0;
    // --- power and firmware ---
    // Stops the announcements until the next start (the user is switched out).
    virtual void stopScannerPowerOnNotification() {}
    // --- end power and firmware ---
    // The finder's own log: file, level, largest size in KB.
    virtual void setLogInfo(const std::string& file, int level, int maxFileKBSize)
    {
        (void)file;
        (void)level;
        (void)maxFileKBSize;
    }
};

} // namespace qv
