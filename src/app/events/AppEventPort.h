// What the application's event handlers ask of the rest of the application: the UI
// coordinator, the scan job controller and the OCR helper's process object. Production
// passes CoordinatorEventPort; tests a recording fake. Main thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/plist/PlistValue.h"

namespace qv::app {

// What 'QVIN' reports of the connected scanners.
struct ConnectionState {
    bool mobileOccupy = false; // isMobileOccupy
    bool wifiOccupy = false;   // isWIFIOccupy
    bool toolOccupy = false;   // isToolOccupy
    int slot1OpenType = 0;     // hardware type of the open slot-1 device; 0 none
    int connectedType = 0;     // getScanIntValueWithType: 0
    int deviceCount = 0;       // getScanIntValueWithType: 4
    int firstType = 0;         // getScanIntValueWithType: 2
    bool overWifi = false;     // getScannnerConnectStatusUSBorWIFI is 2
};

class AppEventPort {
public:
    virtual ~AppEventPort() = default;

    // 'welc'/'welq': the refresh, then the wizard's answer (nothing when absent).
    virtual void welcomeWizardEnded(std::optional<int32_t> wizardCheck) = 0;
    // The welcome application this application started; 0 none.
    virtual pid_t welcomeProcess() { return 0; }
    // The welcome application's installed program; empty when unknown.
    virtual std::filesystem::path welcomeProgram() { return {}; }

    // 'qvid'.
    virtual uint32_t registerMainWindow(const std::string& bundleId) = 0;
    virtual uint32_t releaseMainWindow(const std::string& bundleId) = 0;
    virtual bool isRegisterByExtApp() = 0;
    virtual uint32_t doExtAppScan(uint32_t command, uint32_t parameter, const std::string& bundleId) = 0;
    virtual uint32_t saveScannerInfo(const std::string& path, uint32_t callerUid) = 0;
    virtual int monitorStatus() = 0;
    // The language id of an extension application's language index; 0 or 9 for its packages.
    virtual uint32_t checkOcrLanguage(int languageIndex) = 0;

    // 'sfid' and 'qvwt'.
    virtual int extAppWaiting() = 0;             // m_iExtAppWaiting
    virtual pid_t launchingProcess() = 0;         // m_psnLaunching; 0 none
    virtual std::string launchedAppBundleID() = 0; // the scan job's m_strAppBundleID
    virtual void noteApplicationDidTerminate() = 0;
    virtual pid_t quickMenuProcess() = 0;         // the quick menu we launched; 0 none

    // 'QUIT'.
    virtual void setCropResult(std::optional<int64_t> returnCode, std::optional<int64_t> modified) = 0;
    // --- image confirmation ---
    // The image-confirmation helper this application started; 0 none.
    virtual pid_t imageConfirmProcess() { return 0; }
    // Its installed program; empty when unknown.
    virtual std::filesystem::path imageConfirmProgram() { return {}; }
    // --- end image confirmation ---
    // 'cwnd': the link of a device message was clicked (1001 preferences, 1002 sleep help).
    virtual void openPreferencesWindow(int linkID) = 0;
    // The device-message and check-scan helpers this application started; 0 none. Their
    // events are heard from those processes only.
    virtual pid_t deviceMessageProcess() { return 0; }
    virtual pid_t checkScanMessageProcess() { return 0; }
    // 'QMRe' and 'QMCl' (closeData: the decoded "QMCloseData"; nothing when absent or bad).
    virtual void reopenQuickMenu() = 0;
    virtual void quickMenuClosed(const std::optional<platform::PlistDictionary>& closeData) = 0;
    // 'clcs' and 'cscl'.
    virtual bool checkCanScan() = 0;
    virtual void checkScanMessageClosed() = 0;
    // 'QVIN'.
    virtual ConnectionState connectionState() = 0;
    // 'opsf' and 'ocrp': the OCR helper we started; 0 none.
    virtual pid_t ocrHelperProcess() = 0;
    virtual void ocrProcessEnded(bool failed) = 0;
    virtual void ocrPageResult(const platform::PlistDictionary& params) = 0;

    // The resident application to notify: the bundle id when the job's extension
    // application asks for notices ("NeedAENotify" 1, "AENotifyBundleID").
    virtual std::optional<std::string> residentAppToNotify() = 0;
};

} // namespace qv::app
