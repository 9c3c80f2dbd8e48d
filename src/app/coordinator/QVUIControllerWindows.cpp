// The coordinator alone opens and closes windows: when each may open under the monitor
// status, which status it records, and what closing it does. A window this build has no
// window for reports that it did not open.
#include "app/coordinator/DeviceStatePort.h"
#include "app/coordinator/CoordinatorWindows.h"
#include "app/events/QVAppEventHandlers.h"
#include "app/shell/QVMainController.h"
#include "app/coordinator/QVUIController.h"
#include "app/windows/CropMessageWindowPort.h"
#include "platform/events/AppEvent.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/windows/WindowFactory.h"
#include "app/windows/WindowTypeCode.h"
#include "core/ResultCodes.h"
#include "core/log/ConsoleLog.h"
#include "core/product/ProductPlists.h"
#include "settings/NConfigMethods.h"

namespace qv::app {
namespace {

// The error window's answer when it cannot be made.
constexpr int kErrorWindowNotMade = 9;
constexpr int kShowScanWindowKey = 75;
constexpr uint32_t kMultiFeedDeleteKey = 57; // "Multifeed Delete Scanned File"

// Asks the factory for a window and hands it over as the port the caller needs. The result is null
// both when the factory makes nothing and when the object does not implement that port, so callers
// have a single case to test.
template <class Port>
std::unique_ptr<Port> Make(WindowKind kind, const WindowMakeContext& ctx = {})
{
    std::unique_ptr<CoordinatedWindow> w = WindowFactory::Make(kind, ctx);
    // Ownership moves only after the cast has succeeded: release() gives up w's hold so that the
    // object is not deleted twice. After a failed cast w still owns the object and destroys it on
    // return.
    if (auto* p = dynamic_cast<Port*>(w.get())) {
        w.release();
        return std::unique_ptr<Port>(p);
    }
    return nullptr;
}

// A window is dropped after the action that replaced or closed it has returned: the
// coordinator is often called from inside that window's own button.
template <class Port>
void ReleaseLater(std::unique_ptr<Port>& w)
{
    // deleteLater needs a QObject, so the port is cross-cast to one, and release() leaves the
    // deletion to the event loop alone. An object that is not a QObject is destroyed at once by
    // the reset below. Either way w is null on return, and a null w passes through unharmed.
    if (auto* o = dynamic_cast<QObject*>(w.get())) {
        w.release();
        o->deleteLater();
    }
    w.reset();
}

// __LINE__ is this function's own line, so the name passed in where is what tells the callers
// apart in the log.
void LogNotOpened(const char* where, int code, const char* text)
{
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, where, uint32_t(code), text);
}

} // namespace

// A window that holds the scan job and does not open gives its default answer on the next
// turn of the loop, once the finish that asked for it has returned: the job always ends.
void QVUIController::AnswerForUnopenedWindow(void (QVUIController::*close)())
{
    // The queued connection defers the call even on the same thread. With this as the context
    // object, the call is dropped if the coordinator is destroyed before it runs.
    QMetaObject::invokeMethod(this, [this, close] { (this->*close)(); }, Qt::QueuedConnection);
}

bool QVUIController::isScanWindowOpenning() { return CoordinatorWindows::Open(m_w->scan.get()); }
// continueScan is what the scan window returns from continueScanWindow(), not a window made by the
// factory, so it has to be fetched again whenever the scan window is loaded.
bool QVUIController::isContinueScanWindowOpenning() { return CoordinatorWindows::Open(m_w->continueScan); }
bool QVUIController::isErrorWindowOpenning() { return CoordinatorWindows::Open(m_w->error.get()); }
bool QVUIController::isQMPopWindowOpening() { return CoordinatorWindows::Open(m_w->quickMenuPop.get()); }
bool QVUIController::isClickMenuOpening() { return CoordinatorWindows::Open(m_w->clickMenu.get()); }
bool QVUIController::canDoContinueScan() { return m_w->error && m_w->error->canContinueScan(); }

bool QVUIController::showScanWindowSetting()
{
    using settings::NConfigMethods;
    long show = 1;
    // The config is opened only if it is not open yet, and closed below only if it was opened
    // here, so a caller's own session stays open. If opening fails the answer is true, in line
    // with the initial show = 1.
    const bool openHere = !NConfigMethods::IsOpen();
    if (openHere && NConfigMethods::OpenConfig(uint8_t(getScanIntValueWithType(0)), false) != 0)
        return true;
    NConfigMethods::GetConfig(kShowScanWindowKey, &show);
    if (openHere)
        NConfigMethods::CloseConfig();
    return show != 0;
}

int QVUIController::openScanWindow(int mode)
{
    CoordinatorWindows& w = *m_w;
    // Set before the test for a window, so a scan without a scan window still counts as running
    // and gets 0.
    m_bIsScanning = true;
    // The job's threads read the status from the controller's snapshot: publish it now.
    updateMonitorStatus();
    if (!w.scan)
        return 0;
    w.scan->setScanningSettings(m_scan.scanningSetting());
    w.scan->setShowScanWnd(showScanWindowSetting());
    m_scan.setTimerScanStopFlag(0);
    // With the continue-scan window still up, both windows are laid out again for scanning and the
    // nib is not loaded a second time.
    if (isContinueScanWindowOpenning()) {
        w.continueScan->updateLayout(true);
        return w.scan->updateLayout(mode, true);
    }
    if (int r = w.scan->openWndNibFile(); r != 0)
        return r;
    // Fetched only once openWndNibFile has succeeded, since the continue-scan window belongs to
    // the scan window just loaded.
    w.continueScan = w.scan->continueScanWindow();
    w.scan->removeA3HalfSubViews();
    return w.scan->openWnd(mode, true);
}

void QVUIController::closeScanWindow()
{
    if (isScanWindowOpenning())
        m_w->scan->closeWindow();
    // Cleared whether or not a window was open, so this also ends a scan that openScanWindow began
    // without showing one. The flag changes first and is then published, in the same order as
    // there.
    m_bIsScanning = false;
    updateMonitorStatus();
}

void QVUIController::openContinueScanWindow(uint32_t code, uint32_t) { openContinueScanWindowResult(int(code)); }

// Shows the continue-scan prompt for code, in the scan window that is already open or in one
// loaded for it. The false passed to updateLayout and openWnd sets the prompt apart from
// openScanWindow, which passes true.
int QVUIController::openContinueScanWindowResult(int code)
{
    CoordinatorWindows& w = *m_w;
    if (!w.scan)
        return int(kQVErrGeneral);
    const long pages = long(m_scan.pageCount());
    const int sheets = m_scan.scanIntValue(9);
    const std::string thumbnail = m_scan.thumbNailImgForErrWnd();
    if (isScanWindowOpenning()) {
        // Settings and members go in before openWindow below, so that the prompt appears with this
        // job's page count and thumbnail.
        if (w.continueScan) {
            w.continueScan->setScanningSettings(m_scan.scanningSetting());
            w.continueScan->setErrorWindowMembers(code, pages, sheets, 0, thumbnail);
        }
        // The scan window must change its layout first; the continue-scan window opens only if
        // that gave 0. Without a continue-scan window the layout's own result is returned.
        const int r = w.scan->updateLayout(0, false);
        if (r == 0 && w.continueScan)
            return w.continueScan->openWindow();
        return r;
    }
    if (int r = w.scan->openWndNibFile(); r != 0)
        return r;
    w.continueScan = w.scan->continueScanWindow();
    if (w.continueScan) {
        w.continueScan->setScanningSettings(m_scan.scanningSetting());
        w.continueScan->setErrorWindowMembers(code, pages, sheets, 0, thumbnail);
    }
    return w.scan->openWnd(0, false);
}

void QVUIController::closeContinueScanWindow()
{
    if (isContinueScanWindowOpenning())
        m_w->continueScan->closeWindow();
}

void QVUIController::openMainWindow()
{
    CoordinatorWindows& w = *m_w;
    // A closed window object is replaced by a fresh one even when nothing opens now.
    if (w.scanSettings && !w.scanSettings->isWindowOpenning())
        w.scanSettings.reset();
    if (!w.scanSettings)
        w.scanSettings = Make<SettingsWindowPort>(WindowKind::ScanSettings);
    if (m_MonitorStatus != kStatusIdle || !w.scanSettings)
        return;
    closeClickMenu();
    closeQMPopWindow();
    // The registration goes in before openWindow, so the window already has the external
    // application's id when it opens.
    if (m_bRegisterByExtApp)
        w.scanSettings->registerWindowSettingsWithApplication(m_iRegisterExtAppID);
    // The status changes only when the window reports 0. After a failed open it stays idle, so a
    // later attempt is still accepted.
    if (w.scanSettings->openWindow() == 0)
        m_MonitorStatus = kStatusSettingsOpen;
}

// Follows the steps of openMainWindow on a window object of its own. Both record
// kStatusSettingsOpen, so while that status stands the idle test keeps the second settings window
// from opening.
void QVUIController::openEscanMainWindow()
{
    CoordinatorWindows& w = *m_w;
    if (w.eScanSettings && !w.eScanSettings->isWindowOpenning())
        w.eScanSettings.reset();
    if (!w.eScanSettings)
        w.eScanSettings = Make<SettingsWindowPort>(WindowKind::EScanSettings);
    if (m_MonitorStatus != kStatusIdle || !w.eScanSettings)
        return;
    closeClickMenu();
    closeQMPopWindow();
    if (m_bRegisterByExtApp)
        w.eScanSettings->registerWindowSettingsWithApplication(m_iRegisterExtAppID);
    if (w.eScanSettings->openWindow() == 0)
        m_MonitorStatus = kStatusSettingsOpen;
}

// Gives up the window object whether or not it was showing. It leaves m_w at once, so
// openMainWindow can make a new one while the old one still waits to be destroyed. m_MonitorStatus
// is not reset in this method.
void QVUIController::closeMainWindow()
{
    if (m_w->scanSettings && m_w->scanSettings->isWindowOpenning())
        m_w->scanSettings->closeWindow();
    ReleaseAfterHandler(std::move(m_w->scanSettings));
}

void QVUIController::closeEscanMainWindow()
{
    if (m_w->eScanSettings && m_w->eScanSettings->isWindowOpenning())
        m_w->eScanSettings->closeWindow();
    ReleaseAfterHandler(std::move(m_w->eScanSettings));
}

void QVUIController::ReleaseAfterHandler(std::unique_ptr<SettingsWindowPort> window)
{
    // The window may be closing itself from one of its own handlers (its buttons, its
    // sheet's answer): it goes once that handler has returned, or with the coordinator.
    if (!window)
        return;
    // The queued lambda owns the window, and its empty body is enough: the window is destroyed
    // along with the lambda, whether that ran or was discarded. The shared_ptr keeps the lambda
    // copyable, which a captured unique_ptr would not.
    QMetaObject::invokeMethod(
        this, [w = std::shared_ptr<SettingsWindowPort>(std::move(window))] { (void)w; }, Qt::QueuedConnection);
}

bool QVUIController::isPreCorrectionEnableForEScan() { return IsPreCorrectionEnableForEScan(); }

void QVUIController::openManagerSettingWinndow()
{
    // The order of the conditions matters: && stops before openWindow when another window holds
    // the status, and only a result of 0 records the new one.
    if (m_MonitorStatus == kStatusIdle && m_w->profileManager && m_w->profileManager->openWindow() == 0)
        m_MonitorStatus = kStatusSettingsOpen;
}

// Makes a new menu on each call and records it as kStatusSettingsOpen, which closeClickMenu turns
// back to idle.
void QVUIController::openClickMenu()
{
    m_w->clickMenu = Make<CoordinatedWindow>(WindowKind::ClickMenu);
    if (m_w->clickMenu && m_w->clickMenu->openWindow() == 0)
        m_MonitorStatus = kStatusSettingsOpen;
}

void QVUIController::closeClickMenu()
{
    // The status returns to idle only if a menu was really open, so a call without one leaves the
    // status of another window alone.
    if (isClickMenuOpening()) {
        m_w->clickMenu->closeWindow();
        m_MonitorStatus = kStatusIdle;
    }
}

void QVUIController::openManipulateWindow()
{
    if (m_MonitorStatus == kStatusIdle && m_w->consumables && m_w->consumables->openWindow() == 0)
        m_MonitorStatus = kStatusConsumables;
}

void QVUIController::openAboutWinndow()
{
    if (m_MonitorStatus != kStatusIdle || !m_w->about)
        return;
    AboutWindowFacts facts;
    // A scanner occupied by a mobile device or the cloud also counts as connected here, even when
    // the scan controller itself has no connection.
    facts.scannerConnected = m_scan.isDeviceConnected() || m_devices.occupiedByMobile || m_devices.occupiedByCloud;
    facts.hardwareType = m_scan.hardWareType();
    facts.eScanSupport = DeviceState() ? DeviceState()->devicesSupportEscan() : 0;
    if (m_w->about->openWithFacts(facts) == 0)
        m_MonitorStatus = kStatusAbout;
}

void QVUIController::openFileVerWindow()
{
    // Besides the window this needs the device state; without it nothing opens. It shares
    // kStatusAbout with the about window, so while one holds that status the other is refused.
    if (m_MonitorStatus != kStatusIdle || !m_w->fileVersion || !DeviceState())
        return;
    const std::vector<UserInfo> devices = createDeviceInfoListForAboutWindow();
    if (m_w->fileVersion->openWindowWithDeviceList(&devices) == 0)
        m_MonitorStatus = kStatusAbout;
}

void QVUIController::openPreferencesWindowWithSelectTab(int tab)
{
    // A repeated request does not switch to the asked-for tab. openPCWifiWindow records the same
    // status, so a request made while that holds takes this path too.
    if (m_MonitorStatus == kStatusPreferences) {
        setFrontProcess();
        return;
    }
    if (m_MonitorStatus == kStatusIdle && m_w->preferences && m_w->preferences->openWithSelectCategory(tab) == 0)
        m_MonitorStatus = kStatusPreferences;
}

void QVUIController::openPCWifiWindow()
{
    if (m_MonitorStatus == kStatusIdle && m_w->wifiList && m_w->wifiList->openWindow() == 0)
        m_MonitorStatus = kStatusPreferences;
}

void QVUIController::openQMPopWindow()
{
    if (!m_w->quickMenuPop)
        return;
    // Closed first, so a repeated call opens the pop-up afresh. The monitor status is neither
    // tested nor changed for it.
    closeQMPopWindow();
    m_w->quickMenuPop->openWindow();
}

void QVUIController::closeQMPopWindow()
{
    if (isQMPopWindowOpening())
        m_w->quickMenuPop->closeWindow();
}

// Replaces the previous error window with a new one, which gets its members before it opens. The
// old one goes through ReleaseLater because the new error may come from its own button. The result
// is kErrorWindowNotMade or whatever the window's own open call returns; the monitor status is
// left to the caller.
int QVUIController::openErrorWindow(int uiError, uint32_t unknownCode, bool isCaution)
{
    CoordinatorWindows& w = *m_w;
    ReleaseLater(w.error);
    w.error = Make<ErrorWindowPort>(WindowKind::Error);
    if (!w.error)
        return kErrorWindowNotMade;
    w.error->setErrorWindowMembers(uiError, long(m_scan.pageCount()), m_scan.scanIntValue(9), unknownCode,
                                   m_scan.thumbNailImgForErrWnd());
    return isCaution ? w.error->openCautionWindow() : w.error->openErrorWindow();
}

// Ends the visible scan, marks the job cancelled and then picks the error to show. A lost Wi-Fi
// link gives 12291 when the battery flag is set and otherwise 35 with code 65540; without a lost
// link it is 54.
void QVUIController::openErrorWindowWhenSleepOrPowerOff()
{
    if (isScanWindowOpenning()) {
        m_w->scan->closeWindow();
        m_scan.flushScanPapeNumber();
    }
    closeContinueScanWindow();
    m_bIsScanning = false;
    m_scan.setScanCanceled(true);
    m_MonitorStatus = kStatusError;
    // This return comes after the cancel and the status change, so those hold even when no error
    // window is shown.
    if (m_scan.isDeviceConnected() || m_scan.isMultiDevError())
        return;
    if (m_bDeviceWifiDisconnect) {
        if (m_bIsBatteryLostDisconnect)
            openErrorWindow(12291, 0, false);
        else
            openErrorWindow(35, 65540, false);
        // The flag serves once: unless it is set again, the next call falls through to error 54.
        m_bDeviceWifiDisconnect = false;
        return;
    }
    openErrorWindow(54, 0, false);
}

// Has three outcomes: nothing to review ends the job at once, an open window waits for the user's
// choice, and a window that fails to open queues finishMultiFeedReview, which applies the stored
// choice.
void QVUIController::openMutiFeedWindow()
{
    ReleaseLater(m_w->multiFeed);
    m_w->multiFeed = Make<MultiFeedWindowPort>(WindowKind::MultiFeed);
    if (m_scan.prepareMultiFeedReview() == 0) {
        // Nothing left to review: the held pages go and the job ends as Finish ends it
        // with nothing kept; no window, so the window type stays 0.
        ReleaseLater(m_w->multiFeed);
        m_scan.disposeMultiFeedHeldPages();
        // m_w->multiFeed is already empty here, so this call does only the second half of
        // closeMultiFeedWindow: it ends the status and raises a pending save error, both before
        // finishScan.
        closeMultiFeedWindow();
        m_scan.finishScan(false, true, true);
        return;
    }
    // A window that could not be made is given an error code too, so it takes the same fallback as
    // one that failed to open.
    const int rc = m_w->multiFeed ? m_w->multiFeed->openWithSheets() : int(kQVErrGeneral);
    if (rc == 0) {
        // The 2 sent here is matched by the 0 that closeMultiFeedWindow sends when it closes the
        // open window; both are sent only while the scan is active.
        if (m_scan.isActiveScan())
            sendAppleEventToReisdingApp(2);
        return;
    }
    LogNotOpened("openMutiFeedWindow", rc, "multi-feed review not shown; finishing with the stored choice");
    ReleaseLater(m_w->multiFeed);
    AnswerForUnopenedWindow(&QVUIController::finishMultiFeedReview);
}

void QVUIController::finishMultiFeedReview()
{
    // Only a stored 1 asks for deletion. The initial 0 stands if GetConfig writes nothing, and the
    // choice is then passed as false.
    long deleteSheet = 0;
    settings::NConfigMethods::GetConfig(kMultiFeedDeleteKey, &deleteSheet);
    // A failed save is logged and the steps below still run, because the job has to end in any
    // case.
    if (const uint32_t rc = m_scan.applyMultiFeedChoice(deleteSheet == 1); rc != 0)
        LogNotOpened("finishMultiFeedReview", int(rc), "a held page could not be saved");
    closeMultiFeedWindow();
    m_scan.finishScan(false, true, true);
}

void QVUIController::closeMultiFeedWindow()
{
    if (m_w->multiFeed) {
        if (m_w->multiFeed->isWindowOpenning()) {
            m_w->multiFeed->closeWindow();
            if (m_scan.isActiveScan())
                sendAppleEventToReisdingApp(0);
        }
        ReleaseLater(m_w->multiFeed);
    }
    // From here on the steps run even when there was no window, since openMutiFeedWindow relies on
    // them after releasing its own.
    statusEndNotify();
    if (const int error = m_scan.imfrSaveImageError(); error != 0) {
        // The listed numbers are passed on as they are, others become one general save failure: 48
        // stays 48, while 50 is raised as 0xD0040028, which ConvertErrcodeToUIError maps to 88 for
        // application type 1 and to 22 otherwise.
        const bool asItIs = error == 9 || error == 36 || error == 38 || error == 40 || error == 42 || error == 48;
        m_scan.occurScanError(asItIs ? uint32_t(error) : 0xD0040028u);
    }
}

void QVUIController::openWaitCombineImageWindow(int waitType)
{
    // A wait window that is already open keeps the type it was opened with; the new waitType is
    // ignored.
    if (m_w->wait && !m_w->wait->isWindowOpenning())
        m_w->wait->openWithWaitType(waitType);
}

void QVUIController::closeWaitCombineImageWindow()
{
    if (CoordinatorWindows::Open(m_w->wait.get()))
        m_w->wait->closeWindow();
}

void QVUIController::closeSearchablePDFWindow()
{
    if (CoordinatorWindows::Open(m_w->searchablePDF.get()))
        m_w->searchablePDF->closeWindow();
    // This destroys the window immediately, not through ReleaseLater, so the call must not come
    // from one of that window's own handlers.
    m_w->searchablePDF.reset();
}

void QVUIController::openCropWindow()
{
    const int rc = m_w->cropMessage ? m_w->cropMessage->openWindow() : int(kQVErrGeneral);
    if (rc == 0)
        return;
    LogNotOpened("openCropWindow", rc, "crop message not shown; the files are handed on");
    // Queues the close callback itself, so the files reach handOffAfterCropMessage although no
    // message was shown.
    AnswerForUnopenedWindow(&QVUIController::cropMsgWindowCloseCallBack);
}

void QVUIController::cropMsgWindowCloseCallBack() { m_scan.handOffAfterCropMessage(); }

void QVUIController::setExtAppConfigToCropWnd(const settings::QVExtAppConfigController* config)
{
    // A crop window without this port is skipped silently. A null config is still passed on, as a
    // null dictionary.
    if (auto* window = dynamic_cast<CropMessageWindowPort*>(m_w->cropMessage.get()))
        window->setExtAppConfig(config ? config->getConfigDictionary() : nullptr);
}

void QVUIController::escanMsgWindowCloseCallBack() { m_scan.handOffAfterEScanNotice(); }

uint32_t QVUIController::openEScanMessageWindowResult(int messageType)
{
    // Valid types are 0 to 2. Any other is refused with an error code alone, while the two
    // failures further down also queue the close callback so that the files are handed on.
    if (messageType >= 3 || messageType < 0) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "openEScanMessageWindow", kQVErrGeneral,
                        "showEScanMessageWindow:para is not correct.");
        return kQVErrGeneral;
    }
    m_w->eScanMessage = Make<EScanMessageWindowPort>(WindowKind::EScanMessage, WindowMakeContext{messageType});
    if (!m_w->eScanMessage) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "openEScanMessageWindow", kQVErrGeneral,
                        "init escan message window failed.");
        AnswerForUnopenedWindow(&QVUIController::escanMsgWindowCloseCallBack);
        return kQVErrGeneral;
    }
    // The corrections the scan applied, from its settings snapshot.
    const QV_SCANNING_SETTING s = m_scan.scanningSetting();
    UserInfo settings;
    settings.emplace("Skip Blank Page", platform::PlistValue(s.iBlankSkip));
    settings.emplace("Katamuki Hosei", platform::PlistValue(s.iKatamukihosei));
    // Reported as 1 only when the correction is on and its mode is 0; iIsDoMukihosei 1 with
    // iMukihoseiMode 2 gives 0.
    settings.emplace("Muki Hosei", platform::PlistValue(s.iIsDoMukihosei == 1 && s.iMukihoseiMode == 0 ? 1 : 0));
    settings.emplace("Document Unite", platform::PlistValue(s.iDocuniteMode));
    settings.emplace("Contents Correction Type", platform::PlistValue(s.iContentsCorrection));
    // Only the low byte of the hardware type is passed: 0x0128 becomes 0x28, which is 40.
    settings.emplace("Device Type", platform::PlistValue(m_scan.hardWareType() & 0xFF));
    if (const int rc = m_w->eScanMessage->openWithMessage(settings); rc != 0) {
        LogNotOpened("openEScanMessageWindow", rc, "eScan notice not shown; the files are handed on");
        AnswerForUnopenedWindow(&QVUIController::escanMsgWindowCloseCallBack);
        return uint32_t(rc);
    }
    return 0;
}

void QVUIController::setQuorvaneWindow(int windowType, bool enable)
{
    CoordinatedWindow* w = getWindowController(windowType);
    // A window that is not open is left as it is, so the call has no effect on its next opening.
    if (w && w->isWindowOpenning())
        w->setEnable(enable);
}

void QVUIController::sendAppleEventToReisdingApp(int code)
{
    // Without a main controller or its handlers the event is dropped silently, whereas
    // sendAppleEvent reports kEventNoReceiver to its caller.
    if (g_pMainController && g_pMainController->eventHandlers())
        g_pMainController->eventHandlers()->sendAppleEventToReisdingApp(code);
}

int QVUIController::sendAppleEvent(const std::string& bundleId, int code)
{
    if (!g_pMainController || !g_pMainController->eventHandlers())
        return platform::kEventNoReceiver;
    return g_pMainController->eventHandlers()->sendAppleEvent(bundleId, "qvsm", "eced", "qvec", code);
}

void QVUIController::setFrontProcess()
{
    // The application's windows raise themselves when they open; a resident tray application
    // has no other front to take.
    m_bAppFrontSet = true;
}

} // namespace qv::app
