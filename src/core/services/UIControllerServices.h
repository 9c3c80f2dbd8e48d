// What the layers below the application shell ask of the UI coordinator. The shell
// implements it and publishes it as g_pUIController before the settings store is first
// opened; tests install a fake. Every call is made on the main thread unless noted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/services/MonitorBridge.h"

namespace qv {

class QVUIControllerServices {
public:
    virtual ~QVUIControllerServices() = default;

    // The coordinator's integer state query; -1 for an unknown kind. Kind 1: the active
    // hardware type; kind 11: the current window type (0 when no window is open).
    virtual int getScanIntValueWithType(int kind) = 0;
    // Stores type as the current window type.
    virtual void setWindowTypeWhenWindowOpen(int type) = 0;
    // Reads or writes an application-wide numbered setting (-1 when the key is absent).
    virtual int readIntValueFromMainConfigWithKey(int key) = 0;
    virtual void saveIntValueForMainConfigValue(int value, int key) = 0;
    // True while an extension application has reserved the scanner for itself.
    virtual bool isRegisterByExtApp() = 0;
    // 1 when the application with this command id supports eScan mode, else 0.
    virtual long checkAppWhetherSupportEScan(long commandId) = 0;
    // 1 when the application-wide "QvCloud Mode" is 1, else 0.
    virtual int getQvCloudMode() = 0;

    // Members read or written by the layers below.
    virtual bool quickMenuOn() = 0;         // m_bQuickMenu
    virtual int quickMenuPreset() = 0;      // m_iQuickMenu, 1..4; 0 is no preset
    virtual void setAppExitError(bool) = 0; // m_bAppExitError
    virtual int32_t latestCustomPageID(bool overheadFamily) = 0;          // m_iLastestCustomPageID(W730)
    virtual void setLatestCustomPageID(bool overheadFamily, int32_t id) = 0;

    // Asked by the core services' application and screen helpers.
    // The main display's height and width in pixels; false when there is none.
    virtual bool mainScreenSize(short* height, short* width)
    {
        (void)height;
        (void)width;
        return false;
    }
    // Asks the application to terminate (after the OCR engine was freed).
    virtual void terminateApplication() {}
    // The application delegate's watch of a launched settings application; called on a new
    // thread with "NSApplicationProcessSerialNumberHigh"/"...Low" (the process) and
    // "NSApplicationPath".
    virtual void checkApplicationSettingStatus(const UserInfo& info) { (void)info; }
    // --- scan controller: device changes, job control ---
    // deviceChange:deviceConnect:status: — a scanner of that hardware type came or went;
    // status 2 means handed to the cloud service. The answer is the controller's result.
    virtual uint32_t deviceChange(int hardwareType, bool connect, int status)
    {
        (void)hardwareType;
        (void)connect;
        (void)status;
        return 0;
    }
    // setAutoSleepWhenDeviceConnect: — applies the automatic power-off setting.
    virtual void setAutoSleepWhenDeviceConnect(int hardwareType) { (void)hardwareType; }
    // Refreshes and answers m_MonitorStatus (0 idle when nothing is shown).
    virtual int getMonitorStatus() { return 0; }
    virtual void setMonitorStatus(int status) { (void)status; }
    // m_bAppExitError.
    virtual bool appExitError() { return false; }
    virtual void updateDockMenu() {}
    virtual void updateDockIcon() {}
    // doUpdateScanStatus: with a scan-status code.
    virtual void doUpdateScanStatus(uint32_t code) { (void)code; }
    virtual void doScanFinishForJ2180() {}
    virtual void setScanWindowScanCancelStatus(bool on) { (void)on; }
    // isJ2180A3Half: an A3 half is held by the portable model.
    virtual bool isJ2180A3Half() { return false; }
    virtual void statusEndNotify() {}
    virtual void updateRegisterStatusAfterScan() {}
    virtual void resetTimerScanInterval() {}
    // addScanPreviewImage: — a preview for the scan window (device thread).
    virtual void addScanPreviewImage(std::unique_ptr<QVScanPreview> preview) { (void)preview; }
    // Brings the application to the front and shows a message box with a help button: the
    // title, the text formatted with code and the help page are localisation keys; the box's answer.
    virtual int showMessageWithHelp(const std::string& titleKey, const std::string& textKey, uint32_t code,
                                    const std::string& helpKey)
    {
        (void)titleKey;
        (void)textKey;
        (void)code;
        (void)helpKey;
        return 0;
    }
    // closeAllSheetWindow: ends the sheet attached to each window.
    virtual void closeAllSheetWindow() {}
    // --- end scan controller ---
};

// The process-wide UI coordinator; null until the shell publishes it.
extern QVUIControllerServices* g_pUIController;

} // namespace qv
