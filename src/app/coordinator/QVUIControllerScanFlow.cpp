// The coordinator's side of a scan: whether a button press starts a scan, continues a paused
// one or tells the user why not; the monitor status; the scan-status forwarding; and the
// error after a scan, turned into a UI error number and its window.
#include <cstdio>

#include "app/coordinator/CoordinatorWindows.h"
#include "app/tray/MenuControllerPort.h"
#include "app/windows/MessageBoxes.h"
#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ResultCodeToUIError.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/windows/WindowTypeCode.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/log/ConsoleLog.h"
#include "settings/extapp/NExtAppConfigMethods.h"

namespace qv::app {
namespace {

// doScanClick and StartScanFrom take hardware types from kOverheadType (40) up as one family.
// StartScanFrom saves under this key 1 for that family and 0 for lower types.
constexpr int kMainDeviceSeriesKey = 101;
constexpr int kOverheadType = 40;
constexpr const char* kTitleKey = "KyrQvMon";
constexpr int kUIErrDisconnected = 54, kUIErrCamera = 68;

void Log(const char* where, uint32_t code, const char* text) { ConsoleLogPrint(0, __FILE__, where, code, text); }

// Fills each "%@" of format with name, in order; the name is text, never a format.
std::string FormatWithName(std::string format, const std::string& name)
{
    // The search resumes behind the inserted name, so a "%@" inside the name itself is not filled
    // again and the loop ends. With the name "a%@b" put in at 0, the next search starts at 4.
    for (size_t at = format.find("%@"); at != std::string::npos; at = format.find("%@", at + name.size()))
        format.replace(at, 2, name);
    return format;
}

} // namespace

// Takes one snapshot of windows, job flags and window type; nothing is decided here.
// DeriveMonitorStatus turns it into a status, so a new window that should influence the status
// needs a field here as well as a rule there.
MonitorStatusInputs QVUIController::StatusInputs()
{
    const CoordinatorWindows& w = *m_w;
    MonitorStatusInputs in;
    in.absoluteErr = m_scan.absoluteErr();
    in.scanSettingsOpen = CoordinatorWindows::Open(w.scanSettings.get());
    in.eScanSettingsOpen = CoordinatorWindows::Open(w.eScanSettings.get());
    // The open flag is tested first, so only a window that is open is asked about its child.
    in.settingsChildOpen = (in.scanSettingsOpen && w.scanSettings->isChildWindowOpenning()) ||
                           (in.eScanSettingsOpen && w.eScanSettings->isChildWindowOpenning());
    in.clickMenuOpen = CoordinatorWindows::Open(w.clickMenu.get());
    in.profileManagerOpen = CoordinatorWindows::Open(w.profileManager.get());
    in.isScanning = m_bIsScanning;
    in.consumablesOpen = CoordinatorWindows::Open(w.consumables.get());
    in.aboutOpen = CoordinatorWindows::Open(w.about.get());
    in.versionOpen = CoordinatorWindows::Open(w.fileVersion.get());
    in.preferencesOpen = CoordinatorWindows::Open(w.preferences.get());
    in.errorOpen = CoordinatorWindows::Open(w.error.get());
    in.continueScanOpen = CoordinatorWindows::Open(w.continueScan);
    in.alertOpen = CoordinatorWindows::Open(w.alert.get());
    in.multiFeedOpen = CoordinatorWindows::Open(w.multiFeed.get());
    in.cropMessageOpen = CoordinatorWindows::Open(w.cropMessage.get());
    in.eScanMessageOpen = CoordinatorWindows::Open(w.eScanMessage.get());
    in.extAppWaiting = m_iExtAppWaiting != 0;
    in.scanOrProcessing = m_scan.scanOrProcessing();
    in.quickMenuLaunched = m_bQMLaunched;
    in.windowType = m_iWindowType;
    return in;
}

// Derives the status from scratch and publishes it with the window type. A value written by hand,
// as setMonitorStatus, doScanError and doScanCancel do, lasts only until the next call here.
void QVUIController::updateMonitorStatus()
{
    m_MonitorStatus = DeriveMonitorStatus(StatusInputs());
    m_scan.publishMonitorStatus(int(m_MonitorStatus), m_iWindowType);
}

// Not a plain read: the status is derived and published again before it is returned.
int QVUIController::getMonitorStatus()
{
    updateMonitorStatus();
    return int(m_MonitorStatus);
}

// Forces a status without asking the windows, and publishes it. statusEndNotify uses this to go
// idle after an error whose window could not be shown.
void QVUIController::setMonitorStatus(int status)
{
    m_MonitorStatus = uint32_t(status);
    m_scan.publishMonitorStatus(status, m_iWindowType);
}

// Refreshes m_MonitorStatus as a side effect, so a caller must not count on the value it read
// before. The switch in doScanClick has already picked its case when it calls this.
bool QVUIController::checkCanScan()
{
    updateMonitorStatus();
    const CoordinatorWindows& w = *m_w;
    CanScanInputs in;
    in.scanOrEScanSettingsOpen = CoordinatorWindows::Open(w.scanSettings.get()) ||
                                 CoordinatorWindows::Open(w.eScanSettings.get());
    in.errorOpen = CoordinatorWindows::Open(w.error.get());
    // w.error is reached only behind errorOpen; a closed error window counts as one that cannot
    // continue.
    in.errorContinueEnabled = in.errorOpen && w.error->canContinueScan();
    in.errorSheetOpen = in.errorOpen && w.error->isChildWindowOpenning();
    in.multiFeedSheetOpen = CoordinatorWindows::Open(w.multiFeed.get()) && w.multiFeed->isChildWindowOpenning();
    return CanScanInStatus(m_MonitorStatus, in);
}

void QVUIController::statusEndNotify()
{
    setMonitorStatus(kStatusIdle);
    updateDockMenu();
}

void QVUIController::ShowCheckScanMessage()
{
    if (auto message = getCheckScanMessage(true))
        openCheckScanMessageWithRecievedData(*message);
}

// A press passes several gates before it counts: a connected and still known device, the layout
// check, then the open window's claim on a particular scanner. Only then does the freshly derived
// status choose between continuing a paused scan, explaining an error, starting a new scan and
// showing a message.
void QVUIController::doScanClick(const UserInfo& info)
{
    if (info.find("Device Pointer") == info.end() || !m_scan.isDeviceConnected())
        return;
    // A press that arrives after its scanner has gone names no device any more.
    QVDevCtl* pressed = m_scan.pressedDevice(info);
    if (!pressed)
        return;
    const int pressedType = m_scan.deviceHardwareType(pressed);
    const bool isActive = pressed == m_scan.activeDevice();
    CoordinatorWindows& w = *m_w;

    // While the layout window waits, a press on a scanner of another type does not continue the
    // job. It is recorded as return 66 and posted as "soer", and the window closes.
    if (m_scan.scanIntValue(0) >= 150 && m_iWindowType == kWindowScanContinueLayout &&
        pressedType != m_scan.hardWareType()) {
        m_scan.setLastQVReturn(66);
        SendNotificationQueueToMonitor(FourCC("soer"), 2);
        closeContinueScanWindow();
        return;
    }
    // An open error window normally listens to the active scanner alone. Error 98 also accepts
    // another scanner of the type the window names, and makes it the active one. If the window
    // names type 12, a press from another scanner of type 12 goes on and one of type 14 is
    // dropped; type 40 and above is dropped even from the active scanner.
    if (m_iWindowType == kWindowError && w.error) {
        if (w.error->getErrorCode() == 98) {
            if (pressedType >= kOverheadType)
                return;
            if (!isActive) {
                if (pressedType != w.error->getLongScanHardWareType())
                    return;
                m_scan.setActiveDevice(pressed);
            }
        } else if (!isActive) {
            return;
        }
    }
    // These two windows belong to a job in progress on the active scanner, so another scanner's
    // button must not steer them.
    if (!isActive && (m_iWindowType == kWindowMultiFeedReview || m_iWindowType == kWindowContinueScan))
        return;

    updateMonitorStatus();
    switch (m_MonitorStatus) {
    case kStatusMultiFeed:
        if (!checkCanScan())
            ShowCheckScanMessage();
        if (w.multiFeed)
            w.multiFeed->continueScanAction();
        break;
    case kStatusError:
        if (CoordinatorWindows::Open(w.error.get())) {
            // With the scanner not connected, the press explains why instead of continuing.
            // Occupation is tested before the Wi-Fi loss: a mobile holder with occupy status 0
            // gives 56, any other mobile or cloud holder 55. Then come 12291 for a lost battery,
            // 35 for another Wi-Fi loss, and 54 when no cause is known.
            if (m_scan.isDeviceConnecting(getCurrentDeviceType())) {
                if (!checkCanScan())
                    ShowCheckScanMessage();
                w.error->continueScan();
            } else if (m_devices.occupiedByMobile && m_iOccupyStatus == 0) {
                openErrorWindow(56, 0, false);
            } else if (m_devices.occupiedByMobile || m_devices.occupiedByCloud) {
                openErrorWindow(55, 0, false);
            } else if (m_bDeviceWifiDisconnect) {
                if (m_bIsBatteryLostDisconnect)
                    openErrorWindow(12291, 0, false);
                else
                    openErrorWindow(35, 65540, false);
                // The Wi-Fi loss is told once: unless the flag is set again, the next press on
                // this road opens error 54.
                m_bDeviceWifiDisconnect = false;
            } else {
                openErrorWindow(54, 0, false);
            }
        } else if (isContinueScanWindowOpenning()) {
            // The pressed scanner becomes the active one before the window continues, so the job
            // goes on with the scanner the user is standing at.
            m_scan.setActiveDevice(pressed);
            w.continueScan->continueScan();
        } else {
            ShowCheckScanMessage();
        }
        break;
    case kStatusScanning:
        break;
    case kStatusIdle:
    // Both cases share one call; StartScanFrom reads m_MonitorStatus again to see whether settings
    // windows must be closed first.
    case kStatusSettingsOpen:
        StartScanFrom(pressed);
        break;
    default:
        ShowCheckScanMessage();
        break;
    }
}

// Expects m_MonitorStatus to be fresh, as doScanClick leaves it. All checks that can refuse the
// scan come before the first change to the job.
void QVUIController::StartScanFrom(QVDevCtl* pressed)
{
    CoordinatorWindows& w = *m_w;
    closeQMPopWindow();
    if (m_MonitorStatus == kStatusSettingsOpen) {
        for (SettingsWindowPort* s : {w.scanSettings.get(), w.eScanSettings.get()})
            if (CoordinatorWindows::Open(s))
                s->saveAndCloseWindow();
        closeClickMenu();
        if (m_pMenuController)
            m_pMenuController->getDockMenu(m_scan.hardWareType(), *m_dockMenu);
        // Closing can leave a settings window open, so the status is derived again. If it still
        // says settings, the user gets the message and the job stays as it was.
        updateMonitorStatus();
        if (m_MonitorStatus == kStatusSettingsOpen) {
            ShowCheckScanMessage();
            return;
        }
    }
    if (m_MonitorStatus == kStatusMultiFeed)
        closeMultiFeedWindow();
    // doScanError and doScanCancel leave the cancelled flag set; it and the old paper count must
    // be cleared before doScan begins the new job.
    m_scan.setScanCanceled(false);
    m_scan.clearScannedPaperCount();
    m_bAppLaunched = false;
    m_bAppFrontSet = true;
    m_scan.setActiveDevice(pressed);
    // Comes after setActiveDevice so that the type is read with the pressed scanner active. Type
    // 39 saves 0, type 40 saves 1.
    saveIntValueForMainConfigValue(m_scan.hardWareType() >= kOverheadType ? 1 : 0, kMainDeviceSeriesKey);
    m_scan.setStartScanMode(0);
    m_scan.doScan(0, false);
    updateDockMenu();
    updateDockIcon();
}

// Chooses between two texts: one naming an application being launched, and a general one about
// settings. The quick menu is considered first, then a settings window, then the job's receiving
// application. A dictionary is returned on every path.
std::optional<UserInfo> QVUIController::getCheckScanMessage(bool active)
{
    std::string message;
    const std::string launching = LocalizedString("CheckScanMessageLaunching");
    const std::string setting = LocalizedString("CheckScanMessageSetting");
    // Existence counts here, not being open, and the scan settings window goes before the eScan
    // one.
    const SettingsWindowPort* settingsWindow = m_w->scanSettings ? m_w->scanSettings.get() : m_w->eScanSettings.get();
    if (m_bQMLaunched) {
        message = setting;
        if (auto status = getQMStatus()) {
            auto name = status->find("ApplicationName");
            auto qm = status->find("QMStatus");
            // The launching text needs both a name that is a string and a nonzero QMStatus;
            // otherwise the settings text chosen above stays.
            if (name != status->end() && name->second.string() && qm != status->end() &&
                qm->second.integer().value_or(0) != 0)
                message = FormatWithName(launching, *name->second.string());
        }
    } else if (settingsWindow) {
        message = settingsWindow->extAppSettingDlg() ? FormatWithName(launching, settingsWindow->extAppName()) : setting;
    } else if (m_scan.scanOrProcessing() || m_scan.appBundleID().empty()) {
        message = setting;
    } else {
        // A missing application name fills the placeholder with nothing instead of failing.
        message = FormatWithName(launching, m_strExtAppName.value_or(""));
    }
    UserInfo dict;
    dict.emplace("Active", platform::PlistValue(active));
    dict.emplace("Title", platform::PlistValue("Quorvane Manager"));
    dict.emplace("Message", platform::PlistValue(message));
    return dict;
}

// Returns nullopt each time, so getCheckScanMessage keeps the settings text while the quick menu
// is marked as launched.
std::optional<UserInfo> QVUIController::getQMStatus()
{
    // The quick-menu helper is not part of this system: there is no one to ask.
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "getQMStatus", kQVErrGeneral,
                    "Failed to send apple event_getQMStatus.");
    return std::nullopt;
}

void QVUIController::openCheckScanMessageWithRecievedData(const UserInfo& message)
{
    if (m_w->checkScanMessage)
        m_w->checkScanMessage->openWithRecievedData(message);
}

// Returns 0 when the notifier does not exist. A kind other than DeviceChange gets the check-scan
// notifier.
pid_t QVUIController::notifierProcess(NotifierKind kind)
{
    MessageNotifierPort* n = kind == NotifierKind::DeviceChange ? m_w->devChangeMessage.get() : m_w->checkScanMessage.get();
    return n ? n->helperProcess() : 0;
}

void QVUIController::closeCheckScanMessageWindow()
{
    if (m_w->checkScanMessage)
        m_w->checkScanMessage->close();
}

// Forwards progress codes to the scan window, and only while a scan is running. "udss" updates the
// page count alone, "ussc" also the sheet count and the status, and the other listed codes only
// the status. The dock icon is refreshed in every case.
void QVUIController::doUpdateScanStatus(uint32_t code)
{
    if (m_bAppLaunched && !m_bAppFrontSet)
        m_bAppFrontSet = true; // the receiving application comes to the front by its own launch here
    if (m_bIsScanning) {
        // The scan may run with its window closed; the null pointer then turns the window updates
        // off.
        ScanWindowPort* scan = isScanWindowOpenning() ? m_w->scan.get() : nullptr;
        // The window takes 16 bits, so the count wraps: 65537 pages arrive as 1.
        const uint16_t pages = uint16_t(m_scan.pageCount() & 0xFFFF);
        if (code == FourCC("udss")) {
            if (scan)
                scan->scanComplete(pages);
        } else if (code == FourCC("ussc") || code == FourCC("ssih") || code == FourCC("ssas") ||
                   code == FourCC("qvcs") || code == FourCC("sssc") || code == FourCC("ssso")) {
            if (code == FourCC("ussc") && scan) {
                scan->scanComplete(pages);
                scan->updateSheetCount();
            }
            if (scan)
                scan->updateStatus(code);
        }
    }
    updateDockIcon();
}

// Turns the job's last return code into a UI error, records it in m_lastJobError and opens the
// matching window. Outside a scan it stays silent unless one of the image or file error flags is
// set or the code is one reported at any time.
void QVUIController::doScanError()
{
    updateMonitorStatus();
    const uint32_t last = m_scan.lastQVReturn();
    const bool report = m_MonitorStatus == kStatusScanning || m_scan.combineIMFRFileErr() ||
                        m_scan.imfrSaveImageError() != 0 || m_scan.allWhitePageErr() || IsReportedOutsideScan(last);
    if (!report)
        return;
    int ui = convertErrcode(last, m_scan.hardWareType());
    // The book scanner's camera goes with the scanner: a camera failure once the scanner is
    // gone is the loss's consequence, and the loss is what the user is told, in one window.
    if (ui == kUIErrCamera && !isCurrentDeviceConnecting(getCurrentDeviceType())) {
        if (isErrorWindowOpenning() && m_w->error->getErrorCode() == kUIErrDisconnected) {
            Log("doScanError", last, "camera failure after the scanner was lost: its window stays");
            // An earlier record of the loss is kept with its own driver code; the camera's code is
            // stored only if no loss was recorded.
            if (!m_lastJobError || m_lastJobError->uiError != kUIErrDisconnected)
                m_lastJobError = JobError{kUIErrDisconnected, last};
            return;
        }
        ui = kUIErrDisconnected;
    }
    // The cancelled flag and the error status are in place before the scan window closes and the
    // error window opens. Error 42 then changes the status to multi-feed, which has its own window
    // and does not pass through doWithErrorResult.
    m_scan.setScanCanceled(true);
    m_MonitorStatus = kStatusError;
    m_lastJobError = JobError{ui, last};
    closeScanWindow();
    if (ui == 42) {
        m_MonitorStatus = kStatusMultiFeed;
        openMutiFeedWindow();
        setLastScanError(42);
    } else {
        // Reached only with the scanner still connected, since the check above has turned the
        // other case into 54.
        if (ui == kUIErrCamera) {
            m_scan.setCheckReflectionKavik(false);
            m_scan.setCameraDetect(true);
        }
        doWithErrorResult(ui, last);
    }
    updateDockMenu();
    updateDockIcon();
}

int QVUIController::convertErrcode(uint32_t code, int activeHardwareType)
{
    return ConvertErrcodeToUIError(code, activeHardwareType, settings::gIntApplicationType);
}

// Picks the window by error number and treats a result of 0 as "the user was told". Error 82
// without an alert window, for example, gives kQVErrGeneral and so ends in the log and an idle
// status.
uint32_t QVUIController::doWithErrorResult(int uiError, uint32_t driverError)
{
    m_scan.flushScanPapeNumber();
    int result;
    if (uiError >= 81 && uiError <= 84) {
        result = m_w->alert ? m_w->alert->openWindowWithErrorCode(uiError) : int(kQVErrGeneral);
    } else if (uiError == 144 || uiError == 145) {
        result = int(openMsgAlertWindowWithErrorCode(uiError));
    } else if (uiError == 97 || uiError == 99) {
        result = openErrorWindow(uiError, driverError, true);
    } else if (uiError == 67) {
        // Error 67 is a notice, not a stop: the scan window closes, the user is told, and the scan
        // continues. Its result is 0, so the fallback below does not run.
        closeScanWindow();
        m_scan.setCheckReflectionKavik(false);
        result = openCheckGlossyPaperAlert();
        setLastScanError(67);
    } else {
        result = openErrorWindow(uiError, driverError, false);
    }
    // A failed window must not leave the coordinator busy: status and processing flag are reset so
    // that a later press can start a scan. The caller gets kQVErrGeneral whatever the window
    // returned.
    if (result != 0) {
        // No window told the user: the log and the run command must.
        ReportUnshownError(uiError, driverError);
        statusEndNotify();
        m_scan.setScanOrProcessing(false);
        return kQVErrGeneral;
    }
    return 0;
}

void QVUIController::ReportUnshownError(int uiError, uint32_t driverError)
{
    const std::string key = ErrorMessageKey(uiError);
    // An error without a localized text is still reported, by its key and an empty text.
    UnshownScanError e{uiError, key, FindLocalizedString(key).value_or("")};
    const std::string line = "scan error " + std::to_string(uiError) + " (" + e.messageKey + ") not shown: " + e.text;
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "doWithError", driverError, line.c_str());
    m_lastUnshownError = std::move(e);
}

uint32_t QVUIController::openMsgAlertWindowWithErrorCode(int code)
{
    const std::string title = LocalizedString(kTitleKey);
    int button = 0;
    if (code == 144) {
        MsgNotify(title, LocalizedString("ExtAppHasBeenLaunched"));
        button = 1;
    } else if (code == 145) {
        const auto folder = m_scan.saveFolderPath();
        const auto format = FindLocalizedString("ExtAppHasBeenLaunchedDeleteFiles");
        // Without a folder or a text there is no question to ask; the error return makes
        // doWithErrorResult log it.
        if (!folder || !format)
            return kQVErrGeneral;
        button = MsgNotifyYESOrNO(title, FormatWithName(*format, *folder));
    } else {
        return 0;
    }
    // Zero can come only from the question of 145, because 144 sets button to 1. Both answers to
    // 145 finish the scan, differing in the first argument of finishScan.
    if (button == 0) {
        m_scan.finishScan(false, true, false);
    } else if (code == 145) {
        m_scan.finishScan(true, true, false);
    } else {
        // The notice is followed by the question whether to delete the files.
        m_scan.setLastQVReturn(145);
        SendNotificationQueueToMonitor(FourCC("soer"), 2);
    }
    return 0;
}

int QVUIController::openCheckGlossyPaperAlert()
{
    MsgNotify(LocalizedString(kTitleKey), LocalizedString("CheckGlossyPaperWarningDetail"));
    // The status goes idle and the window type is reset before the scan continues, so neither call
    // can overwrite what the continued scan sets.
    statusEndNotify();
    setWindowTypeWhenWindowClose();
    m_scan.continueScan();
    return 0;
}

} // namespace qv::app
