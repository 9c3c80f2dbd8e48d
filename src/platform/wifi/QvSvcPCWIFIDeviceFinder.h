// The Wi-Fi framework's scanner finder: search requests by UDP broadcast (or sent to one
// address), the list of scanners that answered, and the power-on announcements scanners
// send to a reception port. A receiving thread of its own collects the answers; the calls
// return at once.
//
// Threads: every public function may be called from any thread; the power-on callback runs
// on the finder's receiving thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "platform/plist/PlistValue.h"
#include "platform/wifi/WifiSettings.h"

namespace qv::platform {

class QvSvcPCWIFIDeviceFinder {
public:
    // Kinds of search: 0 a general search (broadcast, empty address), 1 the address of a
    // scanner that announced itself, 2 the stored address of the auto-connect scanner.
    enum SearchKind : int32_t { kSearchGeneral = 0, kSearchAnnounced = 1, kSearchStored = 2 };
    // Announcing scanner's address and MAC address.
    using PowerOnCallback = std::function<void(const std::string& ipAddress, const std::string& macAddress)>;

    explicit QvSvcPCWIFIDeviceFinder(QvWifiSettings settings = {});
    ~QvSvcPCWIFIDeviceFinder();
    QvSvcPCWIFIDeviceFinder(const QvSvcPCWIFIDeviceFinder&) = delete;
    QvSvcPCWIFIDeviceFinder& operator=(const QvSvcPCWIFIDeviceFinder&) = delete;

    const QvWifiSettings& settings() const;

    // Sends sendCount search requests, sendTimeInterval seconds apart (the first at once),
    // from the receiving thread; answers collect in the list. Kind 0 sends to the settings'
    // broadcast address, kinds 1 and 2 to ipAddress. clearDeviceList empties the list first.
    // QVSVCPCWIFI_ERR_INVALID_PARAM for a bad kind, address or count; QVSVCPCWIFI_ERR_NETWORK
    // when no socket could be made.
    uint32_t searchScanner(int32_t kind, const std::string& ipAddress, double sendTimeInterval, int32_t sendCount,
                           bool clearDeviceList);
    // The scanners found so far: one device dictionary each ("Name", "ProductID",
    // "MacAddress", "UseIFVersion", "Ip", "HostID", "DeviceStatus", "DeviceQvCloudStatus",
    // "Port"), the latest answer of each MAC address: the paired scanners first, then the
    // others, each in the order first found. The list holds at most 256, and at most 4 from
    // one address unless paired, so a flood of answers never hides a paired scanner; the second
    // and later scanners of every address together take at most 64 places, which leaves room
    // for a scanner not yet paired. A paired scanner with a stored address (where it proved its
    // key) stays at the address it was first found at, unless it answers from the stored one,
    // which takes its entry back; one without (none, or "0.0.0.0") is listed at every address
    // that answers for it (at most 8), so a claim cannot hide it.
    uint32_t getSearchScanner(PlistArray* out) const;
    // The MAC addresses ("02:00:5e:10:20:30", either case) of the scanners the user paired, and
    // for those stored with one, the address each was connected at (MAC address to address).
    void setPairedScanners(const std::vector<std::string>& macAddresses,
                           const std::map<std::string, std::string>& connectedAt = {});
    void deleteSearchScanner();

    // Listens for power-on announcements on this UDP port (of the settings' local address).
    uint32_t setScannerPowerOnNotificationWithPort(uint16_t port, PowerOnCallback callback);
    uint32_t startScannerPowerOnNotification();
    void stopScannerPowerOnNotification();

    // The framework's own log: level 0 off, 1 errors, 2 exchanges; the file is cut to
    // maxFileKBSize. Passwords and image data are never written.
    uint32_t setLogInfo(const std::string& path, int32_t level, uint32_t maxFileKBSize);

    // Search requests sent so far (tests bound their loops with it).
    uint64_t requestsSent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::platform
