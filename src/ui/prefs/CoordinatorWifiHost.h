// The Wi-Fi scanner list's host in the application: the UI coordinator, the scan job
// controller and the keychain. Main thread.
#pragma once

#include "ui/prefs/WifiWindowHost.h"

namespace qv {
// Declared ahead only, since this header needs no more than pointers to the two controllers; code
// that calls them must include their own headers.
class QVScanController;
}
namespace qv::app {
class QVUIController;
}

namespace qv::ui {

// The constructor is private, so Published() is the way to get a host. It holds no scanner state
// of its own: each answer is fetched from the controllers at the time of the call.
class CoordinatorWifiHost final : public WifiWindowHost {
public:
    // The host over the published coordinator and scan job controller; null before both are.
    static CoordinatorWifiHost* Published();

    uint32_t startSearch(const std::string& address, bool clear) override;
    // This implementation always returns a list, possibly an empty one, and never nullopt.
    std::optional<platform::PlistArray> scannerList() override;
    std::optional<UserInfo> connectedScanner() override;
    int activeHardwareType() override;
    int connectKind() override;
    int signalLevel() override;
    int wifiMode() override;
    bool cloudMode() override;
    bool cloudDisabled() override;
    uint64_t hostId() override;
    bool mobileOccupied() override;
    void windowOpened(int windowType) override;
    void windowClosed() override;
    void mobileOccupyChangeIcon() override;
    void stopAutoConnect() override;
    void tryAutoConnect() override;
    void setEnabledScanner(const UserInfo& scanner, int specifiedIP, bool remove) override;
    void addDeviceByController() override;
    void openHelp(const std::string& key) override;
    // A missing password is handed on as nullopt, which stays distinct from an empty one.
    void connect(const UserInfo& scanner, const std::optional<std::string>& password,
                 std::function<void(uint32_t)> done) override;
    uint32_t disconnect(const UserInfo& scanner) override;
    int copyPassword(std::string* password, const std::string& account) override;
    int savePassword(const std::string& password, const std::string& account) override;
    int deletePassword(const std::string& account) override;
    void passwordSheetEnded(int returnCode, const UserInfo& scanner, const std::string& password) override;

private:
    // Neither pointer is checked here; Published() refuses null ones before it constructs.
    CoordinatorWifiHost(app::QVUIController* ui, QVScanController* scan) : m_ui(ui), m_scan(scan) {}

    // Neither controller is owned. Published() compares both pointers with the current ones to
    // decide whether this host still fits.
    app::QVUIController* m_ui;
    QVScanController* m_scan;
};

} // namespace qv::ui
