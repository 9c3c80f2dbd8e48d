// The scan job controller's hold on its Wi-Fi scanner object: the Wi-Fi class's own calls
// (open with a scanner dictionary and password, release, the framework connection, the
// Wi-Fi status, the button and the image read), each taking the object's device lock
// itself. The object stays a QVDevCtl owned by m_kT900WifiDevCtl; the link only reaches it.
// The application links QVDevCtlkT900Wifi; tests link a scripted object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ResultCodes.h"
#include "core/services/MonitorBridge.h"
#include "platform/wifi/WifiRecords.h"

namespace qv {

class QVDevCtl;
class QVUSBDriver;

class QVWifiDeviceLink {
public:
    // The framework's connection events (scanner dictionary, event number); framework thread.
    using EventCallback = std::function<void(const UserInfo& scanner, int event)>;

    virtual ~QVWifiDeviceLink() = default;
    virtual QVDevCtl& device() = 0;
    // Main thread, before the object goes into slot 1: product id, hardware type, transport.
    virtual QVResult Initialize(uint16_t productId, int hardwareType, QVUSBDriver* transport) = 0;
    // Reserves and opens the scanner; 0 or the framework's code (0x20005 wrong password).
    virtual QVResult CreateDevice(const UserInfo& scanner, const std::string& password, int timeoutSeconds,
                                  EventCallback onEvent) = 0;
    // For the next CreateDevice: elsewhere, a first pairing ends with 0x30007 (nothing
    // derived, NeededKeyCost() the scanner's cost); fresh, a key the caller derived since.
    virtual void SetKeyDerivation(bool elsewhere, const platform::QvWifiScannerKey& fresh)
    {
        (void)elsewhere;
        (void)fresh;
    }
    virtual uint8_t NeededKeyCost() { return 0; }
    // Releases the scanner; close also ends the framework connection.
    virtual QVResult ReleaseDevice(bool close) = 0;
    // Closes the framework's control connection; the reservation stays.
    virtual void CloseConnection() = 0;
    // The scanner's Wi-Fi status record (19 bytes: intensity at 4, mode at 6); false when
    // it could not be read.
    virtual bool GetWifiDevIntensity(uint8_t* status, size_t size) = 0;
    virtual void CheckButtonClick() = 0;
    // Cancels the pending image read (the kT300's continue-scan button).
    virtual void CancelRead() = 0;
    // The job-start command has gone to the scanner (sleep events matter only then).
    virtual bool JobStartSent() = 0;
    // The scanner dictionary the object was opened with.
    virtual std::optional<UserInfo> ScannerInfo() = 0;
};

// Makes the Wi-Fi object and its link; the link reaches the object it returns.
struct QVWifiDeviceParts {
    std::unique_ptr<QVDevCtl> object;
    std::unique_ptr<QVWifiDeviceLink> link;
};
using QVWifiDeviceFactory = std::function<QVWifiDeviceParts()>;

} // namespace qv
