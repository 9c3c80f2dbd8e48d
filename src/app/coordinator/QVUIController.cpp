// The UI coordinator's record: initial state, construction of the long-lived windows, the
// window look-up by kind, the state queries and the services the lower layers call.
#include "app/coordinator/QVUIController.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QScreen>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/coordinator/CoordinatorWindows.h"
#include "app/coordinator/DevicePairCodes.h"
#include "core/log/EventLog.h"
#include "app/bridge/MainThreadCheck.h"
#include "app/windows/MessageBoxes.h"
#include "app/windows/ReturnFollowsFocus.h"
#include "app/windows/TextWithCode.h"
#include "core/Localization.h"
#include "app/tray/MenuControllerPort.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/windows/WindowFactory.h"
#include "app/windows/WindowTypeCode.h"
#include "core/ResultCodes.h"
#include "core/log/ConsoleLog.h"
#include "scan/start/EScanRules.h"
#include "settings/QVMainConfig.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/lists/AppLists.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppRegistry.h"

namespace qv::app {
namespace {

constexpr int kQvCloudModeKey = 134;

template <class Port>
std::unique_ptr<Port> MakeAs(WindowKind kind, const WindowMakeContext& ctx = {})
{
    // The factory returns the general window type, and the cast checks that the window really
    // implements the port its slot needs.
    std::unique_ptr<CoordinatedWindow> w = WindowFactory::Make(kind, ctx);
    if (auto* p = dynamic_cast<Port*>(w.get())) {
        // Ownership has to leave w before the new pointer takes it, or both would delete the same
        // window.
        w.release();
        return std::unique_ptr<Port>(p);
    }
    // Reached when no window was made or when it has the wrong type; in the second case w destroys
    // it on return.
    return nullptr;
}

void Log(const char* where, uint32_t code, const char* text)
{
    ConsoleLogPrint(0, __FILE__, where, code, text);
}

} // namespace

QVUIController::QVUIController(ScanJobPort& scan, MenuControllerPort* menu)
    : m_scan(scan), m_pMenuController(menu), m_w(std::make_unique<CoordinatorWindows>()),
      m_countdown(TimerScanCountdown::Hooks{
          [this] { m_scan.setTimerScanFlagAsLightFlag(); },
          [this] {
              // The end: the scan may start and the countdown timer goes.
              timerScanStopTimer();
              m_scan.setTimerScanFlagAsScanStartFlag();
          },
          [this](double left) {
              if (isScanWindowOpenning())
                  m_w->scan->drawCountdownAnimation(left);
          }}),
      m_dockMenu(std::make_unique<QMenu>())
{
    AssertMainThread("QVUIController");
    ReturnFollowsFocus::Install();
    // Publishing is left to construct(). A stale global that happens to hold this address would
    // otherwise offer the lower layers a controller that has no windows yet.
    if (g_pUIController == this)
        g_pUIController = nullptr;
}

QVUIController::~QVUIController()
{
    // The worker goes first, while the other members still exist.
    m_worker.reset();
    timerScanStopTimer();
    // The tray icon is null when construct() did not run or failed.
    if (m_tray)
        m_tray->hide();
    // Only this object's own entry is withdrawn; another controller published in the meantime
    // stays.
    if (g_pUIController == this)
        g_pUIController = nullptr;
}

// Returns 0, or kQVErrGeneral when a window could not be made. On that failure the controller is
// not published and no tray icon is created.
uint32_t QVUIController::construct()
{
    AssertMainThread("construct");
    // The bridges now; their helpers start after the launch (afterLaunch). A message that
    // comes first starts its helper itself.
    m_w->devChangeMessage = WindowFactory::Make(NotifierKind::DeviceChange);
    m_w->checkScanMessage = WindowFactory::Make(NotifierKind::CheckScan);

    // The long-lived windows in their order; a kind this build has no window for is left
    // out, but one whose maker fails stops the rest and fails the start-up.
    auto make = [](WindowKind kind, auto& slot, const char* failure) {
        using Port = typename std::remove_reference_t<decltype(slot)>::element_type;
        // The slot stays null and the start-up goes on, which is why users of the windows test
        // their slot before a call.
        if (!WindowFactory::Available(kind))
            return true;
        slot = MakeAs<Port>(kind);
        if (!slot)
            Log("construct", kQVErrGeneral, failure);
        return bool(slot);
    };
    CoordinatorWindows& w = *m_w;
    // The chain stops at the first false, so the order of the terms is the order of creation.
    // Windows made before a failure stay in their slots until the controller is destroyed.
    const bool made = make(WindowKind::ScanWindow, w.scan, "init scan window error") &&
                      make(WindowKind::CropMessage, w.cropMessage, "init crop message window error") &&
                      make(WindowKind::ClickMenu, w.clickMenu, "init click menu window error") &&
                      make(WindowKind::ProfileManager, w.profileManager, "init profile manager window error") &&
                      make(WindowKind::About, w.about, "init about window error") &&
                      make(WindowKind::Consumables, w.consumables, "init manipulate window error") &&
                      make(WindowKind::Preferences, w.preferences, "init preferences window error") &&
                      make(WindowKind::Wait, w.wait, "init waitting window error") &&
                      make(WindowKind::QuickMenuPop, w.quickMenuPop, "init wait QuickMenu pop window error") &&
                      make(WindowKind::Alert, w.alert, "init alert window error") &&
                      make(WindowKind::WifiList, w.wifiList, "init PC wifi window error") &&
                      make(WindowKind::FileVersion, w.fileVersion, "init File Ver window error");
    if (!made)
        return kQVErrGeneral;
    // The list window also runs the password sheet again after a refused password.
    if (!m_pWifiPasswordSheet)
        m_pWifiPasswordSheet = dynamic_cast<WifiPasswordSheetPort*>(w.wifiList.get());

    // Published only now, when the windows exist, because callers can reach them through the
    // global.
    g_pUIController = this;
    // Every reader of the extension-application list refreshes it first, except the first
    // open of a new settings store, which takes it into its defaults: only then is the
    // desktop's applications scan needed before the tray shows.
    {
        settings::QVMainConfig stored;
        // The key is read only if the store opened. If it is present, the scan can wait for
        // afterLaunch(); if the open fails or the key is missing, the scan runs below, before the
        // tray appears.
        m_extAppListDue = stored.openConfig(0) == 0 && stored.readObjectValueForKey(94) != nullptr; // "Device Type"
    }
    if (!m_extAppListDue)
        settings::AddExtAppList(true);

    m_tray = std::make_unique<QSystemTrayIcon>();
    // The tray icon does not take ownership of the menu; m_dockMenu keeps it and must stay valid
    // as long as the icon uses it.
    m_tray->setContextMenu(m_dockMenu.get());
    SettingsRepairs();
    updateDockMenu();
    updateDockIcon();
    // Shown last, once the menu and the icon have been filled in. A desktop without a tray is no
    // error: the object is kept and the start-up still succeeds.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
    return 0;
}

void QVUIController::afterLaunch()
{
    AssertMainThread("afterLaunch");
    if (m_afterLaunchDone)
        return;
    // Set before the helpers are launched, so that a call coming in during a launch returns at
    // once and nothing is started twice.
    m_afterLaunchDone = true;
    if (m_w->devChangeMessage)
        m_w->devChangeMessage->launch();
    if (m_w->checkScanMessage)
        m_w->checkScanMessage->launch();
    // The postponed scan runs only for the published controller; after a failed construct() it is
    // skipped.
    if (m_extAppListDue && g_pUIController == this)
        settings::AddExtAppList(true);
    m_extAppListDue = false;
}

// The pointer is borrowed and stays owned elsewhere. Null stands for an unknown number as well as
// for a window that does not exist at the moment, so callers must test it. Some numbers share a
// window, for example 1 and 2.
CoordinatedWindow* QVUIController::getWindowController(int kind)
{
    CoordinatorWindows& w = *m_w;
    switch (kind) {
    case 1: case 2: return w.error.get();
    case 3: return w.cropMessage.get();
    case 4: return w.clickMenu.get();
    case 5: return w.profileManager.get();
    case 6: return w.about.get();
    case 7: return w.consumables.get();
    case 8: return w.preferences.get();
    case 9: case 10: return w.searchablePDF.get();
    case 11: return w.wait.get();
    case 12: return w.quickMenuPop.get();
    case 13: return w.alert.get();
    case 14: case 16: return w.continueScan;
    case 17: return w.scan.get();
    case 18: return w.multiFeed.get();
    case 19: return w.scanSettings.get();
    case 23: return w.cropModeChoice.get();
    case 25: return w.wifiList.get();
    case 26: return w.fileVersion.get();
    case 27: return w.eScanSettings.get();
    case 29: return w.eScanMessage.get();
    default: return nullptr;
    }
}

bool QVUIController::getBoolValueWithType(int type)
{
    switch (type) {
    case 0: return m_scan.isDeviceConnected();
    case 1: return m_scan.longPageScan();
    case 2: return m_bIsScanning;
    case 3: return m_scan.eScanModeScan();
    default: return false;
    }
}

bool QVUIController::isJ2180A3Half() { return IsJ2180A3Half(m_scan.hardWareType(), m_scan.scanFinishFlag()); }

bool QVUIController::isExtAppCSSepaPageSizeEnabled(long pageSizeCode)
{
    return IsExtAppCSSepaPageSizeEnabled(pageSizeCode, LANG_ID);
}

// Has to run before a new job starts, or flags of the former one would be taken for its own. The
// multi-feed flag is the one set to true, so the window may be opened again in this job.
void QVUIController::resetForNewScanJob()
{
    m_siLastScanError = 0;
    m_bDoYobikesiFromMultiCrop = false;
    m_bIsFirstPageDrawed = false;
    m_bNeedOpenMultiFeedWindow = true;
    initOCRWindow();
    if (m_w->scan)
        m_w->scan->resetScanWindowWhenStartScan();
    resetTimerScanInterval();
}

int QVUIController::getCurrentDeviceType() { return m_scan.hardWareType(); }

// Kinds 1, 11 and 12 are answered first, whether or not there is a device state. With one, kinds 0
// and 2 to 5 come from the device list; without one they fall through to the scan job, as kinds 6
// to 10 do anyway. Kind 7 thus goes to the scan job and kind 13 gives -1.
int QVUIController::getScanIntValueWithType(int kind)
{
    switch (kind) {
    case 1: return m_scan.hardWareType();
    case 11: return m_iWindowType;
    case 12: return getDockIconType();
    default: break;
    }
    if (DeviceState() && kind >= 0 && kind <= 5) {
        // The device answers come from the current device list, built anew for each call.
        const std::vector<int> list = createCurrentDeviceList();
        // The list is merged into one code, and kinds 2 and 3 are split out of that code again
        // instead of being taken from list positions.
        const int combined = getDeviceTypeForDeviceList(list);
        switch (kind) {
        case 0: return combined;
        case 2: return GetDevice1TypeForDeviceType(combined);
        case 3: return GetDevice2TypeForDeviceType(combined);
        case 4: return int(list.size());
        case 5: return getLastConnectDeviceType();
        default: break;
        }
    }
    return kind >= 0 && kind <= 10 ? m_scan.scanIntValue(kind) : -1;
}

int QVUIController::readIntValueFromMainConfigWithKey(int key)
{
    settings::QVMainConfig config;
    // The store is opened for the current hardware type, so the same key can give another value
    // after the active device changes. A failed open gives -1, which a caller cannot tell from a
    // stored -1.
    if (config.openConfig(m_scan.hardWareType()) != 0)
        return -1;
    const long v = config.readIntValueForKey(key);
    config.closeConfig();
    return int(v);
}

void QVUIController::saveIntValueForMainConfigValue(int value, int key)
{
    settings::QVMainConfig config;
    // When the store does not open the value is dropped, and the caller is not told.
    if (config.openConfig(m_scan.hardWareType()) != 0)
        return;
    config.saveConfigValue(value, key);
    config.closeConfig();
}

long QVUIController::checkAppWhetherSupportEScan(long commandId)
{
    // An extension application is answered by its bundle id and its own settings file.
    scan::QVEScanAppFacts facts;
    // Only ids from 200 to 299 belong to extension applications; for others the facts stay empty
    // and the id alone decides. The settings file is read only when a bundle id was found.
    if (commandId >= 200 && commandId <= 299) {
        std::optional<std::string> bundle;
        settings::GetExtensionAppListConfigByCommandId(commandId, settings::kExtAppFieldBundle, &bundle);
        facts.bundleId = bundle;
        if (bundle)
            facts.settingsEScanMode = getEScanModeFromExtAppSettingFileByCommandId(commandId);
    }
    return scan::AppSupportsEScan(commandId, facts) ? 1 : 0;
}

int QVUIController::showMessageWithHelp(const std::string& titleKey, const std::string& textKey, uint32_t code,
                                        const std::string& helpKey)
{
    // Must come before the box opens: the call returns only with the user's answer, when it would
    // be too late to come forward.
    setFrontProcess();
    return MsgNotifyHasHelp(LocalizedString(titleKey), TextWithCode(LocalizedString(textKey), code), &helpKey);
}

// Takes finished text, not keys to look up, and does not bring the application to the front.
void QVUIController::msgNotify(const std::string& title, const std::string& text) { MsgNotify(title, text); }

void QVUIController::msgAlert(const std::string& title, const std::string& text, uint32_t code)
{
    setFrontProcess();
    // The code is cut to its low 16 bits, so 0xF0000001 is passed on as 1. Use
    // msgAlertWithErrCode() to pass the full value; it expects text keys.
    MsgAlert(title.c_str(), text.c_str(), int16_t(code));
}

void QVUIController::msgAlertWithErrCode(const std::string& titleKey, const std::string& textKey, uint32_t code)
{
    setFrontProcess();
    MsgAlertWithErrCode(LocalizedString(titleKey).c_str(), LocalizedString(textKey).c_str(), int(code));
}

int QVUIController::msgNotifyOKOrCancel(const std::string& title, const std::string& text, const std::string& helpKey)
{
    setFrontProcess();
    // An empty help key selects the box without help.
    return helpKey.empty() ? MsgNotifyOKOrCancel(title, text) : MsgNotifyOKOrCancelWithHelp(title, text, &helpKey);
}

bool QVUIController::isAllPageWhiteForkT300AndJ2180i() { return m_scan.allSheetsBlank(); }

// Returns 0 for an id out of range, a missing location, a file that does not open and an absent
// setting alike, so 0 does not prove that the file holds a 0.
long QVUIController::getEScanModeFromExtAppSettingFileByCommandId(long commandId)
{
    if (commandId < 200 || commandId > 299) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "getEScanModeFromExtAppSettingFileByCommandId", 0,
                        "getEScanModeFromExtAppSettingFileByCommandId:pra is not correct.");
        return 0;
    }
    std::optional<std::string> location, plist, install;
    settings::GetExtensionAppListConfigByCommandId(commandId, settings::kExtAppFieldLocation, &location);
    settings::GetExtensionAppListConfigByCommandId(commandId, settings::kExtAppFieldPlistLocation, &plist);
    settings::GetExtensionAppListConfigByCommandId(commandId, settings::kExtAppFieldPlistInstallLocation, &install);
    // The location is required even when only the install path would be used.
    if (!location || (!plist && !install))
        return 0;
    // The two texts are joined without a separator, so one of them must bring the slash:
    // "/opt/app" and "/conf/a.plist" give "/opt/app/conf/a.plist". The install path is used as it
    // stands, and only when there is no plist path.
    const std::filesystem::path file = plist ? std::filesystem::path(*location + *plist) : std::filesystem::path(*install);
    settings::QVExtAppConfigController config;
    int mode = 0;
    // The setting is read only after a successful open, as the second test is skipped otherwise.
    if (config.openConfig(file) != 0 || config.getIntConfig(48, &mode) != 0)
        return 0;
    return mode;
}

// Hidden dialogs and those with another modality are left alone. The widget list is a copy, so
// closing a dialog does not disturb the loop, and code waiting for its answer gets a rejection.
void QVUIController::closeAllSheetWindow()
{
    // A sheet is a window-modal dialog on its owner; it ends unanswered.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<QDialog*>(w); sheet && sheet->isVisible() && sheet->windowModality() == Qt::WindowModal)
            sheet->reject();
}

// Height comes before width. Either pointer may be null, and neither value is written when there
// is no screen.
bool QVUIController::mainScreenSize(short* height, short* width)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QSize size = screen->geometry().size();
    if (height)
        *height = short(std::min(size.height(), 0x7fff));
    if (width)
        *width = short(std::min(size.width(), 0x7fff));
    return true;
}

int QVUIController::msgNotifyYesOrNo(const std::string& title, const std::string& text)
{
    return MsgNotifyYESOrNO(title, text);
}

int QVUIController::msgNotifyYesOrNoDefaultNo(const std::string& title, const std::string& text)
{
    return MsgNotifyYESOrNODefaultNo(title, text);
}

// Only a stored 1 counts as on; other values, and the -1 of a store that does not open, give 0.
int QVUIController::getQvCloudMode() { return readIntValueFromMainConfigWithKey(kQvCloudModeKey) == 1 ? 1 : 0; }

void QVUIController::terminateApplication()
{
    // Queued, so the caller finishes first and the application quits when the event loop takes
    // over again. Without an application object nothing happens.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace qv::app
