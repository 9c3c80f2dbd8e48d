// The scan job controller's link to a QVDevCtlkT900Wifi, and the factory that makes both
// with the application's finder. Main thread, except what QVWifiDeviceLink says.
#pragma once

#include "platform/wifi/WifiRecords.h"
#include "scan/wifi/QVWifiDeviceLink.h"

namespace qv::platform {
class QvSvcPCWIFIDeviceFinder;
}

namespace qv {

class QVDevCtlkT900Wifi;

class QVkT900WifiLink final : public QVWifiDeviceLink {
public:
    explicit QVkT900WifiLink(QVDevCtlkT900Wifi& device) : m_device(device) {}

    QVDevCtl& device() override;
    QVResult Initialize(uint16_t productId, int hardwareType, QVUSBDriver* transport) override;
    QVResult CreateDevice(const UserInfo& scanner, const std::string& password, int timeoutSeconds,
                          EventCallback onEvent) override;
    void SetKeyDerivation(bool elsewhere, const platform::QvWifiScannerKey& fresh) override;
    uint8_t NeededKeyCost() override;
    QVResult ReleaseDevice(bool close) override;
    void CloseConnection() override;
    bool GetWifiDevIntensity(uint8_t* status, size_t size) override;
    void CheckButtonClick() override;
    void CancelRead() override;
    bool JobStartSent() override;
    std::optional<UserInfo> ScannerInfo() override;

    // Makes a QVDevCtlkT900Wifi on finder (null: the controller's) and its link.
    static QVWifiDeviceFactory Factory(platform::QvSvcPCWIFIDeviceFinder* finder);

private:
    QVDevCtlkT900Wifi& m_device;
    bool m_bDeriveElsewhere = false;
    platform::QvWifiScannerKey m_freshKey; // cost 0: none; wiped once used
};

} // namespace qv
