// What the layers below the application shell ask of the UI coordinator. The shell
// implements it and publishes it as g_pUIController before the settings store is first
// opened; tests install a fake. Every call is made on the main thread unless noted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/services/MonitorBridge.h"

namespace qv {

namespace settings {
class QVExtAppConfigController;
}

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
    // m_MonitorStatus as last set, not derived again: a window that held a job sets it to 0
    // when it closes to scan on, while the held job still counts as processing.
    virtual uint32_t monitorStatus() { return uint32_t(getMonitorStatus()); }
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
    // --- scan start ---
    // What the scan start asks of the UI coordinator. A window or helper that is not built
    // answers "not shown" / "not used", so the start takes its refusal branch.
    // m_bAppLaunched := false, m_bAppFrontSet := true.
    virtual void resetAppLaunchFlags() {}
    // m_bAcrobatCannotLaunch and m_bAcrobatNeednotLaunch := false.
    virtual void clearAcrobatFlags() {}
    // The coordinator's part of a new job: last scan error 0, multi-crop recall off,
    // first page not drawn, multi-feed window wanted, progress window prepared, scan
    // window reset, timer-scan interval reset.
    virtual void resetForNewScanJob() {}
    // m_bQuickMenu and m_iQuickMenu.
    virtual void setQuickMenu(bool on, int preset)
    {
        (void)on;
        (void)preset;
    }
    // registerApplicationID: the command id of the extension application that registered.
    virtual long registerApplicationID() { return 0; }
    // The process number of an application being launched := none.
    virtual void clearLaunchingProcess() {}
    // getApplicationNameWithIndex: the display name of a popup position ("" none).
    virtual std::string getApplicationNameWithIndex(long position)
    {
        (void)position;
        return {};
    }
    // checkOCREngineExistWithExtAppConfig: a UI error number when the target's OCR engine
    // is missing, else 0 (also while OCR is not built).
    virtual int checkOCREngineExistWithExtAppConfig(const settings::QVExtAppConfigController* config)
    {
        (void)config;
        return 0;
    }
    virtual void initOCREngin() {}
    // isNeedOpenMultiFeedWindow.
    virtual bool isNeedOpenMultiFeedWindow() { return true; }
    // isExtAppCSSepaPageSizeEnabled: the application's separate carrier-sheet size is offered.
    virtual bool isExtAppCSSepaPageSizeEnabled(long size)
    {
        (void)size;
        return false;
    }
    // getEScanModeFromExtAppSettingFileByCommandId: "eScanMode" of that application (0 unread).
    virtual long getEScanModeFromExtAppSettingFileByCommandId(long commandId)
    {
        (void)commandId;
        return 0;
    }
    // isPreCorrectionEnableForEScan.
    virtual bool isPreCorrectionEnableForEScan() { return false; }
    // setExtAppConfigToCropWnd: the job's extension settings for the crop message window.
    virtual void setExtAppConfigToCropWnd(const settings::QVExtAppConfigController* config) { (void)config; }
    // The Wi-Fi scanner was lost (and whether its battery ran out); clearing it.
    virtual bool wifiDisconnected() { return false; }
    virtual bool wifiBatteryRanOut() { return false; }
    virtual void clearWifiDisconnected() {}
    // doWithError:driverError: — shows the UI error of a failed start.
    virtual void doWithError(int uiError, uint32_t driverError)
    {
        (void)uiError;
        (void)driverError;
    }
    // The coordinator's scanning flag.
    virtual void setScanning(bool on) { (void)on; }
    // openErrorWindow:ssUnKnowCd:isCaution: — 0 when shown.
    virtual int openErrorWindow(int uiError, uint32_t unknownCode, bool caution)
    {
        (void)uiError;
        (void)unknownCode;
        (void)caution;
        return 1;
    }
    // openScanWindow: — 0 when the scan window is open for this scan type.
    virtual int openScanWindow(int scanType)
    {
        (void)scanType;
        return 1;
    }
    virtual void closeScanWindow() {}
    virtual void closeContinueScanWindow() {}
    // setOCRSettingPageMode:PageCountSplite:PageSpliteCount:.
    virtual void setOCRSettingPageMode(int pageMode, int split, int splitCount)
    {
        (void)pageMode;
        (void)split;
        (void)splitCount;
    }
    // OCR packages: the base package (languageCheckPakage), a language's package, whether
    // a language offers marker OCR, and the engine's id of a language.
    virtual bool languageCheckPakage() { return false; }
    virtual bool isOCRLanguagePackageInstalled(int languageId)
    {
        (void)languageId;
        return false;
    }
    virtual bool isMarkerOCRLanguage(int languageId)
    {
        (void)languageId;
        return false;
    }
    virtual int ocrEngineLanguageId(int languageId) { return languageId; }
    // The OCR helper for searchable PDF and marker OCR: whether it runs, its cancelled
    // mode, whether OCR is wanted (checkIsDoOCR), launching and briefing it for a scan
    // (false when it could not be), cancelling, and the progress timer.
    virtual bool isOCRProcessRunning() { return false; }
    virtual int getOCRCanceledMode() { return 0; }
    virtual bool checkIsDoOCR() { return false; }
    virtual bool launchOCRProcessForScan(int scanType)
    {
        (void)scanType;
        return false;
    }
    virtual void cancelOCR(int mode) { (void)mode; }
    virtual void startOCRTimerAction() {}
    // An "OK" alert: literal texts, or (localised) keys with a code.
    virtual void msgAlert(const std::string& title, const std::string& text, uint32_t code)
    {
        (void)title;
        (void)text;
        (void)code;
    }
    virtual void msgAlertWithErrCode(const std::string& titleKey, const std::string& textKey, uint32_t code)
    {
        (void)titleKey;
        (void)textKey;
        (void)code;
    }
    // --- end scan start ---
    // --- page intake and output ---
    // timerScanStoped — a cancelled timer scan stopped by its own stop button; the
    // coordinator posts the scan finish itself.
    virtual void timerScanStoped() {}
    // --- end page intake and output ---
    // --- scan finish: hand-off, windows and message boxes of the finish ---
    // Each default answers the "not shown" / "not used" branch.
    // openContinueScanWindow:ssUnKnowCd:.
    virtual void openContinueScanWindow(uint32_t code, uint32_t unknownCode)
    {
        (void)code;
        (void)unknownCode;
    }
    // openEScanMessageWindow: with the notice type (0, 1 blank pages removed, 2 all blank).
    virtual void openEScanMessageWindow(int type) { (void)type; }
    virtual void openCropWindow() {}
    virtual void closeSearchablePDFWindow() {}
    virtual void setFrontProcess() {}
    // m_bAcrobatCannotLaunch, m_bAcrobatNeednotLaunch, m_bQMLaunched.
    virtual bool acrobatCannotLaunch() { return false; }
    virtual void setAcrobatCannotLaunch(bool on) { (void)on; }
    virtual bool acrobatNeednotLaunch() { return false; }
    // getImageHandleMethodBySettings: 1 crop-mode choice, 2 and 3 image confirmation; 0 none.
    virtual int getImageHandleMethodBySettings() { return 0; }
    // launchImgConfirm:confirmType: with the crop-info file; 0 when launched.
    virtual uint32_t launchImgConfirm(const std::string& cropInfoPath, const std::string& confirmType)
    {
        (void)cropInfoPath;
        (void)confirmType;
        return 0xF0000001;
    }
    virtual uint32_t openMultiCropModeSelectionWnd() { return 0xF0000001; }
    virtual void getDetectDocTypeInfoValue() {}
    // isAllPageWhiteForkT300AndJ2180i: every page of the portable models' job was blank.
    virtual bool isAllPageWhiteForkT300AndJ2180i() { return false; }
    // checkIsCurrentExtApp: — the extension application of the job has this bundle id.
    virtual bool checkIsCurrentExtApp(const std::string& bundleId)
    {
        (void)bundleId;
        return false;
    }
    // The rename panel over the result files (openSavePanelAndRenameFiles:); it calls the
    // scan controller's savePanelDidEnd:returnCode:digitValue:returnFiles: with the files,
    // which it may rename or empty. 0 when no panel is shown.
    virtual uint32_t openSavePanelAndRenameFiles(std::vector<std::filesystem::path>& files)
    {
        (void)files;
        return 0;
    }
    // setSuccessRenameFileName: and setCustomFileName: (empty clears the name).
    virtual void setSuccessRenameFileName(bool on) { (void)on; }
    virtual void setCustomFileName(const std::string& name) { (void)name; }
    // Hands the result files to the profile's application (showDoc): 0 handed over or
    // nothing to hand over, -34 no space for the conversion, 144 the application already
    // runs, other codes failed.
    virtual int32_t showDoc(const std::vector<std::filesystem::path>& files)
    {
        (void)files;
        return 0;
    }
    // The same, answered through done on the main thread once the application's launch has
    // answered (the launch itself may run off the main thread); done is dropped when the
    // coordinator goes first.
    virtual void showDocThen(const std::vector<std::filesystem::path>& files, std::function<void(int32_t)> done)
    {
        done(showDoc(files));
    }
    // lauchQuickMenu: 0 when the quick menu was started with the files.
    virtual uint32_t lauchQuickMenu(const std::vector<std::filesystem::path>& files)
    {
        (void)files;
        return 0xF0000001;
    }
    // timerScanStopTimer: the timer scan's countdown is stopped.
    virtual void timerScanStopTimer() {}
    // openWaitCombineImageWindow: the wait window while cropped files are combined.
    virtual void openWaitCombineImageWindow(int waitType) { (void)waitType; }
    // Modal message boxes with texts already localised; the yes-or-no answer is 1 for Yes.
    virtual void msgNotify(const std::string& title, const std::string& text)
    {
        (void)title;
        (void)text;
    }
    virtual int msgNotifyYesOrNo(const std::string& title, const std::string& text)
    {
        (void)title;
        (void)text;
        return 0;
    }
    // The same with No as the default button, for a Yes that deletes files.
    virtual int msgNotifyYesOrNoDefaultNo(const std::string& title, const std::string& text)
    {
        (void)title;
        (void)text;
        return 0;
    }
    // --- end scan finish ---
    // --- start-up and shutdown ---
    // --- end start-up and shutdown ---
    // --- events and hand-off ---
    // The bundle identifier of the extension application that registered its main window;
    // empty when none has.
    virtual std::string registeredExtAppBundleID() { return {}; }
    // The device name of a hardware type ("" when unknown).
    virtual std::string deviceNameOfType(int hardwareType)
    {
        (void)hardwareType;
        return {};
    }
    // --- end events and hand-off ---
    // --- OCR and searchable PDF ---
    // openSearchablePDFWindow — the searchable-PDF progress window for the scan's pages.
    virtual void openSearchablePDFWindow() {}
    // An OK/Cancel box with a help button (helpKey empty: none); title and text already
    // localised. 1 for OK, 0 for Cancel.
    virtual int msgNotifyOKOrCancel(const std::string& title, const std::string& text, const std::string& helpKey)
    {
        (void)title;
        (void)text;
        (void)helpKey;
        return 1;
    }
    // --- end OCR and searchable PDF ---
    // --- Wi-Fi ---
    // The auto-connect records the Wi-Fi search works from (see the scan layer's
    // WifiScannerRecords.h): the stored scanner's record (getAutoConnectInfo), the records of
    // the user's list, most recently used first (getEnabledScannerList), and the scanner the
    // Wi-Fi setup tool configured (getWifiToolScannerInfo); nullopt when there is none, or
    // while the keychain has not answered for the scanner's password (it is asked again
    // once it has).
    virtual std::optional<UserInfo> getAutoConnectInfo() { return std::nullopt; }
    virtual std::optional<platform::PlistArray> getEnabledScannerList() { return std::nullopt; }
    // The address each scanner of the user's list is stored at (MAC address to address): where
    // it last connected. Read from the settings only; the keychain is not asked.
    virtual std::map<std::string, std::string> getStoredScannerAddresses() { return {}; }
    // The auto-connect scanner's MAC address and address, from the settings only (the keychain
    // is not asked); nullopt when none is stored.
    virtual std::optional<std::pair<std::string, std::string>> getAutoConnectScannerAddress() { return std::nullopt; }
    virtual std::optional<UserInfo> getWifiToolScannerInfo() { return std::nullopt; }
    virtual void setWifiToolScannerInfo(const std::optional<UserInfo>& record) { (void)record; }
    // --- end Wi-Fi ---
    // --- menus, device changes and power ---
    // deviceChangeWifi: — a Wi-Fi scanner came or went; the record holds
    // "DeviceInfo_HardwareType", "DeviceInfo_DeviceConnect", "DeviceInfo_Status",
    // "DeviceInfo_NetworkQuorvaneName", "Wifi_Auto_Connected_Mode", "DeviceInfo_ScannerInfo".
    // 0xF0000001 for a null record; the answer is the controller's result otherwise.
    virtual uint32_t deviceChangeWifi(const UserInfo* record)
    {
        (void)record;
        return 0xF0000001;
    }
    // --- end menus, device changes and power ---
    // --- power and firmware ---
    // m_bQMLaunched: the quick menu is up, so a user switch leaves the scanners attached.
    virtual bool quickMenuLaunched() { return false; }
    // --- end power and firmware ---
};

// The process-wide UI coordinator; null until the shell publishes it.
extern QVUIControllerServices* g_pUIController;

} // namespace qv
