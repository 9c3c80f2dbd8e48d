#include "app/shell/QVMainController.h"

#include <dlfcn.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include "app/coordinator/AskManagerKeychainItem.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/events/CoordinatorEventPort.h"
#include "app/bridge/MainThreadCheck.h"
#include "app/windows/MessageBoxes.h"
#include "app/events/QVAppEventHandlers.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/RunTimeSwitches.h"
#include "app/shell/SiblingApps.h"
#include "app/shell/SettingsFolderTrouble.h"
#include "app/shell/SettingsMigration.h"
#include "app/shell/WizardFile.h"
#include "platform/usb/VirtualUsbBus.h"
#include "scan/wifi/QVPlatformWifiFinder.h"
#include "scan/wifi/WifiSearchSettings.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/apps/BundlePaths.h"
#include "core/files/BackgroundDelete.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/lang/LanguageIds.h"
#include "core/log/ConsoleLog.h"
#include "core/log/SysInfo.h"
#include "core/product/ProductPlists.h"
#include "core/services/LogMode.h"
#include "core/services/ShellGlobals.h"
#include "core/util/LocaleNumbers.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "platform/clock/Clock.h"
#include "platform/ocr/OcrLanguages.h"
#include "platform/events/EventReceiver.h"
#include "platform/folders/Folders.h"
#include "platform/hotkeys/GlobalHotKeys.h"
#include "platform/launch/ProcessLauncher.h"
#include "platform/launch/RunningProcesses.h"
#include "settings/ConfigEnvironment.h"
#include "settings/NConfigMethods.h"
#include "settings/PreferencesDomain.h"
#include "app/tray/QVMenuController.h"
#include "app/windows/WindowFactory.h"

namespace qv::app {

QVMainController* g_pMainController = nullptr;

namespace {

void Log(uint16_t line, const char* function, uint32_t code, const std::string& text)
{
    ConsoleLogPrint(line, __FILE__, function, code, text.c_str());
}

// checkManagerVersion: false only for the Japanese installation.
bool checkManagerVersion()
{
    platform::PlistValue v;
    if (platform::ReadPlistFile(BundleFile("Contents/version.plist"), v) != platform::PlistFileError::None)
        return true;
    const platform::PlistValue* t = v.find("InstallType");
    return !(t && t->string() && *t->string() == "JP");
}

// loadDylib_MiniDriver: the image plug-in library inside the bundle, when it is installed.
void* loadDylib_MiniDriver()
{
    const std::filesystem::path lib = BundleFile("Contents/PlugIns/libIPP_dlib_ext_v7_0.so");
    std::error_code ec;
    if (!std::filesystem::exists(lib, ec))
        return nullptr;
    return ::dlopen(lib.c_str(), RTLD_NOW | RTLD_GLOBAL);
}

std::optional<std::vector<std::string>> RunningCommands()
{
    auto list = platform::ListRunningProcesses();
    if (!list)
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& p : *list)
        if (p.state != 'Z')
            out.push_back(p.command);
    return out;
}

bool Has(const std::optional<std::vector<std::string>>& commands, std::string_view name)
{
    if (!commands)
        return false;
    for (const auto& c : *commands)
        if (c == name)
            return true;
    return false;
}

} // namespace

QVMainController::StartupEnvironment QVMainController::DefaultStartupEnvironment()
{
    StartupEnvironment e;
    e.infoPlist = BundleFile("Contents/Info.plist");
    e.resourcesFolder = platform::ResourcesFolder();
    GetQVMainAppFolderURL(&e.appFolder);
    e.firmwareStateFile = WizardFolder() / "KyrQvFirmwareUpdate.plist";
    e.runningCommands = RunningCommands;
    e.now = [] { return std::time(nullptr); };
    e.askKeychainItem = [](std::function<void(bool exists)> answer) {
        // The answer goes to the main controller (the reception port): not once it is gone.
        AskManagerKeychainItem(g_pMainController, std::move(answer));
    };
    e.notify = [](const std::string& title, const std::string& text, const std::string& help) {
        MsgNotifyHasHelp(title, text, &help);
    };
    e.alertWithCode = [](const char* title, const char* format, int code) { MsgAlertWithErrCode(title, format, code); };
    e.notice = [](const std::string& title, const std::string& text) {
        // Not waited for: without a notification service the log line is all there is.
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("Notify"));
        // From the application by its name and icon, as the device notices are.
        const QString entry = QString::fromLatin1(kMainBusName);
        m << QStringLiteral("Quorvane Manager") << 0u << entry << QString::fromStdString(title)
          << QString::fromStdString(text) << QStringList()
          << QVariantMap{{QStringLiteral("desktop-entry"), entry}} << -1;
        QDBusConnection::sessionBus().asyncCall(m);
    };
    return e;
}

QVMainController::QVMainController(MainThreadQueue& queue, QVScanControllerEnvironment env)
    : m_queue(queue), m_env(std::move(env)),
      m_events(std::make_unique<platform::EventReceiver>(kMainBusName, kMainObjectPath)),
      m_startEnv(DefaultStartupEnvironment())
{
    AssertMainThread("QVMainController");
    // init
    for (QTimer* t : {&m_timerCheckWizardRunning, &m_timerCheckWizardRunningForFirmUp, &m_timerCheckFirmUpRunningForWifi,
                      &m_timerCheckWelcomeToSetupRunning, &m_timerCheckNewInfoRunning})
        t->setInterval(1000);
}

QVMainController::~QVMainController()
{
    teardown();
    if (g_pMainController == this)
        g_pMainController = nullptr;
}

QVUIController& QVMainController::ui()
{
    return m_road->ui();
}

QVScanController& QVMainController::scan()
{
    return m_road->scan();
}

bool QVMainController::excludeTools()
{
    const std::string title = LocalizedString("KyrQvMon");
    const std::string text = LocalizedString("AlertWifiToolLaunched");
    const std::string help = "AlertWifiToolLaunchedURL";
    // The Wi-Fi set-up tool: given ten chances of half a second to quit. The process table is
    // read once when it is not running, and that list answers the second question too.
    std::optional<std::vector<std::string>> list;
    bool running = false;
    for (int round = 0; round < m_startEnv.exclusionRounds && m_startEnv.runningCommands; ++round) {
        list = m_startEnv.runningCommands();
        running = Has(list, "KyrQvWifiTool");
        if (!running)
            break;
        platform::SleepMs(500);
    }
    if (!running) {
        // checkIfZksLogColRunning: the list is asked for up to ten times.
        for (int i = 0; i < 10 && !list && m_startEnv.runningCommands; ++i) {
            list = m_startEnv.runningCommands();
            if (!list)
                platform::SleepMs(100);
        }
        running = Has(list, "ZksLogCol");
    }
    if (!running)
        return true;
    Log(__LINE__, "construct", kQVErrGeneral, "A tool that must not run beside the manager is running: ending");
    if (m_startEnv.notify)
        m_startEnv.notify(title, text, help);
    m_bTerminateRequested = true;
    return false;
}

bool QVMainController::readInfoAndSwitches()
{
    platform::PlistValue info;
    if (platform::ReadPlistFile(m_startEnv.infoPlist, info) != platform::PlistFileError::None || !info.isDictionary()) {
        Log(__LINE__, "construct", kQVErrGeneral, "Can not find QuorvaneManager info.plist");
        return false;
    }
    m_info = info;
    RunTimeSwitches s = ReadRunTimeSwitches(info);
    if (auto support = CopySupportToolLogPlist())
        if (const platform::PlistValue* mode = support->find("LogMode"))
            if (auto v = mode->integer())
                LOG_MODE = int(*v);
    g_iDisableQvCloud = IsQvCloudDisabledInPlist();
    g_iLanguageIDOfCurrentOS = getCurrentOSLanguageID();
    if (auto defaults = getDictionaryOfQVDefaultPlist()) {
        auto it = defaults->find("DefaultDeviceType");
        if (it != defaults->end() && it->second.integer())
            DEFAULT_DEVICE_TYPE = uint8_t(*it->second.integer());
        it = defaults->find("DefaultDeviceType2");
        if (it != defaults->end() && it->second.integer())
            DEFAULT_DEVICE_TYPE2 = uint8_t(*it->second.integer());
    }
    DEFAULT_DEVICE_TYPE = CheckedDefaultDeviceType(DEFAULT_DEVICE_TYPE);
    PublishRunTimeSwitches(s);
    // The settings store asks for the defaults through its environment.
    settings::ConfigEnv().defaultDeviceType = [] { return DEFAULT_DEVICE_TYPE; };
    settings::ConfigEnv().defaultDeviceType2 = [] { return DEFAULT_DEVICE_TYPE2; };
    return true;
}

uint32_t QVMainController::construct()
{
    g_pMainController = this;
    ResetScannerPasswordCache();
    // After an earlier controller's end (a process that starts the application again).
    StartKeychain();
    platform::StartChildWatcher();
    BoundKeychainWaitsOfThisThread();
    // A reconnection that waited for a password goes on once the keychain answers.
    SetKeychainAnsweredHandler([self = QPointer<QVMainController>(this)] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
            if (self && !self->m_bTerminated && self->m_reconnectAfterKeychain)
                self->reconnectWifi(*self->m_reconnectAfterKeychain);
        }, Qt::QueuedConnection);
    });
    doUpdateV10L10Plist(settings::PreferencesDomain::Application());
    g_bIsEnglishLanguageVersion = checkManagerVersion();
    if (!g_strLocaleID)
        g_strLocaleID = CurrentLocaleIdentifier();
    if (!excludeTools())
        return m_errCode = kQVErrGeneral;

    // --- OCR and searchable PDF ---
    // The language packages: the installed traineddata files.
    platform::loadOCRHandleModule();
    // --- end OCR and searchable PDF ---

    if (!readInfoAndSwitches())
        return m_errCode = kQVErrGeneral;

    // --- menus, device changes and power ---
    // (the menu controller is made here, before the coordinator that asks it for items)
    m_menuController = std::make_unique<QVMenuController>();
    m_menu = m_menuController.get();
    // --- end menus, device changes and power ---

    m_road = std::make_unique<CoordinatorWiring>(m_queue, m_env, m_menu);
    m_road->ui().m_bHasA3PlugIn = true;
    gIPPDylib_MiniDriver = loadDylib_MiniDriver();
    if (!gIPPDylib_MiniDriver)
        Log(__LINE__, "construct", 0, "The image plug-in library is not installed: the scanners that need it do not scan");
    if (const uint32_t rc = m_road->construct(); rc != 0) {
        Log(__LINE__, "construct", rc, "The scan road cannot be built");
        return m_errCode = kQVErrGeneral;
    }
    m_constructed = true;
    ui().updateDockIcon();
    ui().updateDockMenu();

    // --- start-up and shutdown ---
    if (QSystemTrayIcon* tray = ui().trayIcon())
        connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::Trigger)
                applicationShouldHandleReopen();
        });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationWillBecomeActive();
        else if (state == Qt::ApplicationHidden || state == Qt::ApplicationInactive)
            applicationDidHide();
    });
    watchLaunchedApplications(true);
    m_road->setShellObserver([this](const QVNotification& n) {
        if (n.name == "AppSettingDidLaunchNotification")
            handleApplicationSettingDidLaunch(n.userInfo);
        else if (n.name == "AppSettingDidTerminalNotification")
            handleApplicationSettingDidTermainal(n.userInfo);
    });
    // --- end start-up and shutdown ---

    // --- events and hand-off ---
    m_eventPort = std::make_unique<CoordinatorEventPort>(m_road->ui(), m_road->scan(), m_road->dispatcher());
    m_eventHandlers = std::make_unique<QVAppEventHandlers>(*m_events, *m_eventPort);
    m_eventHandlers->registerHandlers();
    m_eventPort->onApplicationEnded = [this] { noteApplicationDidTermainal(std::nullopt); };
    m_eventPort->welcomeTask = [this] { return welcomeTask(); };
    m_eventPort->welcomeProgramPath = [this] {
        return m_startEnv.resourcesFolder.empty() ? std::filesystem::path()
                                                  : m_startEnv.resourcesFolder / kWelcomeToSetupProgram;
    };
    m_eventPort->onWelcomeEnded = [this](std::optional<int32_t> check) { welcomeToSetupEnded(check); };
    m_calls.clearLaunchedExtAppInfo = [this] { scan().clearLaunchedExtAppInfo(); };
    // --- end events and hand-off ---

    // --- image confirmation ---
    m_calls.setImageConfirmActive = [this] { ui().setImageConfirmActive(); };
    // --- end image confirmation ---

    // --- OCR and searchable PDF ---
    // At the launch: the language data loads on the first scan that needs it.
    m_calls.initOCREngin = [this] { return uint32_t(ui().initOCREnginResult(false)); };
    m_calls.freeOCREngine = [this] {
        ui().m_iLastOCRLanguage = 0;
        platform::releaseOCRHandle();
    };
    // --- end OCR and searchable PDF ---

    // --- quick menu and ocr set-up ---
    m_calls.setQuickMenuActive = [this] { ui().setQuickMenuActive(); };
    m_calls.setExtAppActive = [this] { ui().setExtAppActive(); };
    // --- end quick menu and ocr set-up ---

    // --- Wi-Fi ---
    {
        // The finder broadcasts on the machine's network only for a real run: with a
        // simulated scanner on a virtual bus every search stays on loopback.
        const bool simulated =
            m_env.bus || dynamic_cast<platform::usb::VirtualUsbBus*>(&platform::usb::GetUsbBus()) != nullptr;
        scan().setWifiScannerFinder(std::make_unique<QVPlatformWifiFinder>(WifiDiscoverySettings(simulated)));
        // Entries already given (a test's) stay.
        QVScanController* s = &scan();
        QVUIController* u = &ui();
        if (!m_calls.setScannerCanConnectCallBackWithPort)
            m_calls.setScannerCanConnectCallBackWithPort = [s](uint16_t port) {
            return s->setScannerCanConnectCallBackWithPort(port);
        };
        if (!m_calls.doTryAutoConnectWifiScanner)
            m_calls.doTryAutoConnectWifiScanner = [s](const platform::PlistDictionary& record, bool first, int32_t type) {
            return s->doTryAutoConnectWifiScanner(record, first, type);
        };
        if (!m_calls.setWifiLogInfo)
            m_calls.setWifiLogInfo = [s] { s->setWifiLogInfo(); };
        if (!m_calls.getAutoConnectInfo)
            m_calls.getAutoConnectInfo = [u] { return u->getAutoConnectInfo(); };
        if (!m_calls.knowsWifiScanner)
            m_calls.knowsWifiScanner = [u] {
            return u->getEnabledScannerList() || u->getWifiConnectedMacAddressFromV10L10() ||
                   u->getWifiAutoConnectedIPFromV10L10();
        };
        if (!m_calls.setWifiToolScannerInfo)
            m_calls.setWifiToolScannerInfo = [u](const platform::PlistDictionary& record) {
            u->setWifiToolScannerInfo(record);
        };
        if (!m_calls.disconnectWithSpecialDevice)
            m_calls.disconnectWithSpecialDevice = [u](const platform::PlistValue& wifiInfo) {
            const auto* d = wifiInfo.dictionary();
            return u->disconnectWithSpecialDevice(d ? std::optional<UserInfo>(*d) : std::nullopt);
        };
        u->wizardPlistPathHandler = [] { return getWizardPlistPath(); };
        u->pswDecryptionHandler = [](const std::string& scrambled) { return getPSWDecryption(scrambled); };
        u->deleteWizardPlistKeyHandler = [] {
            // The setup tool's scanner is tried once: its address leaves the wizard's file.
            const auto path = getWizardPlistPath();
            auto wizard = path ? ReadWizardFile(*path) : std::nullopt;
            if (wizard && wizard->erase("Wifi_IPaddr") > 0)
                WriteWizardFile(*path, *wizard);
        };
    }
    // --- end Wi-Fi ---

    // --- menus, device changes and power (registrations) ---
    if (!m_calls.isLeftPopShowEscanModeMSG)
        m_calls.isLeftPopShowEscanModeMSG = [this] { return ui().isLeftPopShowEscanModeMSG(); };
    m_menuController->setUIController(&ui());
    m_menuController->updateDockMenuItemsForDevices();
    ui().updateDockMenu();
    // Sleep and wake on logind; without it the scanners simply are not prepared for sleep.
    if (!scan().startSystemPower())
        Log(__LINE__, "construct", 0, "System sleep notices are not available (no logind on the system bus)");
    // --- end menus, device changes and power (registrations) ---

    // --- scan finish ---
    // --- end scan finish ---

    // The settings store opens once for the active device before anything scans.
    if (const QVResult rc = settings::NConfigMethods::OpenConfig(scan().m_ucHardWareType, false); rc != 0) {
        Log(__LINE__, "construct", rc, "Open user config error(errorcode=" + std::to_string(long(int32_t(rc))) + ")");
        // A settings folder that cannot take the settings (a full disk) is told once, naming
        // it; the store told of a read-only one already.
        if (!ui().appExitError() && SettingsFolderTroubleText(rc)) {
            settings::ConfigEnv().preferencesUnavailable(rc);
            ui().setAppExitError(true);
        }
        return m_errCode = kQVErrGeneral;
    }
    settings::NConfigMethods::CloseConfig();
    return m_errCode = 0;
}

void QVMainController::teardown()
{
    StopKeychain();
    SetKeychainAnsweredHandler(nullptr);
    // What the watcher of our children reports on reaches the bridge: it ends first.
    platform::StopChildWatcher();
    // The job files given to the background removal are gone before the application is.
    StopBackgroundDeletes();
    if (!m_road) {
        m_events->Stop();
        return;
    }

    // --- scan finish ---
    // --- end scan finish ---

    // --- menus, device changes and power ---
    scan().stopSystemPower(); // before the devices go
    // --- end menus, device changes and power ---

    // --- Wi-Fi ---
    // --- end Wi-Fi ---

    // --- OCR and searchable PDF ---
    // --- end OCR and searchable PDF ---

    // --- events and hand-off ---
    m_eventHandlers.reset();
    m_eventPort.reset();
    // --- end events and hand-off ---

    // --- start-up and shutdown ---
    for (QTimer* t : {&m_timerCheckWizardRunning, &m_timerCheckWizardRunningForFirmUp, &m_timerCheckFirmUpRunningForWifi,
                      &m_timerCheckWelcomeToSetupRunning, &m_timerCheckNewInfoRunning})
        t->stop();
    watchLaunchedApplications(false);
    m_hotKeyNotifier.reset();
    m_hotKeys.reset();
    // --- end start-up and shutdown ---

    m_events->Stop();
    // The scan job's threads stop before the coordinator they report to goes.
    m_road.reset();
    m_constructed = false;
}

} // namespace qv::app
