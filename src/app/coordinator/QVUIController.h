// The one UI coordinator: it owns every window and the tray icon, keeps the state that the
// menus, the tray, the dispatcher and the scan job controller consult (the monitor status,
// the window type, the quick-menu and extension-application state), runs the scan flow on
// the main thread, and is published as g_pUIController once it is built. Its operations
// are spread over files by topic: QVUIControllerScanFlow.cpp (button, status, errors),
// QVUIControllerWindows.cpp (opening and closing windows), QVUIControllerDock.cpp (tray
// icon, badge and menu), QVUIControllerScanWindow.cpp (scan-window services, countdown).
// Main thread only, except addScanPreviewImage (a device thread).
#pragma once

#include <sys/types.h>

#include <QImage>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/windows/AboutWindowPort.h"
#include "app/windows/AlertWindowPort.h"
#include "app/windows/ContinueScanWindowPort.h"
#include "app/coordinator/CoordinatorCommands.h"
#include "app/tray/DockIconRules.h"
#include "app/windows/EScanMessageWindowPort.h"
#include "app/windows/ErrorWindowPort.h"
#include "app/windows/MessageNotifierPort.h"
#include "app/coordinator/MonitorStatusRules.h"
#include "app/windows/MultiFeedWindowPort.h"
#include "app/windows/PreferencesWindowPort.h"
#include "app/events/QuickMenuSettingFile.h" // quick menu and ocr set-up
#include "app/windows/ScanWindowPort.h"
#include "app/windows/SearchablePDFWindowPort.h"
#include "app/windows/SettingsWindowPort.h"
#include "app/coordinator/TimerScanCountdown.h"
#include "app/windows/WaitWindowPort.h"
#include "app/coordinator/WifiScanPort.h"
#include "app/windows/WindowFactory.h"
#include "core/services/UIControllerServices.h"
#include "core/util/SerialWorker.h"
#include "platform/launch/DocumentHandOff.h"
#include "platform/launch/ProcessLauncher.h"
#include "platform/clock/Clock.h"
#include "scan/controller/QVRepeatingTimer.h"

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace qv {
class QVDevCtl;
}

namespace qv::app {

struct CoordinatorWindows;
class DeviceStatePort;
class MenuControllerPort;
class ScanJobPort;

// What the coordinator reads of the connected devices and who holds them (filled by the
// device-change handling; the tray icon is chosen from it).
struct ConnectedDevices {
    std::vector<DockIconDevice> devices;
    bool activeOnWifi = false;
    bool occupiedByMobile = false; // isMobileOccupy
    bool occupiedByCloud = false;  // isDeviceQvCloudOccupied
    bool throughTool = false;      // isToolOccupy
    bool cloudToolHolds = false;   // isQvCloudToolOccupy
    bool wifiHolds = false;        // isWIFIOccupy
    bool cloudEnabledIgnoringOccupancy = false;
};

class QVUIController final : public QObject, public QVUIControllerServices, public CoordinatorCommands {
public:
    // init: every member at its initial value; g_pUIController cleared.
    QVUIController(ScanJobPort& scan, MenuControllerPort* menu = nullptr);
    ~QVUIController() override;

    // construct: the notifier bridges and the long-lived windows, then publishes itself and
    // repairs the settings. 0xF0000001 when a window could not be made (start-up reports it;
    // the coordinator then stays unpublished).
    uint32_t construct();
    // What the tray icon does not wait for, run once the launch has finished: the notifier
    // helpers start, and the extension-application list is refreshed unless construct had
    // to do it (a first start, whose new settings store takes the list in). Once.
    void afterLaunch();

    // ---- record queries ----
    // getWindowController: the window of a kind (the window-type codes where both exist).
    CoordinatedWindow* getWindowController(int kind);
    void setWindowTypeWhenWindowClose() { m_iWindowType = 0; }
    bool getBoolValueWithType(int type);
    bool isJ2180A3Half() override;
    bool isExtAppCSSepaPageSizeEnabled(long pageSizeCode) override;
    // The help menu is the application's own on this platform: nothing to swap.
    void saveHelpMenuOfOS() {}
    void restoreHelpMenuOfOS() {}

    // ---- accessors ----
    int getCurrentDeviceType();
    int getDisconnectDeviceType() const { return m_iDisconnectDeviceType; }
    void setScanWindowStatus(int status) { m_iScanWindowStatus = status; }
    void resetTimerScanInterval() override { m_iTimerScanInterval = -1; }
    void setNeedOpenMultiFeedWindow(bool v) { m_bNeedOpenMultiFeedWindow = v; }
    bool isNeedOpenMultiFeedWindow() override { return m_bNeedOpenMultiFeedWindow; }
    void setMultiFeedNeedDeleteFile(bool v) { m_bMultiFeedDeleteFile = v; }
    bool multiFeedNeedDeleteFile() const { return m_bMultiFeedDeleteFile; }
    void setCheckScanMassageOpenning(bool v) { m_bCheckMsgWindowOpenning = v; }
    bool checkScanMassageOpenning() const { return m_bCheckMsgWindowOpenning; }
    void setDeviceWifiDisconnect(bool v) { m_bDeviceWifiDisconnect = v; }
    bool getDeviceWifiDisconnect() const { return m_bDeviceWifiDisconnect; }
    bool getBatteryLostDisconnect() const { return m_bIsBatteryLostDisconnect; }
    void setSuccessRenameFileName(bool v) override { m_bSuccessRenameFileName = v; }
    void setCustomFileName(const std::string& name) override
    {
        m_strCustomFileName = name.empty() ? std::nullopt : std::optional<std::string>(name);
    }
    void setIsFirstPageDrawed(bool v) { m_bIsFirstPageDrawed = v; }
    bool isFirstPageDrawed() const { return m_bIsFirstPageDrawed; }
    void setLastScanError(int e) { m_siLastScanError = e; }
    int lastScanError() const { return m_siLastScanError; }

    // ---- scan flow ----
    // A scan error that no window showed: its UI number, message key and text.
    struct UnshownScanError {
        int uiError = 0;
        std::string messageKey;
        std::string text;
    };
    // The last one since start-up; the run command reports it.
    const std::optional<UnshownScanError>& lastUnshownScanError() const { return m_lastUnshownError; }
    // The last error that ended a scan job since start-up (shown or not): its UI number and the
    // code the job ended with; the run command reports it.
    struct JobError {
        int uiError = 0;
        uint32_t code = 0;
    };
    const std::optional<JobError>& lastJobError() const { return m_lastJobError; }
    bool checkCanScan();
    void statusEndNotify() override;
    static int convertErrcode(uint32_t code, int activeHardwareType);
    // doWithError:driverError: — 0 when the window was shown, 0xF0000001 when it was not.
    uint32_t doWithErrorResult(int uiError, uint32_t driverError);
    void doWithError(int uiError, uint32_t driverError) override { doWithErrorResult(uiError, driverError); }
    int openCheckGlossyPaperAlert();
    uint32_t openMsgAlertWindowWithErrorCode(int code);
    std::optional<UserInfo> getCheckScanMessage(bool active);
    std::optional<UserInfo> getQMStatus();
    void openCheckScanMessageWithRecievedData(const UserInfo& message);
    void closeCheckScanMessageWindow();

    // ---- window opening and closing ----
    bool isScanWindowOpenning();
    bool isQMPopWindowOpening();
    bool isClickMenuOpening();
    bool canDoContinueScan();
    // 0 when the scan may run: with no scan window in this build the scan runs without one,
    // as with "Show Scan Window" off.
    int openScanWindow(int mode) override;
    void closeScanWindow() override;
    // openContinueScanWindow:ssUnKnowCd: — the second code is not read.
    void openContinueScanWindow(uint32_t code, uint32_t unknownCode) override;
    int openContinueScanWindowResult(int code);
    void openMainWindow() override;
    void openEscanMainWindow() override;
    void openManagerSettingWinndow();
    void openClickMenu();
    void closeClickMenu();
    void openManipulateWindow();
    void openAboutWinndow();
    // The version window with the device-information list, while the status is 0.
    void openFileVerWindow();
    // Starts the online updater (OnlineUpdater.h), or tells the user it is not installed.
    void launchOnlineUpdate();
    void openPreferencesWindowWithSelectTab(int tab);
    void openPCWifiWindow();
    void openQMPopWindow();
    void closeQMPopWindow();
    void closeMainWindow();
    void closeEscanMainWindow();
    void openMutiFeedWindow();
    void closeMultiFeedWindow();
    void openErrorWindowWhenSleepOrPowerOff();
    void openWaitCombineImageWindow(int waitType) override;
    void closeWaitCombineImageWindow();
    void closeSearchablePDFWindow() override;
    void openCropWindow() override;
    // The close paths of the windows that hold a finished scan: each hands the files on
    // and ends the job. Also run as the default answer when such a window does not open.
    void cropMsgWindowCloseCallBack();
    void setExtAppConfigToCropWnd(const settings::QVExtAppConfigController* config) override;
    void escanMsgWindowCloseCallBack();
    // The multi-feed review's finish: the stored keep/delete choice applied, the job ended.
    void finishMultiFeedReview();
    void openEScanMessageWindow(int messageType) override { openEScanMessageWindowResult(messageType); }
    // 0 when shown; 0xF0000001 for a bad type or a window that cannot be made.
    uint32_t openEScanMessageWindowResult(int messageType);
    void setQuorvaneWindow(int windowType, bool enable);
    // sendAppleEventToReisdingApp: — the resident extension application hears of a window
    // opened (2) or closed (0) during its scan; nothing without the application's events.
    void sendAppleEventToReisdingApp(int code);
    // sendAppleEvent: 'qvsm'/'eced' with {"code": code} under 'qvec' to the application of
    // bundleId, not waiting for a reply; 0, or the send's result (-600: not running).
    int sendAppleEvent(const std::string& bundleId, int code);

    // ---- tray icon and menu ----
    int getDockIconType();
    const QImage& dockIconImage() const { return m_dockIcon; }
    QMenu* dockMenu() const { return m_dockMenu.get(); }
    // The tray's menu on its own, at the pointer: the commands where no tray shows them.
    void popUpDockMenu();
    bool isDockMenuPoppedUp() const;
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    // The scan job controller as the windows reach it.
    ScanJobPort& scanJob() { return m_scan; }
    // The helper program a notifier bridge started; 0 when none runs.
    pid_t notifierProcess(NotifierKind kind);
    void setConnectedDevices(const ConnectedDevices& devices) { m_devices = devices; }
    void setOccupyStatus(int status) { m_iOccupyStatus = status; }

    // ---- scan-window services and countdown ----
    void addScanPreviewImage(std::unique_ptr<QVScanPreview> preview) override;
    void setScanWindowScanCancelStatus(bool status) override;
    void setOriginalImagePreviewForW730(const UserInfo& info);
    void timerScanStopTimer() override;
    void timerScanStoped() override;
    void countDownStartWithSecounds(int seconds);
    const TimerScanCountdown& countdown() const { return m_countdown; }
    int timerScanInterval() const { return m_iTimerScanInterval; }

    // ---- QVUIControllerServices ----
    int getScanIntValueWithType(int kind) override;
    void setWindowTypeWhenWindowOpen(int type) override { m_iWindowType = type; }
    int readIntValueFromMainConfigWithKey(int key) override;
    // The profile's "Show Scan Window" (a setting of the store, not of the main settings).
    bool showScanWindowSetting();
    void saveIntValueForMainConfigValue(int value, int key) override;
    bool isRegisterByExtApp() override { return m_bRegisterByExtApp; }
    // The defaults file's "eScanCheckCorrectImage" (ProductPlists).
    bool isPreCorrectionEnableForEScan() override;
    long checkAppWhetherSupportEScan(long commandId) override;
    int getQvCloudMode() override;
    bool quickMenuOn() override { return m_bQuickMenu != 0; }
    int quickMenuPreset() override { return m_iQuickMenu; }
    void setAppExitError(bool v) override { m_bAppExitError = v; }
    // Posts the end of the main loop: the shell's shutdown steps run after it.
    void terminateApplication() override;
    int32_t latestCustomPageID(bool overhead) override
    {
        return overhead ? m_iLastestCustomPageIDW730 : m_iLastestCustomPageID;
    }
    void setLatestCustomPageID(bool overhead, int32_t id) override
    {
        (overhead ? m_iLastestCustomPageIDW730 : m_iLastestCustomPageID) = id;
    }
    int getMonitorStatus() override;
    void setMonitorStatus(int status) override;
    bool appExitError() override { return m_bAppExitError; }

    // ---- what the scan start asks (the record's members) ----
    void resetAppLaunchFlags() override
    {
        m_bAppLaunched = false;
        m_bAppFrontSet = true;
    }
    void clearAcrobatFlags() override { m_bAcrobatCannotLaunch = m_bAcrobatNeednotLaunch = false; }
    void resetForNewScanJob() override;
    void setQuickMenu(bool on, int preset) override
    {
        m_bQuickMenu = on ? 1 : 0;
        m_iQuickMenu = preset;
    }
    long registerApplicationID() override { return m_iRegisterExtAppID; }
    void clearLaunchingProcess() override { m_psnLaunching = 0; }
    void setScanning(bool on) override { m_bIsScanning = on; }
    bool wifiDisconnected() override { return m_bDeviceWifiDisconnect; }
    bool wifiBatteryRanOut() override { return m_bIsBatteryLostDisconnect; }
    void clearWifiDisconnected() override { m_bDeviceWifiDisconnect = false; }

    // ---- what the scan finish asks ----
    bool acrobatCannotLaunch() override { return m_bAcrobatCannotLaunch; }
    void setAcrobatCannotLaunch(bool on) override { m_bAcrobatCannotLaunch = on; }
    bool acrobatNeednotLaunch() override { return m_bAcrobatNeednotLaunch; }
    void msgNotify(const std::string& title, const std::string& text) override;
    int msgNotifyYesOrNo(const std::string& title, const std::string& text) override;
    int msgNotifyYesOrNoDefaultNo(const std::string& title, const std::string& text) override;
    int showMessageWithHelp(const std::string& titleKey, const std::string& textKey, uint32_t code,
                            const std::string& helpKey) override;
    void msgAlert(const std::string& title, const std::string& text, uint32_t code) override;
    void msgAlertWithErrCode(const std::string& titleKey, const std::string& textKey, uint32_t code) override;
    int msgNotifyOKOrCancel(const std::string& title, const std::string& text, const std::string& helpKey) override;
    void closeAllSheetWindow() override;
    bool isAllPageWhiteForkT300AndJ2180i() override;
    long getEScanModeFromExtAppSettingFileByCommandId(long commandId) override;
    // The primary screen's size; false without one.
    bool mainScreenSize(short* height, short* width) override;

    // ---- CoordinatorCommands ----
    int windowType() override { return m_iWindowType; }
    uint32_t monitorStatus() override { return m_MonitorStatus; }
    void updateMonitorStatus() override;
    void updateDockMenu() override;
    void updateDockIcon() override;
    void doScanClick(const UserInfo& info) override;
    void doScanError() override;
    void doUpdateScanStatus(uint32_t code) override;
    void doScanCancel() override;
    bool isScanWindowPreviewShowComplete() override;
    bool getExtAppIgnoreScannerBtn() override { return m_bIgnoreScannerBtnByExtApp; }
    void startFeedingWithScanningSide(int sides) override;
    void continueScanWhenCropIsOpenning() override;
    void doScanFinishForJ2180() override;
    void doHW400StopButtonClick() override;
    void class1WaitStart() override;
    void timerScanCountdownStart() override;
    void W730ScanCountdownStart() override;
    void cancelTimerScan() override;
    void finishImageCombine(const UserInfo& info) override;
    int openDeviceSleepMessage(int kind, int deviceType) override;
    void setBatteryDevDisconnectMsgCanShow(bool canShow) override;
    void deviceChangeWithInfo(const UserInfo& info) override;
    void doDeviceChange() override;
    void setBatteryInfo(const UserInfo& info) override;
    void openBatteryMessage(const UserInfo& info) override;
    UserInfo getBatteryInfo() override { return m_dicBatteryInfo; }
    void openOccupyErrWindow() override;
    void refreshWifiItem() override;
    void doWifiAutoConnected(const UserInfo& info) override;
    void openUserLogInPopMessage() override;
    int OCRAlertReturnCode() override;
    void resetOCRAlertReturnCode() override;
    void refreshSearchablePDFWindow(const UserInfo& info) override;
    // initOCRWindow: a fresh progress window for the coming scan (at each new job).
    void initOCRWindow();
    void setOCRSettingPageMode(int pageMode, int split, int splitCount) override;
    void startOCRTimerAction() override;
    void openSearchablePDFWindow() override;
    bool isContinueScanWindowOpenning() override;
    void closeContinueScanWindow() override;
    bool isErrorWindowOpenning() override;
    int openErrorWindow(int uiError, uint32_t unknownCode, bool isCaution) override;
    std::string creatDeviceNameByNameFormat(int deviceType) override;
    void setFrontProcess() override;
    void makeQuickMenuTaskTerminate() override;
    std::optional<std::string> scanResultFilePath() override { return m_urlScanResultFilePath; }
    void setQMLaunched(bool launched) override { m_bQMLaunched = launched; }

    // --- start-up and shutdown ---
    // The watcher of a settings application that LauchAppSetting started (its own thread).
    void checkApplicationSettingStatus(const UserInfo& info) override;
    // --- end start-up and shutdown ---

    // --- events and hand-off ---
    // Extension applications that register their main window (QVUIControllerExtApp.cpp);
    // the codes of QVAssociatedAPPParam.h.
    uint32_t registerMainWindowWithSettings(const std::string& bundleId);
    uint32_t releaseMainWindowWithSettings(const std::string& bundleId);
    void setExtAppIgnoreScannerBtn(const std::string& infoFile);
    // Drops the registration; the Quick Menu mode comes back from the settings of that device type.
    void releaseExtAppRegistration(int quickMenuDeviceType);
    void updateRegisterStatusAfterScan() override;
    std::string registeredExtAppBundleID() override
    {
        return m_bRegisterByExtApp ? m_strRegisteredBundleID : std::string();
    }
    std::string deviceNameOfType(int hardwareType) override { return creatDeviceNameByNameFormat(hardwareType); }
    // Hand-off of finished scans (QVUIControllerHandOff.cpp, QVUIControllerQuickMenu.cpp).
    void showDocThen(const std::vector<std::filesystem::path>& files, std::function<void(int32_t)> done) override;
    uint32_t lauchQuickMenu(const std::vector<std::filesystem::path>& files) override;
    uint32_t launchAcrobat();
    // createScanResultFile:withScanFilePath:withSettingFile:doBookHosei: — 0, 4097 or the
    // writer's code; *slot gets the new file.
    int createScanResultFile(std::optional<std::string>* slot, const std::vector<std::filesystem::path>& files,
                             const std::optional<std::string>& settingFile, bool bookHosei);
    // The quick menu's process while it runs; 0 when none.
    int64_t quickMenuPid() const { return m_pidQuickMenu; }
    // handleCheckQuickMenuRunning: — the watch timer's check.
    void handleCheckQuickMenuRunning();
    void stopQuickMenuWatch();
    // The usage record of a hand-off (QVUIControllerUsageInfo.cpp); appName: the receiving
    // application's file name, nothing when no application received the files.
    void writeUsageRecord(const std::optional<std::string>& appName);
    std::vector<std::string> m_arrScanFilesToQM; // the quick menu's two arguments
    std::function<void()> m_onQuickMenuEnded;    // the "QMCLOSE" clean-up, set by the wiring
    // createInfoForCollectTool: the scan's usage record; nothing without an active device.
    std::function<std::optional<platform::PlistValue>()> m_makeUsageRecord;
    // The waiting extension application ended (noteApplicationDidTermainal: without a notice).
    void noteExtAppEnded();
    std::string m_strRegisteredBundleID; // bundle id of the registered application
    int64_t m_pidQuickMenu = 0;          // the quick menu we launched
    int64_t m_pidExtAppWaiting = 0;      // the extension application launched with "Wait"
    std::unique_ptr<QTimer> m_timerCheckQMRunning;
    // --- end events and hand-off ---

    // --- OCR and searchable PDF ---
    // The scan controller's OCR link, seen from the scan start.
    bool isOCRProcessRunning() override;
    int getOCRCanceledMode() override;
    bool checkIsDoOCR() override;
    bool launchOCRProcessForScan(int scanType) override;
    void cancelOCR(int mode) override;
    // Language packages (the installed traineddata files).
    bool languageCheckPakage() override;
    bool isOCRLanguagePackageInstalled(int languageId) override;
    bool isMarkerOCRLanguage(int languageId) override;
    int ocrEngineLanguageId(int languageId) override;
    // initOCREngin — the engine for the coming scan's language (fallbacks: the interface
    // language's resource language, then English); loaded again only when it changes.
    void initOCREngin() override;
    // loadEngine false (the launch): the settings are read and checked, but the language
    // data, heavy and unused until a scan asks for OCR, is left to the first scan.
    int initOCREnginResult(bool loadEngine = true);
    // Main thread: blocks until the jobs given to the worker so far have run; their results
    // arrive on the main loop after.
    void waitForWorker();
    // checkOCREngineExistWithExtAppConfig: — 151 when OCR is wanted and no engine serves it.
    int checkOCREngineExistWithExtAppConfig(const settings::QVExtAppConfigController* config) override;
    // --- end OCR and searchable PDF ---

    // --- quick menu and ocr set-up ---
    // getApplicationNameWithIndex: — m_strApplicationName of a popup position ("" none).
    std::string getApplicationNameWithIndex(long position) override;
    // The label of the extension application registered with the settings window.
    std::optional<std::string> getRegisterApplicationName();
    // checkIsCurrentExtApp: — the job's target application is the extension application with
    // this bundle id (case aside).
    bool checkIsCurrentExtApp(const std::string& bundleId) override;
    // The eScan mode is on for what is connected (the tray click and the pop-up's text).
    bool isLeftPopShowEscanModeMSG();
    // m_iDetectDocTypeInfo from the scan's sheets (unchanged without them).
    void getDetectDocTypeInfoValue() override;
    // Writes the quick menu's settings file; its path, nullopt when it could not be made.
    std::optional<std::string> createScanSettingFileToQuickMenu();
    // The quick menu we launched to the front, while it runs (the application became active).
    void setQuickMenuActive();
    // The application launched with the files comes back to the front.
    void setExtAppActive();
    std::unique_ptr<QVQuickMenuParam> m_pQMParam; // made by the first quick-menu launch
    // What the settings file says of the scan; the scan job controller's when unset (tests).
    std::function<std::optional<QuickMenuScanFacts>()> m_quickMenuScanFacts;
    // --- end quick menu and ocr set-up ---

    // --- Wi-Fi ---
    // What the user told the system about Wi-Fi scanners (the application-wide settings 109,
    // 110, 113, 126, 128 and the keychain), turned into auto-connect records for the scan
    // job controller; the password sheet's end and the results of automatic connections.
    // Main thread. A keychain look-up may show the keychain's own prompt.
    void setDisconnectMacAddress(const std::optional<std::string>& mac);
    void deleteDisconnectMacAddress(const std::optional<std::string>& mac);
    std::optional<std::string> getWifiAutoConnectedIPFromV10L10();
    std::optional<platform::PlistArray> getWifiConnectedMacAddressFromV10L10();
    void saveWifiConnectedMacAddressToV10L10(const std::optional<std::string>& mac);
    void setAutoConnectScannerInfo(const std::optional<UserInfo>& deviceChange);
    void setEnabledScannerListWithConnectedInfo(const std::optional<UserInfo>& scanner, int specifiedIP, bool remove);
    void modifyEnabledScannerListInfo(const std::optional<UserInfo>& scanner);
    std::optional<platform::PlistArray> getEnabledScannerList() override;
    std::map<std::string, std::string> getStoredScannerAddresses() override;
    std::optional<std::pair<std::string, std::string>> getAutoConnectScannerAddress() override;
    std::optional<UserInfo> getAutoConnectInfo() override;
    // The setup tool's scanner from the wizard's property list: nullopt when its name or MAC
    // address is missing, an empty record when the file cannot be read.
    std::optional<UserInfo> getWifiToolPlistScannerInfo();
    std::optional<UserInfo> getWifiToolScannerInfo() override { return m_dictWifiToolScannerInfo; }
    void setWifiToolScannerInfo(const std::optional<UserInfo>& record) override { m_dictWifiToolScannerInfo = record; }
    const platform::PlistArray& getWifiScannerListByScanController();
    uint32_t startSearchWifiScanner(int kind, const std::optional<std::string>& address, double interval, int count,
                                    bool clear);
    void doStopAutoConnectWifiScanner();
    // done gets the result once it is known (later for a first pairing, whose key is derived
    // off the main thread); main thread.
    void connectToSpecialDevice(const std::optional<UserInfo>& scanner, const std::optional<std::string>& password,
                                std::function<void(uint32_t)> done = nullptr);
    uint32_t disconnectWithSpecialDevice(const std::optional<UserInfo>& scanner);
    void setScannerInfo(const std::optional<UserInfo>& scanner);
    std::optional<UserInfo> getScannerInfo() const { return m_dictScannerInfo; }
    // What the password sheet gives back: the scanner, the typed password and the connect
    // type (0 connect now, 1 and 2 hand to the auto-connect by MAC or by address).
    struct PCWifiPasswordSheet {
        UserInfo scanner;
        std::string password;
        int connectType = 0;
    };
    // returnCode 1: the user confirmed; anything else cancelled.
    void wndPCWifiPSWDidEnd(int returnCode, const PCWifiPasswordSheet& sheet);
    // Keeps a scanner's password in the keychain without waiting for it: kKeychainPending once
    // handed over (a failure of the store is logged), else why not. Once kept, the connected
    // scanner's own copy of it goes if the keychain's cache holds one (a store caches none).
    int saveWifiPassword(const std::string& password, const std::string& mac);
    // Seams: the scan job controller's Wi-Fi side (the application's controller when unset),
    // the password sheet, and what the device messages and the application delegate offer
    // (openPSWMessage, getWizardPlistPath, getPSWDecryption, deleteWizardPlistKey).
    void setWifiScanPort(WifiScanPort* port) { m_pWifiScan = port; }
    void setWifiPasswordSheet(WifiPasswordSheetPort* sheet) { m_pWifiPasswordSheet = sheet; }
    std::function<void()> openPSWMessageHandler;
    std::function<std::optional<std::filesystem::path>()> wizardPlistPathHandler;
    std::function<std::optional<std::string>(const std::string&)> pswDecryptionHandler;
    std::function<void()> deleteWizardPlistKeyHandler;

private:
    WifiScanPort* WifiScan();
    // The keychain password of a scanner: nullopt when the user refused access, or (with
    // *pending set) when the keychain has not answered yet.
    std::optional<std::string> WifiPasswordLookup(const std::string& mac, const std::string& ip,
                                                  bool* pending = nullptr);
    void StorePassword(const UserInfo& scanner, const std::string& password);

    std::optional<std::vector<std::string>> m_arrDisconnectMacAddress;
    std::optional<platform::PlistArray> m_arrWifiScannerList;
    std::optional<UserInfo> m_dictScannerInfo;
    std::optional<UserInfo> m_dictWifiToolScannerInfo;
    WifiScanPort* m_pWifiScan = nullptr;
    std::unique_ptr<WifiScanPort> m_ownWifiScan; // over the application's controller
    WifiPasswordSheetPort* m_pWifiPasswordSheet = nullptr;

public:
    // --- end Wi-Fi ---

    // --- image confirmation ---
    // After an overhead-scanner or document-unite scan (QVUIControllerImageConfirm.cpp,
    // the rename panel in QVUIControllerRename.cpp).
    int getImageHandleMethodBySettings() override;
    // The crop-info files of the scan in sheet order; nullopt when there are none.
    std::optional<std::vector<std::filesystem::path>> getCropInfoPlist();
    // doCropBySetting:isIMFRValidate:isLaunchApp: — the flags go on to finishScan.
    void doCropBySetting(bool deleteFiles, bool imfrValidate, bool launchApp);
    // launchImgConfirm:confirmType: — 0 when the helper runs, else 0xF0000001.
    uint32_t launchImgConfirm(const std::optional<std::vector<std::filesystem::path>>& cropInfo,
                              const std::string& confirmType);
    uint32_t launchImgConfirm(const std::string& cropInfoPath, const std::string& confirmType) override;
    void timeActionForCheckmageConfirm();
    void finishScanAfterImageConfirmClosed();
    void setImageConfirmActive();
    // checkImageCombine: — 0 combine next, 1 finish the scan, 2 an error was posted.
    int checkImageCombine(bool readCropInfo);
    void startImageCombine();
    uint32_t openMultiCropModeSelectionWnd() override;
    uint32_t openSavePanelAndRenameFiles(std::vector<std::filesystem::path>& files) override;
    // The rename panel's delegate (panel:userEnteredFilename:confirmed:) over the scan's files.
    std::string panelUserEnteredFilename(const std::string& typed, const std::filesystem::path& chosen,
                                         const std::vector<std::filesystem::path>& files);
    void setCropErrorCode(uint32_t code) { m_iCropErrorCode = code; }
    void setCropModifiedStatus(int status) { m_iCropModifiedStatus = status; }
    // m_taskImageConfirm: the helper's process; 0 none.
    int64_t imageConfirmPid() const { return m_pidImageConfirm; }
    // The helper's process through the launch layer unless set (tests); toFront asks the
    // window manager to raise the helper's window unless set.
    struct ImageConfirmProcessOps {
        std::function<int(const std::vector<std::string>&, pid_t*)> spawn;
        std::function<bool(pid_t)> running;
        std::function<void(pid_t)> toFront;
    };
    ImageConfirmProcessOps m_imageConfirmOps;
    // The watch timer's maker: Qt's loop unless set (tests: virtual time).
    QVRepeatingTimerFactory m_makeRepeatingTimer;

private:
    bool imageConfirmRunning() const;
    void EndCombineWith(int32_t code);
    int64_t m_pidImageConfirm = 0;
    std::unique_ptr<QVRepeatingTimer> m_timerCheckImageConfirmRunning;

public:
    // --- end image confirmation ---

    // --- menus, device changes and power ---
    // Device changes and device information (QVUIControllerDeviceChange.cpp).
    void setDeviceStatePort(DeviceStatePort* port) { m_pDeviceState = port; }
    // The port set above, else the link over the published scan job controller; null before it.
    DeviceStatePort* DeviceState();
    uint32_t deviceChange(int hardwareType, bool connect, int status) override;
    uint32_t deviceChangeWifi(const UserInfo* record) override;
    std::vector<int> createCurrentDeviceList();
    int getDeviceTypeForDeviceList(const std::vector<int>& list);
    int getLastConnectDeviceType();
    bool isCurrentDeviceConnecting(int hardwareType);
    int setActiveDevice(int slot);
    void setLastConnectDeviceTypeWhenDeviceChange(int type, bool connect);
    void ResetResolutions();
    // m_arrDeviceInfoList: "USB Type", "Hardware Type", "Power Type" per current device.
    const std::vector<UserInfo>& deviceInfoList() const { return m_arrDeviceInfoList; }
    std::vector<UserInfo> createDeviceInfoListForAboutWindow();
    void closeDeviceMessageWindow();
    // Messages (QVUIControllerMessages.cpp): each answers the notifier's result, 0 shown.
    std::optional<UserInfo> createDeviceChangeMessage(const std::optional<std::string>& name, int mode);
    std::optional<UserInfo> createDeviceSleepMessage(const std::optional<std::string>& name, int mode);
    int openPSWMessage();
    int openBatteryMessageResult(const UserInfo* report);
    std::optional<std::string> createDeviceNetWorkName();
    // openPreferencesWindow:withReplyEvent: — the link of a message was clicked.
    void openLinkOfDeviceMessage(int linkID);
    int getQvCloudModeForMenu();
    // The information file's "PowerOff" and "AutoPowerOff" switches (-1 when absent) and the
    // stored power-off delay, main setting 98 (-1 when absent).
    long getSleepWaitFlagFromInfoPlist();
    long getSleepWaitTimeFromInfoPlist();
    long getSleepWaitTimeFromV10L10Plist();
    // Power-off settings on connection.
    void setAutoSleepWhenDeviceConnect(int hardwareType) override;
    bool batteryMessageCanShow() const { return m_bBatteryMessageCanShow; }
    bool sleepQuietPeriod() const;
    // --- end menus, device changes and power ---

    // --- power and firmware ---
    bool quickMenuLaunched() override { return m_bQMLaunched; }
    // --- end power and firmware ---

    // ---- members other classes read and write directly ----
    // Starts the hand-off's application, on the launch worker (a test puts a stand-in here).
    // A scan's files go to it in one start, every file with it: a viewer that takes one file
    // would otherwise start once a page.
    std::function<int(const platform::ApplicationRecord&, const std::vector<std::string>&, pid_t*)> m_launchApplication =
        [](const platform::ApplicationRecord& app, const std::vector<std::string>& documents, pid_t* pid) {
            return platform::LaunchApplicationOnceWithDocuments(app, documents, pid);
        };
    uint32_t m_MonitorStatus = 0;
    bool m_bAppExitError = false;
    int m_iExtAppWaiting = 0;
    int64_t m_psnLaunching = 0; // the process launched with the files; 0 none
    bool m_bAcrobatNeednotLaunch = false;
    bool m_bAcrobatCannotLaunch = false;
    bool m_bAppFrontSet = true;
    bool m_bAppSetWndLaunched = false;
    bool m_bQMLaunched = false;
    bool m_bAppLaunched = false;
    int m_iQuickMenu = 0;
    uint8_t m_bQuickMenu = 1;
    int32_t m_iLastestCustomPageID = 0;
    int32_t m_iLastestCustomPageIDW730 = 0;
    bool m_bHasA3PlugIn = false;
    bool m_bIsScanning = false;
    std::optional<std::string> m_urlScanResultFilePath;
    std::optional<std::string> m_strExtAppPlistPath;
    int m_iOccupyStatus = 0;
    std::optional<std::string> m_strExtAppName;
    std::vector<std::string> m_arrExtAppSettingFile;
    std::vector<std::string> m_arrNewExtAppSettingFile;
    bool m_bDeviceWifiDisconnect = false;
    bool m_bDoYobikesiFromMultiCrop = false;
    bool m_bSuccessRenameFileName = false;
    std::optional<std::string> m_strCustomFileName;
    bool m_bIsFirstPageDrawed = false;
    bool m_bIsBatteryLostDisconnect = false;
    int m_siLastScanError = 0;
    bool m_bNeedOpenMultiFeedWindow = true;
    bool m_bRegisterByExtApp = false;
    bool m_bIgnoreScannerBtnByExtApp = false;
    int m_iRegisterExtAppID = 0;
    std::optional<std::string> m_strExtAppLocation;
    bool m_bCheckMsgWindowOpenning = false;
    bool m_bNeedDoExtAppRelease = false;
    int m_iLastOCRLanguage = 0;
    std::optional<std::string> m_strApplicationName;
    bool m_bMultiFeedDeleteFile = false;
    int m_iDetectDocTypeInfo = 0;
    bool m_bBatteryMessageCanShow = false;
    UserInfo m_dicBatteryInfo;
    std::optional<std::string> m_strNetworkQuorvaneName;
    uint32_t m_iCropErrorCode = 0;
    int m_iCropModifiedStatus = 0;

private:
    // The power-off times a connected scanner is sent, in order: its sleep, its battery save
    // (battery models), then its power-off timer restarted.
    struct PowerOffSettings {
        int hardwareType = 0;
        bool sleep = false;
        int minutes = 0;
        std::optional<std::pair<bool, int>> batterySave; // on, minutes
        int step = 0; // the next of the three to send
        unsigned chain = 0; // a later connect's settings take over from these
    };
    void SendPowerOffSettings(PowerOffSettings settings, int triesLeft);
    unsigned m_powerOffChain = 0;
    void ReleaseAfterHandler(std::unique_ptr<SettingsWindowPort> window);
    void AnswerForUnopenedWindow(void (QVUIController::*close)());
    void ReportUnshownError(int uiError, uint32_t driverError);
    std::optional<UnshownScanError> m_lastUnshownError;
    std::optional<JobError> m_lastJobError;
    MonitorStatusInputs StatusInputs();
    void ShowCheckScanMessage();
    void StartScanFrom(QVDevCtl* pressed);
    QImage LoadDockImage(const std::string& name) const;
    void SettingsRepairs();
    void OnCountdownTick();
    bool m_extAppListDue = false; // refreshed by afterLaunch
    bool m_afterLaunchDone = false;

    ScanJobPort& m_scan;
    MenuControllerPort* m_pMenuController;
    std::unique_ptr<CoordinatorWindows> m_w;

    int m_iWindowType = 0;
    int m_iDisconnectDeviceType = 0;
    int m_iScanWindowStatus = 0;
    int m_iTimerScanInterval = -1;

    TimerScanCountdown m_countdown;
    std::unique_ptr<QTimer> m_timerScanCountDown;

    ConnectedDevices m_devices;
    std::unique_ptr<QMenu> m_dockMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QImage m_dockIcon;

    // --- menus, device changes and power ---
    void DeviceChangeTail(int type, bool connect, const struct DeviceChangeNotice& notice, bool occupied,
                          const std::optional<std::string>& name, bool showNotice = true);
    void RefreshConnectedDevices();
    // The facts a USB or Wi-Fi device change starts from: the devices connected after it, their
    // occupancy (also answered in occ) and the stored battery report.
    struct DeviceChangeFacts ConnectedChangeFacts(int type, bool connect, int status, struct DeviceOccupancy* occ);
    // Keeps a fresh battery reading as the battery report when the notice asks for it.
    void StoreBatteryReading(const struct DeviceChangeNotice& notice, const struct DeviceChangeFacts& f);
    std::optional<std::string> NoticeNameFor(const struct DeviceChangeNotice& notice);
    DeviceStatePort* m_pDeviceState = nullptr;
    std::vector<UserInfo> m_arrDeviceInfoList;
    std::optional<platform::Clock::TimePoint> m_dateSleepTime;
    // --- end menus, device changes and power ---

    // The scan start's language-data load: the settings are read on the main thread, the
    // data loads on the worker (the scan does not wait for it) and its result comes back.
    enum class EngineLoad { None, Now, OnWorker };
    int ocrEngineSetUp(EngineLoad load);
    // What the hand-off's end needs once the launch has answered.
    struct HandOffLaunch {
        std::optional<std::string> appPath, bundleId, label;
        long position = 0, wait = 0;
        bool activeScan = false;
    };
    int32_t endShowDoc(const HandOffLaunch& launch, int32_t rc, pid_t pid);
    // Slow jobs kept off the main loop; last, so that they end before the members their
    // hand-backs touch.
    std::unique_ptr<SerialWorker> m_worker;
    std::unique_ptr<SerialWorker> m_launchWorker; // the hand-off's application launches
};

} // namespace qv::app
