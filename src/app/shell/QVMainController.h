// The application's main controller: owns the scan road (the UI coordinator, the scan job
// controller and the command dispatcher, through CoordinatorWiring), the menu controller,
// and the event receiver that holds the application's name on the session bus. Start-up
// builds it, finishes the launch through it, and ends it through its shutdown steps.
// Each topic adds its members and its construction, registration and teardown calls in its
// own marked block. Main thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/plist/PlistValue.h"

#include "scan/controller/QVScanController.h"

namespace qv::platform {
class EventReceiver;
class GlobalHotKeys;
}

class QSocketNotifier;

namespace qv::app {

class CoordinatorWiring;
class MainThreadQueue;
class MenuControllerPort;
class QVUIController;

// The name and object path the application receives its events at.
inline constexpr const char* kMainBusName = "com.kyr.QuorvaneManager";
inline constexpr const char* kMainObjectPath = "/com/kyr/QuorvaneManager";

class QVMainController;
// The one main controller, published by construct.
extern QVMainController* g_pMainController;

// The event a second start sends to the first: come forward, and open the files of "file".
inline constexpr const char* kInstanceEventClass = "qvin";
inline constexpr const char* kInstanceEventId = "actv";

class QVMainController final : public QObject {
public:
    // env: production passes the defaults (tasks of other threads go to the Qt main loop).
    explicit QVMainController(MainThreadQueue& queue, QVScanControllerEnvironment env = {});
    ~QVMainController() override;
    QVMainController(const QVMainController&) = delete;
    QVMainController& operator=(const QVMainController&) = delete;

    // Builds the long-lived controllers and registers what each topic receives. 0, or
    // 0xF0000001 when one of them could not be built.
    uint32_t construct();
    // The teardown calls of every topic, in reverse order of construction; idempotent.
    void teardown();

    CoordinatorWiring& road() { return *m_road; }
    // The scan road is built and not yet torn down.
    bool constructed() const { return m_constructed; }
    QVUIController& ui();
    QVScanController& scan();
    // The receiver at com.kyr.QuorvaneManager; handlers are registered on it before and
    // after it starts.
    platform::EventReceiver& events() { return *m_events; }
    // Null until the menu controller is built.
    MenuControllerPort* menu() { return m_menu; }

    // --- start-up and shutdown ---
    // The command line as start-up reads it.
    struct LaunchOptions {
        std::string firstArgument;                  // "-t", "-skip" or anything else
        std::vector<std::filesystem::path> files;   // registration files opened with the application
        std::string menuCommand;                    // "--menu": a tray-menu command (a desktop action)
    };
    // What the start-up steps ask of the world, replaceable for the tests.
    struct StartupEnvironment {
        std::filesystem::path infoPlist;            // the application's information file
        std::filesystem::path resourcesFolder;      // where the helper applications are looked up
        std::filesystem::path appFolder;            // the folder that holds the application
        std::filesystem::path firmwareStateFile;    // "KyrQvFirmwareUpdate.plist"
        std::function<std::optional<std::vector<std::string>>()> runningCommands; // the kernel's command names
        int exclusionRounds = 10;
        std::function<bool(uint16_t productId)> isUpdateFirmVersion; // none: no newer firmware known
        std::function<std::time_t()> now;
        // IsManagerKeychainItemExist: answer runs on the main thread, at once or once the
        // keychain has answered.
        std::function<void(std::function<void(bool exists)> answer)> askKeychainItem;
        std::function<void(const std::string& title, const std::string& text, const std::string& help)> notify;
        std::function<void(const char* title, const char* format, int code)> alertWithCode;
        // A passing notice that needs no answer (the desktop's notifications).
        std::function<void(const std::string& title, const std::string& text)> notice;
    };
    static StartupEnvironment DefaultStartupEnvironment();
    void setStartupEnvironment(StartupEnvironment env) { m_startEnv = std::move(env); }
    void setLaunchOptions(LaunchOptions options) { m_launch = std::move(options); }

    // One instance per user: takes the bus name. kInstanceOwned, kInstanceNoBus (runs
    // alone, unchecked), or kInstanceOther: another instance was asked to come forward
    // (with the files to open) and this process is to end with 0.
    enum InstanceClaim { kInstanceOwned, kInstanceNoBus, kInstanceOther };
    InstanceClaim claimInstance();

    // construct's result (m_errCode) and whether start-up asked the application to end
    // at once (a tool that must not run beside it).
    uint32_t errCode() const { return m_errCode; }
    bool terminateRequested() const { return m_bTerminateRequested; }

    // applicationDidFinishLaunching: hot keys, reception port, first launch, host id, the
    // failure alert, the helper chain, Wi-Fi reconnection and the start-check plug-in.
    void applicationDidFinishLaunching();
    // The one place a quit request goes through (the tray menu's Quit): quits when
    // applicationShouldTerminate allows it; false when refused.
    bool requestQuit();
    bool applicationShouldTerminate();
    // The tray-icon click (the Dock click of the design). Always true.
    bool applicationShouldHandleReopen();
    // A tray-menu command by its desktop-action name, as a click on its item; false when the
    // name is unknown (logged) or the menu does not offer the item now (the user is told why).
    bool performMenuCommand(const std::string& name);
    void applicationDidHide();
    void applicationWillBecomeActive();
    void activate();
    // The shutdown steps, in order, each one logged; runs once.
    void applicationWillTerminate();
    // application:openFile:: an extension application's registration file.
    bool openFile(const std::filesystem::path& file);

    // Helper chain.
    uint32_t launchFirmUpTool(const std::filesystem::path& tool, const std::string& argument);
    uint32_t launchNewInformationApp();
    uint32_t launchWelcomeToSetupApp();
    void launchWifiTool();
    void autoConnect(int mode);
    // Wipes m_wizardPassword and lets it go.
    void ForgetWizardPassword();
    // The launch's Wi-Fi reconnection (mode as autoConnect's), again once the keychain
    // answered a password it waited for.
    void reconnectWifi(int wizardMode);
    uint32_t doAppStartCheck();
    // Whether a helper task of ours still runs (the watch timers ask this).
    bool isHelperRunning(pid_t pid) const;
    pid_t wizardTask() const { return m_taskWizard; }
    pid_t firmUpTask() const { return m_taskFirmUp; }
    pid_t newInfoTask() const { return m_taskNewInfo; }
    pid_t welcomeTask() const { return m_taskWelcomeToSetup; }
    bool needLaunchWifiTool() const { return m_bNeedLaunchWifiTool; }
    // The hot keys registered with the desktop (empty without X11).
    const std::vector<int>& registeredHotKeys() const { return m_hotKeyIds; }
    // A hot key's press: 1 scan, 2 stop, 3 long press.
    void PerformShortcutHandler(int id);
    void shortcutForScan();
    void shortcutForStop();
    void shortcutForLongClick();
    // What the start-up and shutdown steps call of the other topics: each topic fills its
    // entries in its block of construct(); an empty entry is the "not used" answer.
    struct TopicCalls {
        // Wi-Fi
        std::function<uint32_t(uint16_t port)> setScannerCanConnectCallBackWithPort;
        std::function<uint32_t(const platform::PlistDictionary& record, bool first, int32_t type)>
            doTryAutoConnectWifiScanner;
        std::function<void()> setWifiLogInfo;
        std::function<std::optional<platform::PlistDictionary>()> getAutoConnectInfo;
        // The manager knows a Wi-Fi scanner of its own (scanner list, connected or older
        // auto-connected address): the wizard's MAC-only scanner is then not tried.
        std::function<bool()> knowsWifiScanner;
        std::function<void(const platform::PlistDictionary& record)> setWifiToolScannerInfo;
        std::function<uint32_t(const platform::PlistValue& wifiInfo)> disconnectWithSpecialDevice;
        // Menus, device changes and power
        std::function<void()> closeDeviceMessageWindow;
        // The eScan-mode message rule of the tray click (isLeftPopShowEscanModeMSG).
        std::function<bool()> isLeftPopShowEscanModeMSG;
        // OCR
        std::function<uint32_t()> initOCREngin;
        std::function<void()> freeOCREngine;
        // Events and hand-off: the helpers brought back to the front on activation.
        std::function<void()> setQuickMenuActive;
        std::function<void()> setExtAppActive;
        std::function<void()> setImageConfirmActive;
        // The record of the extension application launched after the last scan.
        std::function<void()> clearLaunchedExtAppInfo;
    };
    TopicCalls& calls() { return m_calls; }

    // The applications started by this process: their starts and ends.
    struct EndedApplication {
        pid_t pid = 0;
        std::string bundleId; // the desktop entry's id; empty when unknown
    };
    void noteApplicationDidLaunch(pid_t pid, const std::filesystem::path& path);
    // nullopt: called without a notice (by an event that reports the application's end).
    void noteApplicationDidTermainal(const std::optional<EndedApplication>& ended);

    // 'asdl' and 'asdt': a settings application started from a settings window runs, ended.
    void handleApplicationSettingDidLaunch(const std::optional<platform::PlistDictionary>& userInfo);
    void handleApplicationSettingDidTermainal(const std::optional<platform::PlistDictionary>& userInfo);

    // The lines the shutdown logged, in order (also in the log).
    const std::vector<std::string>& shutdownSteps() const { return m_shutdownSteps; }
    // --- end start-up and shutdown ---

    // --- events and hand-off ---
    // The thirteen event handlers and the two senders; null before construct. The port's
    // hooks let other topics take over what they own (the welcome wizard, the OCR helper ...).
    class QVAppEventHandlers* eventHandlers() { return m_eventHandlers.get(); }
    class CoordinatorEventPort* eventPort() { return m_eventPort.get(); }
    // 'welc'/'welq': the welcome application's answer ("wwck") in the wizard file, then the
    // Wi-Fi set-up tool when the file lets it run (QVMainControllerEvents.cpp).
    void welcomeToSetupEnded(std::optional<int32_t> wizardCheck);
    // --- end events and hand-off ---

    // --- OCR and searchable PDF ---
    // --- end OCR and searchable PDF ---

    // --- Wi-Fi ---
    // --- end Wi-Fi ---

    // --- menus, device changes and power ---
    // --- end menus, device changes and power ---

    // --- scan finish ---
    // --- end scan finish ---

private:
    MainThreadQueue& m_queue;
    QVScanControllerEnvironment m_env;
    std::unique_ptr<platform::EventReceiver> m_events;
    MenuControllerPort* m_menu = nullptr;
    std::unique_ptr<CoordinatorWiring> m_road;
    bool m_constructed = false;

    // --- start-up and shutdown (members) ---
    bool readInfoAndSwitches();
    bool excludeTools();
    void registerHotKeys();
    void onHotKeyInput();
    void finishHelpers(const platform::PlistDictionary& wizard, int wizardMode, const std::filesystem::path& wizardFile);
    uint32_t registerReceptionPort(long port);
    // Asks the keychain whether a scanner password is kept, off the main thread; once it
    // answers: yes opens port (when read), no opens the stored port for the set-up wizard's
    // scanner when wizardScannerWithoutPassword.
    void registerReceptionPortOnceAnswered(std::optional<long> port, bool wizardScannerWithoutPassword);
    pid_t launchAndWait(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const char* name);
    void startWatch(QTimer& timer, std::function<void()> onTick);
    void stopWatch(QTimer& timer);
    void refreshUI();
    void handleCheckWizardRunning();
    void handleCheckWizardRunningForFirmUp(const std::string& argument);
    void handleCheckFirmUpRunning();
    void handleCheckNewInformationAppRunning();
    // "WiFiTool" absent or 2: the welcome application and the Wi-Fi set-up tool may run.
    static bool wifiToolMayRun(const platform::PlistDictionary& wizard);
    void shutdownStep(int n, const char* what);
    void onInstanceActivation(const platform::PlistDictionary& params);
    void watchLaunchedApplications(bool on);
    std::map<pid_t, std::string> m_childIds; // the desktop ids of the children started

    StartupEnvironment m_startEnv;
    TopicCalls m_calls;
    LaunchOptions m_launch;
    uint32_t m_errCode = 0;
    bool m_bTerminateRequested = false;
    bool m_bTerminated = false;
    bool m_bNeedLaunchWifiTool = true;
    bool m_bIsScanWndPreviewRefreshed = false;
    platform::PlistValue m_info;
    pid_t m_taskWizard = 0;
    pid_t m_taskFirmUp = 0;
    pid_t m_taskNewInfo = 0;
    pid_t m_taskWelcomeToSetup = 0;
    QTimer m_timerCheckWizardRunning;
    QTimer m_timerCheckWizardRunningForFirmUp;
    QTimer m_timerCheckFirmUpRunningForWifi;
    QTimer m_timerCheckWelcomeToSetupRunning;
    QTimer m_timerCheckNewInfoRunning;
    std::string m_strHostID;
    // The wizard scanner's password for this launch, until the keychain holds it.
    std::optional<std::string> m_wizardPassword;
    // The launch's reconnection waits for the keychain: its mode, made again on the answer.
    std::optional<int> m_reconnectAfterKeychain;
    std::unique_ptr<platform::GlobalHotKeys> m_hotKeys;
    std::unique_ptr<QSocketNotifier> m_hotKeyNotifier;
    std::vector<int> m_hotKeyIds;
    std::vector<std::string> m_shutdownSteps;
    // --- end start-up and shutdown (members) ---

    // --- events and hand-off (members) ---
    std::unique_ptr<CoordinatorEventPort> m_eventPort;
    std::unique_ptr<QVAppEventHandlers> m_eventHandlers;
    // --- end events and hand-off (members) ---

    // --- OCR and searchable PDF (members) ---
    // --- end OCR and searchable PDF (members) ---

    // --- Wi-Fi (members) ---
    // --- end Wi-Fi (members) ---

    // --- menus, device changes and power (members) ---
    std::unique_ptr<class QVMenuController> m_menuController;
    // --- end menus, device changes and power (members) ---

    // --- scan finish (members) ---
    // --- end scan finish (members) ---
};

} // namespace qv::app
