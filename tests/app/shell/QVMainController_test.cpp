// The main controller built as the application builds it (on a virtual bus, without the
// session observers): quit permission, the launch's reception port and helper chain with
// "-t", the helper chain's order, the start-up failure alert, and the shutdown's order.
#include "app/shell/QVMainController.h"

#include <csignal>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <chrono>
#include <thread>
#include <utility>

#include <future>

#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

#include "app/shell/ApplicationWiring.h"
#include "app/coordinator/AskManagerKeychainItem.h"
#include "app/shell/SiblingApps.h"
#include "app/coordinator/QVUIController.h"
#include "app/QtLoop.h"
#include "app/shell/SettingsApplicationWatch.h"
#include "app/shell/WizardFile.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/product/TextScrambler.h"
#include "core/services/ShellGlobals.h"
#include "platform/clock/Clock.h"
#include "platform/events/EventSend.h"
#include "platform/events/PrivateBus.h"
#include "platform/folders/Folders.h"
#include "platform/launch/ProcessLauncher.h"
#include "platform/usb/VirtualUsbBus.h"
#include "app/windows/WifiListWindowPort.h"
#include "app/windows/WindowFactory.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigInternal.h"
#include "settings/NConfigMethods.h"
#include "settings/QVMainConfig.h"
#include "app/support/FakeWindows.h"
#include "support/OwnTime.h"
#include "support/ServeEvents.h"
#include "support/TempHome.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

// How long a wait for a helper program's step may take on a loaded machine before it counts
// as never coming.
constexpr int kEventBoundMs = 60000;

class MainControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVScanControllerEnvironment env;
        env.bus = &bus;
        env.watchSessionAndNetwork = false;
        env.startButtonDetector = false;
        controller = std::make_unique<QVMainController>(wiring.queue(), env);
        auto start = QVMainController::DefaultStartupEnvironment();
        start.resourcesFolder = home.path() / "helpers";
        start.appFolder = home.path() / "helpers";
        start.firmwareStateFile = home.path() / "firmware.plist";
        start.runningCommands = [] { return std::vector<std::string>{}; };
        start.askKeychainItem = [this](std::function<void(bool exists)> answer) {
            if (holdKeychainAnswer)
                keychainAnswer = std::move(answer);
            else
                answer(keychainItem);
        };
        start.notify = [this](const std::string&, const std::string& text, const std::string&) {
            notes.push_back(text);
        };
        start.alertWithCode = [this](const char*, const char*, int code) { alerts.push_back(code); };
        controller->setStartupEnvironment(start);
        controller->calls().setScannerCanConnectCallBackWithPort = [this](uint16_t port) {
            ports.push_back(port);
            return portResult;
        };
    }
    void TearDown() override { controller.reset(); }

    // A helper that notes its start (and arguments) in the home and runs for runMs.
    void Helper(const char* relative, int runMs = 0)
    {
        const fs::path p = home.path() / "helpers" / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "#!/bin/sh\necho \"" << p.filename().string() << " $*\" >> '" << Started().string()
                         << "'\nsleep " << runMs / 1000.0 << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    fs::path Started() const { return home.path() / "started.txt"; }
    std::string StartedText() const { return test::ReadFile(Started()); }
    void WriteWizard(const platform::PlistDictionary& d)
    {
        platform::EnsureFolder(WizardFolder());
        ASSERT_TRUE(WriteWizardFile(*getWizardPlistPath(), d));
    }
    void StoreReceptionPort(long port)
    {
        settings::QVMainConfig config;
        ASSERT_EQ(config.openConfig(0), 0u);
        config.saveConfigValue(port, 114);
        config.closeConfig();
    }

    test::TempHome home;
    platform::usb::VirtualUsbBus bus;
    ApplicationWiring wiring;
    std::unique_ptr<QVMainController> controller;
    bool keychainItem = false;
    bool holdKeychainAnswer = false;           // the keychain answers when the test says
    std::function<void(bool exists)> keychainAnswer;
    std::vector<std::string> notes;
    std::vector<int> alerts;
    std::vector<uint16_t> ports;
    uint32_t portResult = 0; // what the port's registration answers
};

// The start-up's keychain question is answered to the main controller that asked (its
// reception port): once that controller is gone, nothing is answered.
TEST_F(MainControllerTest, TheKeychainsAnswerIsDroppedOnceTheControllerIsGone)
{
    ASSERT_EQ(controller->construct(), 0u);
    bool answered = false;
    QVMainController::DefaultStartupEnvironment().askKeychainItem([&](bool) { answered = true; });
    controller->teardown();
    controller.reset();
    // An answer asked for later by a living object comes after the first one's.
    QObject alive;
    bool control = false;
    AskManagerKeychainItem(&alive, [&](bool) { control = true; });
    for (int i = 0; i < 500 && !control; ++i)
        test::ServeEventsFor(10);
    ASSERT_TRUE(control);
    test::ServeEventsFor(300);
    EXPECT_FALSE(answered) << "answered to a controller that is gone";
}

TEST_F(MainControllerTest, QuitIsRefusedWhileTheMonitorStatusIsNotIdle)
{
    ASSERT_EQ(controller->construct(), 0u);
    EXPECT_TRUE(controller->applicationShouldTerminate());
    controller->scan().m_bScanOrProcessing = true;
    EXPECT_FALSE(controller->applicationShouldTerminate());
    EXPECT_NE(controller->ui().monitorStatus(), 0u);
    EXPECT_FALSE(controller->requestQuit());
    // After an unrecoverable error the quit is always allowed.
    controller->ui().setAppExitError(true);
    EXPECT_TRUE(controller->applicationShouldTerminate());
    controller->scan().m_bScanOrProcessing = false;
}

TEST_F(MainControllerTest, TheLaunchSettlesThePortAndWithDashTStartsNoHelper)
{
    Helper("KyrQvConnectionWizard.app/Contents/MacOS/KyrQvConnectionWizard");
    Helper("KyrQvNewInformation.app/Contents/MacOS/KyrQvNewInformation");
    Helper("KyrQvWelcomeToWizard.app/Contents/MacOS/KyrQvWelcomeToWizard");
    WriteWizard({{"ConnectionWizard", 2}, {"NewInformation", "1"}, {"Wifi_ManagerID", "00000000000000AB"},
                 {"Wifi_ManagerID_Additional", "0000000000000000"}});
    StoreReceptionPort(53219);
    keychainItem = true;
    controller->setLaunchOptions({"-t", {}});
    ASSERT_EQ(controller->construct(), 0u);
    controller->applicationDidFinishLaunching();

    EXPECT_EQ(ports, (std::vector<uint16_t>{53220}));
    EXPECT_EQ(controller->wizardTask(), 0);
    EXPECT_EQ(controller->newInfoTask(), 0);
    EXPECT_EQ(controller->welcomeTask(), 0);
    platform::SleepMs(300);
    EXPECT_EQ(StartedText(), "");
    // The host id is still set, from the wizard file (the information file has none).
    EXPECT_EQ(g_uiHostID, 0xABu);
    EXPECT_TRUE(alerts.empty());
}

// Another program holds the reception port: the user is told which port and what to do, not
// the registration's code, and the alert's OK opens the Wi-Fi scanner list it names.
TEST_F(MainControllerTest, APortInUseIsToldByItsNumberWithWhatToDo)
{
    // The list notes how many alerts had been shown when it opened.
    struct FakeWifiList : test::Recorded<WifiListWindowPort> {
        FakeWifiList(test::Log& log, const std::vector<std::string>& alerts) : Recorded(log, "wifi"), shown(alerts) {}
        int openWindow() override { return Opened("open after " + std::to_string(shown.size()) + " alert"); }
        bool hasSubWindow() const override { return false; }
        void refreshAction() override {}
        const std::vector<std::string>& shown;
    };
    test::Log log;
    WindowFactory::Register(WindowKind::WifiList,
                            [&](const WindowMakeContext&) { return std::make_unique<FakeWifiList>(log, notes); });
    WriteWizard({{"ConnectionWizard", 2}, {"Wifi_ManagerID", "00000000000000AB"}});
    StoreReceptionPort(53230);
    keychainItem = true;
    portResult = 0x10002;
    controller->setLaunchOptions({"-t", {}});
    ASSERT_EQ(controller->construct(), 0u);
    controller->applicationDidFinishLaunching();
    ASSERT_EQ(ports, (std::vector<uint16_t>{53230}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("Port 53230 "), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("Preferences › Network"), std::string::npos) << notes[0];
    EXPECT_EQ(notes[0].find("65538"), std::string::npos) << notes[0];
    EXPECT_EQ(log, (test::Log{"wifi open after 1 alert"}));
    controller.reset();
    WindowFactory::Clear();
}

// The keychain answers after the launch (it may wait for the user): the port is opened when
// the answer comes, and its being in use is told then.
TEST_F(MainControllerTest, ThePortOpensWhenTheKeychainAnswersAfterTheLaunch)
{
    WriteWizard({{"ConnectionWizard", 2}, {"Wifi_ManagerID", "00000000000000AB"}});
    StoreReceptionPort(53231);
    holdKeychainAnswer = true;
    portResult = 0x10002;
    controller->setLaunchOptions({"-t", {}});
    ASSERT_EQ(controller->construct(), 0u);
    controller->applicationDidFinishLaunching();
    EXPECT_TRUE(ports.empty());
    ASSERT_TRUE(keychainAnswer) << "the keychain was not asked";
    std::exchange(keychainAnswer, nullptr)(true);
    EXPECT_EQ(ports, (std::vector<uint16_t>{53231}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("Port 53231 "), std::string::npos) << notes[0];
}

// The set-up wizard's scanner comes with its password, which moves into the keychain as the
// launch goes on; a keychain asked meanwhile answers that no password is kept. The port opens
// once the password is in, or, should the keychain not take it, as for the wizard's scanner
// without one.
TEST_F(MainControllerTest, AWizardPasswordOnItsWayIntoTheKeychainOpensThePort)
{
    const std::string mac = "02:00:00:00:81:01";
    std::string scrambled;
    ASSERT_TRUE(ScrambleText("wizard-pass", WifiPasswordScrambleKey(), scrambled));
    WriteWizard({{"Wifi_ManagerID", "00000000000000AB"}, {"Wifi_ManagerID_Additional", "0000000000000000"},
                 {"Wifi_IPaddr", "127.0.0.1"}, {"Wifi_MACaddr", mac}, {"Wifi_ScannerName", "kT900-Test"},
                 {"Wifi_Password", scrambled}});
    StoreReceptionPort(53232);
    keychainItem = false; // the answer that comes before the password is in
    controller->setLaunchOptions({"-skip", {}});
    ASSERT_EQ(controller->construct(), 0u);
    controller->calls().doTryAutoConnectWifiScanner = nullptr; // no connection to the scanner
    controller->applicationDidFinishLaunching();
    EXPECT_TRUE(test::ServeUntil([&] { return !ports.empty(); }, 30000)) << "the port never opened";
    EXPECT_EQ(ports, (std::vector<uint16_t>{53232}));
    deletePassword(&mac, &mac);
}

TEST_F(MainControllerTest, TheConnectionWizardStartsAloneAndItsWatchTimerGoesOn)
{
    Helper("KyrQvConnectionWizard.app/Contents/MacOS/KyrQvConnectionWizard", 200);
    Helper("KyrQvNewInformation.app/Contents/MacOS/KyrQvNewInformation");
    Helper("KyrQvWelcomeToWizard.app/Contents/MacOS/KyrQvWelcomeToWizard", 1500);
    WriteWizard({{"ConnectionWizard", 2}, {"NewInformation", "V2.1"}, {"SkipFirmwareUpdateAll", 1}});
    ASSERT_EQ(controller->construct(), 0u);
    controller->applicationDidFinishLaunching();
    EXPECT_NE(controller->wizardTask(), 0);
    EXPECT_EQ(controller->newInfoTask(), 0);
    EXPECT_TRUE(ports.empty()); // no keychain item: the port is not registered
    EXPECT_TRUE(ReadWizardFile(*getWizardPlistPath())->count("Wifi_ManagerID")); // the host id was added
    // The wizard asks for the new-information application next, then ends.
    WriteWizard({{"ConnectionWizard", 1}, {"NewInformation", "V2.1"}});
    ASSERT_TRUE(test::ServeUntil([&] { return controller->wizardTask() == 0; }, kEventBoundMs));
    EXPECT_NE(controller->newInfoTask(), 0);
    ASSERT_TRUE(test::ServeUntil([&] { return controller->newInfoTask() == 0; }, kEventBoundMs));
    // Its watch timer removed "NewInformation"; the welcome application follows.
    auto wizard = ReadWizardFile(*getWizardPlistPath());
    ASSERT_TRUE(wizard);
    EXPECT_FALSE(wizard->count("NewInformation"));
    // The welcome application notes its start when it runs, which on a loaded machine may
    // be a while after it was started: wait for its line.
    EXPECT_TRUE(test::ServeUntil(
        [&] { return StartedText().find("KyrQvWelcomeToWizard") != std::string::npos; }, kEventBoundMs));
    EXPECT_EQ(StartedText(), "KyrQvConnectionWizard \nKyrQvNewInformation -v V2.1\nKyrQvWelcomeToWizard \n");
    // The welcome helper has no watch timer: its pid goes when its process ends, so that no
    // process given the pid later is taken for it.
    EXPECT_NE(controller->welcomeTask(), 0);
    EXPECT_TRUE(test::ServeUntil([&] { return controller->welcomeTask() == 0; }, 5000));
}

// With no welcome helper running, a same-user process takes the helper's free bus name and
// reports the helper's end with an answer that starts the Wi-Fi set-up tool: it is not the
// helper, and the tool does not start.
TEST_F(MainControllerTest, AnOwnerOfTheWelcomeHelpersFreeNameDoesNotStartTheWifiTool)
{
    test::PrivateBus session;
    Helper("KyrQvWifiTool.app/Contents/MacOS/KyrQvWifiTool");
    Helper("KyrQvWelcomeToWizard.app/Contents/MacOS/KyrQvWelcomeToWizard");
    WriteWizard({{"SkipFirmwareUpdateAll", 1}}); // no "WiFiTool": the helper's end would start it
    ASSERT_EQ(controller->construct(), 0u);
    ASSERT_EQ(controller->claimInstance(), QVMainController::kInstanceOwned);
    ASSERT_EQ(controller->welcomeTask(), 0);
    {
        QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "qv-test-impostor");
        ASSERT_TRUE(impostor.interface()->registerService(kWelcomeToSetupBundleId).isValid());
        auto sent = std::async(std::launch::async, [&] {
            return platform::SendEventAwaitingReplyOn(impostor, platform::EventTargetForName(kMainBusName),
                                                      platform::AppEvent{"welc", "welq", {{"wwck", 2}}}, 5000, nullptr);
        });
        ASSERT_TRUE(test::ServeUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                     kEventBoundMs));
        EXPECT_EQ(sent.get(), 0);
    }
    QDBusConnection::disconnectFromBus("qv-test-impostor");
    test::ServeUntil([] { return false; }, 1000);
    EXPECT_EQ(StartedText().find("KyrQvWifiTool"), std::string::npos) << StartedText();
    controller.reset(); // before its bus goes
}

TEST_F(MainControllerTest, ForcedFirmwareNoneStartsNoToolAndIsRemoved)
{
    Helper("KyrQvFirmwareUpdate.app/Contents/MacOS/KyrQvFirmwareUpdate");
    WriteWizard({{"ForceFirmwareUpdate", "None"}, {"WiFiTool", 3}});
    ASSERT_EQ(controller->construct(), 0u);
    controller->applicationDidFinishLaunching();
    EXPECT_EQ(controller->firmUpTask(), 0);
    EXPECT_FALSE(ReadWizardFile(*getWizardPlistPath())->count("ForceFirmwareUpdate"));
    EXPECT_EQ(StartedText(), "");
}

TEST_F(MainControllerTest, AFailedStartUpIsReportedAtTheLaunch)
{
    auto start = QVMainController::DefaultStartupEnvironment();
    start.infoPlist = home.path() / "missing.plist";
    start.alertWithCode = [this](const char*, const char*, int code) { alerts.push_back(code); };
    start.runningCommands = [] { return std::vector<std::string>{}; };
    controller->setStartupEnvironment(start);
    EXPECT_EQ(controller->construct(), 0xF0000001u);
    controller->applicationDidFinishLaunching(); // nothing was built: only the report is left
    EXPECT_EQ(alerts, (std::vector<int>{int(0xF0000001u)}));
}

// A FIFO in the settings domain's place neither hangs nor fails the start-up: it is set
// aside and the application starts on its defaults.
TEST_F(MainControllerTest, ASettingsDomainThatIsAFifoIsSetAsideAndTheStartUpGoesOn)
{
    const fs::path domain = platform::PreferencesFile(platform::kApplicationId);
    platform::EnsureFolder(domain.parent_path());
    ASSERT_EQ(::mkfifo(domain.c_str(), 0600), 0);
    EXPECT_EQ(controller->construct(), 0u);
    // The settings reach the disk behind the start-up, within a moment.
    platform::PlistValue stored;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         !(platform::ReadPlistFile(domain, stored) == platform::PlistFileError::None && stored.find("Plist Version")) &&
         std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(domain.string() + ".damaged")));
    ASSERT_EQ(platform::ReadPlistFile(domain, stored), platform::PlistFileError::None);
    EXPECT_TRUE(stored.find("Plist Version"));
}

TEST_F(MainControllerTest, AToolThatMustNotRunBesideEndsTheStartUp)
{
    auto start = QVMainController::DefaultStartupEnvironment();
    start.runningCommands = [] { return std::vector<std::string>{"bash", "ZksLogCol"}; };
    start.notify = [this](const std::string&, const std::string& text, const std::string&) { notes.push_back(text); };
    controller->setStartupEnvironment(start);
    EXPECT_EQ(controller->construct(), 0xF0000001u);
    EXPECT_TRUE(controller->terminateRequested());
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(MainControllerTest, TheProcessTableIsReadOnlyAsOftenAsTheToolsMakeNecessary)
{
    using List = std::optional<std::vector<std::string>>;
    struct Case {
        const char* what;
        std::vector<List> answers; // the last one repeats
        int reads;
        bool starts;
    };
    const std::vector<std::string> none{"bash"}, wifi{"bash", "KyrQvWifiTool"}, logCol{"ZksLogCol"};
    const Case cases[] = {
        {"nothing running: one read answers both questions", {none}, 1, true},
        {"the log collector running", {logCol}, 1, false},
        {"the Wi-Fi tool quits after two looks", {wifi, wifi, none}, 3, true},
        {"the Wi-Fi tool never quits", {wifi}, 3, false},
        {"an unreadable table is asked for again", {std::nullopt, std::nullopt, none}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        auto start = QVMainController::DefaultStartupEnvironment();
        int reads = 0;
        start.exclusionRounds = 3;
        start.runningCommands = [&] { return c.answers[std::min<size_t>(reads++, c.answers.size() - 1)]; };
        start.notify = [](const std::string&, const std::string&, const std::string&) {};
        controller->setStartupEnvironment(start);
        EXPECT_EQ(controller->construct() == 0, c.starts);
        EXPECT_EQ(reads, c.reads);
        controller.reset();
    }
}

TEST_F(MainControllerTest, TheEndOfTheLaunchedApplicationIsKnownByItsBundleIgnoringCase)
{
    ASSERT_EQ(controller->construct(), 0u);
    QVUIController& ui = controller->ui();
    QVScanController& scan = controller->scan();
    scan.m_strAppBundleID = "com.x.App";
    auto launched = [&] {
        ui.m_psnLaunching = 77;
        ui.m_iExtAppWaiting = 1;
    };
    // While a scan runs an unrelated quit changes nothing.
    launched();
    scan.m_bScanOrProcessing = true;
    controller->noteApplicationDidTermainal(QVMainController::EndedApplication{99, "com.other"});
    EXPECT_EQ(ui.m_psnLaunching, 77);
    EXPECT_EQ(ui.m_iExtAppWaiting, 1);
    scan.m_bScanOrProcessing = false;
    // Another application's quit clears the serial number and stops at the bundle test.
    controller->noteApplicationDidTermainal(QVMainController::EndedApplication{99, "com.other"});
    EXPECT_EQ(ui.m_psnLaunching, 0);
    EXPECT_EQ(ui.m_iExtAppWaiting, 1);
    // The launched one, whatever the case of its id.
    launched();
    controller->noteApplicationDidTermainal(QVMainController::EndedApplication{99, "COM.X.APP"});
    EXPECT_EQ(ui.m_psnLaunching, 0);
    EXPECT_EQ(ui.m_iExtAppWaiting, 0);
    // While a settings window is open (status 1) quits are ignored.
    ui.m_psnLaunching = 77;
    ui.setMonitorStatus(1);
    controller->noteApplicationDidTermainal(QVMainController::EndedApplication{77, "com.x.App"});
    EXPECT_EQ(ui.m_psnLaunching, 77);
    ui.setMonitorStatus(0);
}

TEST_F(MainControllerTest, ASettingsApplicationIsWatchedFromItsStartToItsEnd)
{
    ASSERT_EQ(controller->construct(), 0u);
    QVUIController& ui = controller->ui();
    pid_t child = 0;
    ASSERT_EQ(platform::SpawnProcess({"sleep", "30"}, &child), 0);
    const UserInfo record{{"NSApplicationProcessSerialNumberHigh", int64_t(0)},
                          {"NSApplicationProcessSerialNumberLow", int64_t(child)},
                          {"NSApplicationPath", "/usr/bin/sleep"}};
    // A process this one did not start is not watched.
    const UserInfo stranger{{"NSApplicationProcessSerialNumberHigh", int64_t(0)},
                            {"NSApplicationProcessSerialNumberLow", int64_t(1)}};
    checkApplicationSettingStatus(&stranger);
    ui.m_iExtAppWaiting = 1;
    // On the main thread, returning at once: its end comes from the watcher of our children.
    const test::OwnTime start; // a busy machine's wait for a free core left out
    ui.checkApplicationSettingStatus(record);
    EXPECT_LT(start.elapsed(), std::chrono::milliseconds(100));
    EXPECT_TRUE(test::ServeUntil([&] { return ui.m_bAppSetWndLaunched; }, 10000));
    EXPECT_EQ(ui.m_iExtAppWaiting, 1);
    ::kill(child, SIGTERM); // the settings application ends
    EXPECT_TRUE(test::ServeUntil([&] { return !ui.m_bAppSetWndLaunched && ui.m_iExtAppWaiting == 0; }, 10000));
}

// 'asdl' covers the settings window that started the setting application (the eScan window
// when the scan-settings window is not there) and 'asdt' uncovers it and takes what the
// application wrote into that window's open store.
TEST_F(MainControllerTest, ASettingApplicationCoversItsWindowAndItsFileIsTakenAtItsEnd)
{
    ASSERT_EQ(controller->construct(), 0u);
    QVUIController& ui = controller->ui();
    for (const bool eScan : {false, true}) {
        test::Log log;
        test::FakeSettingsWindow* window = nullptr;
        WindowFactory::Register(eScan ? WindowKind::EScanSettings : WindowKind::ScanSettings,
                                [&](const WindowMakeContext&) {
                                    auto w = std::make_unique<test::FakeSettingsWindow>(log, "settings");
                                    window = w.get();
                                    return w;
                                });
        ui.setMonitorStatus(0);
        eScan ? ui.openEscanMainWindow() : ui.openMainWindow();
        ASSERT_TRUE(window && window->open) << eScan;
        window->record = 1;
        window->extApp = true;

        // The window's store, with the extension application whose setting file it is.
        ASSERT_EQ(settings::NConfigMethods::OpenConfig(32, false), 0u);
        const fs::path app = home.path() / "Setter.app";
        fs::create_directories(app / "Contents");
        platform::WritePlistFileAtomic(app / "Contents/QuorvaneInfo.plist",
                                       platform::PlistValue(platform::PlistDictionary{
                                           {"Application", platform::PlistDictionary{{"SettingFile", "com.example.Setter.plist"}}}}));
        settings::NConfigMethods::SetConfigObject(
            settings::kExtensionAppList,
            platform::PlistValue(platform::PlistArray{platform::PlistDictionary{
                {"Application Bundle", "com.example.Setter"},
                {"Application Location", platform::PlistValue(app.string())},
                {"Application Plist Location", "/Contents/QuorvaneInfo.plist"},
                {"Application Command", 200},
                {"Application Type", 1}}}),
            settings::gPropertyListJ2XXX);
        platform::WritePlistFileAtomic(platform::PreferencesFolder() / "com.example.Setter.plist",
                                       platform::PlistValue(platform::PlistDictionary{
                                           {"Quorvane Settings", platform::PlistDictionary{{"Mode", eScan ? 4 : 3}}}}));

        const platform::PlistDictionary record{{"NSApplicationProcessSerialNumberHigh", int64_t(0)},
                                               {"NSApplicationProcessSerialNumberLow", int64_t(4242)},
                                               {"NSApplicationPath", "/opt/setter"}};
        controller->handleApplicationSettingDidLaunch(platform::PlistDictionary{});
        EXPECT_EQ(window->launched, 0);
        controller->handleApplicationSettingDidLaunch(record);
        EXPECT_EQ(window->launched, 4242);
        EXPECT_EQ(log.back(), "settings disable");
        EXPECT_TRUE(ui.m_bAppSetWndLaunched);

        controller->handleApplicationSettingDidTermainal(record);
        EXPECT_EQ(window->launched, 0);
        EXPECT_EQ(log.back(), "settings enable");
        EXPECT_FALSE(window->extApp);
        EXPECT_FALSE(ui.m_bAppSetWndLaunched);
        // Taken into the open store, wherever the current profile keeps it.
        std::function<const platform::PlistValue*(const platform::PlistValue&)> find =
            [&](const platform::PlistValue& v) -> const platform::PlistValue* {
            if (const platform::PlistValue* k = v.find("Extension App Settings"))
                return k;
            if (const platform::PlistDictionary* d = v.dictionary())
                for (const auto& [key, child] : *d)
                    if (const platform::PlistValue* k = find(child))
                        return k;
            if (const platform::PlistArray* a = v.array())
                for (const platform::PlistValue& child : *a)
                    if (const platform::PlistValue* k = find(child))
                        return k;
            return nullptr;
        };
        const platform::PlistValue* kept = find(*settings::gPropertyList);
        ASSERT_NE(kept, nullptr) << eScan;
        EXPECT_EQ(kept->find("com.example.Setter")->find("Mode")->integer(), eScan ? 4 : 3);
        settings::NConfigMethods::CloseConfig();
        window->closeWindow();
        eScan ? ui.closeEscanMainWindow() : ui.closeMainWindow();
        WindowFactory::Clear();
        test::TurnLoop();
    }
}

TEST_F(MainControllerTest, ShutdownStepsRunOnceInOrder)
{
    ASSERT_EQ(controller->construct(), 0u);
    controller->applicationWillTerminate();
    controller->applicationWillTerminate();
    const auto& steps = controller->shutdownSteps();
    ASSERT_EQ(steps.size(), 13u);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].rfind("Shutdown step " + std::to_string(i + 1) + ":", 0), 0u) << steps[i];
}

} // namespace
} // namespace qv::app
