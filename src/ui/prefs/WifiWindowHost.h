// What the Wi-Fi scanner list asks of the UI coordinator, the scan job controller and the
// keychain. The application's implementation (CoordinatorWifiHost) forwards to them; tests
// use a fake. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/services/MonitorBridge.h"
#include "platform/plist/PlistValue.h"

namespace qv::ui {

class WifiWindowHost {
public:
    virtual ~WifiWindowHost() = default;

    // ---- searching ----
    // A search of mode 2, 0.5 s apart, 3 sends; an empty address searches the broadcast address.
    virtual uint32_t startSearch(const std::string& address, bool clear) = 0;
    // The finder's current list; nullopt when it cannot be had.
    virtual std::optional<platform::PlistArray> scannerList() = 0;
    // The coordinator's record of the connected Wi-Fi scanner (getScannerInfo).
    virtual std::optional<UserInfo> connectedScanner() = 0;

    // ---- what the rows and the display status read ----
    virtual int activeHardwareType() = 0; // getScanIntValueWithType: 1
    virtual int connectKind() = 0;        // getScannnerConnectStatusUSBorWIFI: 0 none, 1 USB, 2 Wi-Fi
    virtual int signalLevel() = 0;        // getWifiScannerIntensity
    virtual int wifiMode() = 0;           // getWifiScannerWifiMode
    virtual bool cloudMode() = 0;         // getQvCloudMode
    virtual bool cloudDisabled() = 0;     // the process-wide switch
    virtual uint64_t hostId() = 0;        // this computer's
    virtual bool mobileOccupied() = 0;    // isMobileOccupy

    // ---- the coordinator's state ----
    virtual void windowOpened(int windowType) = 0; // setWindowTypeWhenWindowOpen:
    // statusEndNotify, updateDockIcon and setWindowTypeWhenWindowClose.
    virtual void windowClosed() = 0;
    virtual void mobileOccupyChangeIcon() = 0; // wifiConnectmobileOccupyChangeIcon
    virtual void stopAutoConnect() = 0;        // doStopAutoConnectWifiScanner
    // doTryAutoConnectWifiScanner: with getAutoConnectInfo, NO and 0.
    virtual void tryAutoConnect() = 0;
    virtual void setEnabledScanner(const UserInfo& scanner, int specifiedIP, bool remove) = 0;
    virtual void addDeviceByController() = 0;
    virtual void openHelp(const std::string& key) = 0;

    // ---- connecting ----
    // done gets the result once, on the main thread: at once, or later for a first pairing
    // (its key derived off the main thread).
    virtual void connect(const UserInfo& scanner, const std::optional<std::string>& password,
                         std::function<void(uint32_t)> done) = 0;
    // Blocks until the Wi-Fi framework answers.
    virtual uint32_t disconnect(const UserInfo& scanner) = 0;

    // ---- the keychain, label and account the same ----
    virtual int copyPassword(std::string* password, const std::string& account) = 0;
    // kKeychainPending: handed to the keychain, which keeps it without the caller waiting.
    virtual int savePassword(const std::string& password, const std::string& account) = 0;
    virtual int deletePassword(const std::string& account) = 0;

    // The password sheet run again for the coordinator ended (wndPCWifiPSWDidEnd with type 0).
    virtual void passwordSheetEnded(int returnCode, const UserInfo& scanner, const std::string& password) = 0;
};

} // namespace qv::ui
