// The UI coordinator on the offscreen platform with recording windows and a recording scan
// job controller: construction and what waits for the launch, the window look-up, the
// button press, the error after a scan, the tray badge and the countdown.
#include "app/coordinator/QVUIController.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/coordinator/DevicePairCodes.h"
#include "app/QtLoop.h"
#include "app/windows/WindowFactory.h"
#include "app/support/FakeWindows.h"
#include "app/support/RecordingScanJobPort.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/Folders.h"
#include "scan/start/CarrierSheetSettings.h"
#include "settings/NConfigMethods.h"
#include "settings/PreferencesDomain.h"
#include "settings/QVMainConfig.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/extapp/ExtAppServices.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace {

using namespace qv;
using namespace qv::app;
using namespace std::chrono_literals;
using test::Log;

QVDevCtl* Dev(uintptr_t n) { return reinterpret_cast<QVDevCtl*>(n * 0x100); }

UserInfo Press(QVDevCtl* dev)
{
    UserInfo info;
    info.emplace("Device Pointer", platform::PlistValue(int64_t(reinterpret_cast<intptr_t>(dev))));
    return info;
}

bool Has(const Log& log, const std::string& entry) { return std::find(log.begin(), log.end(), entry) != log.end(); }

size_t IndexOf(const Log& log, const std::string& entry)
{
    return size_t(std::find(log.begin(), log.end(), entry) - log.begin());
}

class CoordinatorTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        WindowFactory::Clear();
        scan.devices = {{Dev(1), 16}, {Dev(2), 40}};
        scan.active = Dev(1);
    }
    void TearDown() override { WindowFactory::Clear(); }

    // Registers a recording window of type T for kind; *made points at the latest one.
    template <class T>
    void Offer(WindowKind kind, T** made, const char* name)
    {
        WindowFactory::Register(kind, [this, made, name](const WindowMakeContext&) {
            auto w = std::make_unique<T>(log, name);
            if (made)
                *made = w.get();
            return w;
        });
    }
    void OfferNotifier()
    {
        WindowFactory::RegisterNotifier(NotifierKind::CheckScan, [this] {
            auto n = std::make_unique<test::FakeNotifier>();
            checkScan = n.get();
            return n;
        });
    }

    platform::ScopedVirtualClock clock;
    Log log;
    test::RecordingScanJobPort scan{log};
    test::FakeNotifier* checkScan = nullptr;
};

TEST_F(CoordinatorTest, ConstructionPublishesOnlyWhenEveryWindowWasMade)
{
    test::FakeScanWindow* scanWindow = nullptr;
    {
        // Kinds without a window in this build are left out; the rest is made and published.
        Offer(WindowKind::ScanWindow, &scanWindow, "scan");
        QVUIController ui(scan);
        EXPECT_EQ(g_pUIController, nullptr);
        EXPECT_EQ(ui.construct(), 0u);
        EXPECT_EQ(g_pUIController, &ui);
        EXPECT_EQ(ui.getWindowController(17), scanWindow);
        EXPECT_NE(ui.trayIcon(), nullptr);
    }
    EXPECT_EQ(g_pUIController, nullptr);

    // A maker that fails stops the later ones and fails the start-up.
    int consumablesMade = 0;
    WindowFactory::Register(WindowKind::About, [](const WindowMakeContext&) { return nullptr; });
    WindowFactory::Register(WindowKind::Consumables, [&](const WindowMakeContext&) {
        ++consumablesMade;
        return std::make_unique<test::FakeWindow>(log, "consumables");
    });
    QVUIController ui(scan);
    EXPECT_EQ(ui.construct(), kQVErrGeneral);
    EXPECT_EQ(g_pUIController, nullptr);
    EXPECT_EQ(consumablesMade, 0);
}

// The notifier helpers and the refresh of the extension-application list (a scan of the
// desktop's applications) are not waited for by the tray: they run after the launch. Only a
// first start refreshes the list at once, for the new settings store takes it in.
TEST_F(CoordinatorTest, HelpersAndApplicationsRefreshRunAfterTheLaunch)
{
    settings::ScopedExtAppServices services;
    const std::filesystem::path app = home.path() / "Apps/com.example.tool.app";
    std::filesystem::create_directories(app / "Contents");
    ASSERT_EQ(platform::WritePlistFileAtomic(app / "Contents/Info.plist",
                                             platform::PlistValue(platform::PlistDictionary{
                                                 {"CFBundleIdentifier", "com.example.tool"}})),
              platform::PlistFileError::None);
    settings::ExtAppServices().findApplication = [app](const std::string& id, int* code) {
        const bool known = id == "com.example.tool";
        if (code)
            *code = known ? 0 : -10814;
        return known ? std::optional<std::filesystem::path>(app) : std::nullopt;
    };
    const std::filesystem::path registration = settings::UserRegistrationFolder() / "com.example.tool.reg.plist";
    std::filesystem::create_directories(registration.parent_path());
    ASSERT_EQ(platform::WritePlistFileAtomic(
                  registration, platform::PlistValue(platform::PlistDictionary{
                                    {"Launch", platform::PlistDictionary{{"AppPath", app.string()}, {"Label", "Tool"}}},
                                    {"Info", platform::PlistDictionary{{"FileVersion", 1}}},
                                    {"Application", platform::PlistDictionary{{"SettingFile", "tool.plist"}}}})),
              platform::PlistFileError::None);
    auto listed = [] {
        auto list = settings::PreferencesDomain::Application().Copy("Extension App List");
        return list && list->array() && !list->array()->empty();
    };
    OfferNotifier();
    struct Case {
        const char* name;
        bool knownStore;
    };
    for (const Case& c : {Case{"first start", false}, Case{"later start", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(platform::PreferencesFolder());
        platform::EnsureFolder(platform::PreferencesFolder());
        if (c.knownStore) {
            settings::PreferencesDomain::Application().Set("Device Type", platform::PlistValue(32));
            ASSERT_TRUE(settings::PreferencesDomain::Application().Synchronize());
        }
        QVUIController ui(scan);
        ASSERT_EQ(ui.construct(), 0u);
        ASSERT_NE(checkScan, nullptr);
        EXPECT_FALSE(checkScan->launched);
        EXPECT_EQ(listed(), !c.knownStore);
        ui.afterLaunch();
        EXPECT_TRUE(checkScan->launched);
        EXPECT_TRUE(listed());
    }
}

// Which target applications take eScan results: the coordinator answers by the rules for
// each range, the extension applications by the bundle id their list entry names.
TEST_F(CoordinatorTest, TheEScanQuestionOfATargetApplication)
{
    platform::PlistArray list;
    for (auto [command, bundle] : {std::pair{201, "com.kyr.QuorvaneOrganizer"}, std::pair{202, "com.kyr.Tallovex"},
                                   std::pair{203, "com.example.other"}})
        list.push_back(platform::PlistValue(platform::PlistDictionary{{"Application Command", command},
                                                                      {"Application Bundle", bundle}}));
    settings::PreferencesDomain::Application().Set("Extension App List", platform::PlistValue(list));
    QVUIController ui(scan);
    struct Case {
        long id;
        long answer;
    };
    for (const Case& c : {Case{0, 1}, Case{51, 1}, Case{55, 1}, Case{56, 0}, Case{57, 1}, Case{58, 0}, Case{150, 1},
                          Case{201, 1}, Case{202, 0}, Case{203, 0}, Case{204, 0}, Case{300, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ui.checkAppWhetherSupportEScan(c.id), c.answer);
    }
}

TEST_F(CoordinatorTest, TerminatingEndsTheMainLoop)
{
    // The shell's shutdown steps follow the main loop's end.
    QVUIController ui(scan);
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(5000);
    QTimer::singleShot(0, &guard, [&] { ui.terminateApplication(); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

TEST_F(CoordinatorTest, WindowLookUpByKind)
{
    test::FakeErrorWindow* error = nullptr;
    test::FakeScanWindow* scanWindow = nullptr;
    Offer(WindowKind::Error, &error, "error");
    Offer(WindowKind::ScanWindow, &scanWindow, "scan");
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    ui.openErrorWindow(54, 0, false);
    EXPECT_EQ(ui.getWindowController(1), error);
    EXPECT_EQ(ui.getWindowController(2), error);
    EXPECT_EQ(ui.getWindowController(14), nullptr); // no continue-scan window before the scan window opened
    ASSERT_EQ(ui.openScanWindow(0), 0);
    EXPECT_EQ(ui.getWindowController(14), &scanWindow->continueWindow);
    EXPECT_EQ(ui.getWindowController(16), &scanWindow->continueWindow);
    for (int kind : {0, 15, 20, 21, 22, 23, 24, 25, 28, 30, -1})
        EXPECT_EQ(ui.getWindowController(kind), nullptr) << kind;
}

TEST(CoordinatorRules, PairCodesAndSmallAnswers)
{
    EXPECT_EQ(GetMultiDeviceType(16, 40), 156);
    for (int pair : {151, 153, 154, 156, 160, 161, 162, 163, 170, 171, 172}) {
        EXPECT_EQ(GetDevice1TypeForDeviceType(pair), pair - 140) << pair;
        EXPECT_EQ(GetDevice2TypeForDeviceType(pair), 40) << pair;
    }
    for (int other : {152, 155, 150, 16, 40, 173}) {
        EXPECT_EQ(GetDevice1TypeForDeviceType(other), other) << other;
        EXPECT_EQ(GetDevice2TypeForDeviceType(other), -1) << other;
    }
    EXPECT_TRUE(IsJ2180A3Half(30, 1));
    EXPECT_TRUE(IsJ2180A3Half(170, 2));
    EXPECT_FALSE(IsJ2180A3Half(30, 0));
    EXPECT_FALSE(IsJ2180A3Half(30, 3));
    EXPECT_FALSE(IsJ2180A3Half(16, 1));
    EXPECT_FALSE(IsJ2180A3Half(40, 1));
    EXPECT_FALSE(IsExtAppCSSepaPageSizeEnabled(12, 0));
    EXPECT_TRUE(IsExtAppCSSepaPageSizeEnabled(12, 11));
    EXPECT_TRUE(IsExtAppCSSepaPageSizeEnabled(9, 0));
    EXPECT_TRUE(IsExtAppCSSepaPageSizeEnabled(16, 0));
    EXPECT_FALSE(IsExtAppCSSepaPageSizeEnabled(10, 0));
    EXPECT_FALSE(IsExtAppCSSepaPageSizeEnabled(15, 0));
}

TEST_F(CoordinatorTest, ButtonPressStartsAScanFromIdleOrAfterClosingTheSettings)
{
    test::FakeWindow* clickMenu = nullptr;
    test::FakeSettingsWindow* settings = nullptr;
    Offer(WindowKind::ClickMenu, &clickMenu, "clickMenu");
    Offer(WindowKind::ScanSettings, &settings, "settings");
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);

    const Log start{"setScanCanceled 0", "clearScannedPaperCount", "setActiveDevice", "setStartScanMode 0", "doScan 0 0"};
    auto startedAfter = [&](size_t from) {
        return Log(log.begin() + long(std::min(from, log.size())), log.end()) == start;
    };

    ui.doScanClick(Press(Dev(2))); // the overhead scanner: it becomes the active one
    EXPECT_TRUE(startedAfter(0)) << testing::PrintToString(log);
    EXPECT_EQ(scan.active, Dev(2));
    EXPECT_EQ(ui.readIntValueFromMainConfigWithKey(101), 1); // "Main Device Series"

    // Only the click menu open: it closes and the scan starts.
    log.clear();
    ui.openClickMenu();
    ASSERT_EQ(ui.monitorStatus(), 1u);
    ui.doScanClick(Press(Dev(1)));
    ASSERT_TRUE(Has(log, "clickMenu close"));
    EXPECT_TRUE(startedAfter(IndexOf(log, "clickMenu close") + 1)) << testing::PrintToString(log);
    EXPECT_EQ(ui.readIntValueFromMainConfigWithKey(101), 0);

    // The scan-settings window open: its settings are saved and it closes first.
    log.clear();
    ui.updateMonitorStatus();
    ui.openMainWindow();
    ASSERT_TRUE(settings && settings->open);
    ui.doScanClick(Press(Dev(1)));
    ASSERT_TRUE(Has(log, "settings saveAndClose"));
    EXPECT_TRUE(startedAfter(IndexOf(log, "settings saveAndClose") + 1)) << testing::PrintToString(log);
}

TEST_F(CoordinatorTest, ButtonPressThatStartsNothing)
{
    OfferNotifier();
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    ASSERT_NE(checkScan, nullptr);

    // Status 6: the scan window is up; nothing at all happens.
    ui.m_bIsScanning = true;
    ui.doScanClick(Press(Dev(1)));
    EXPECT_FALSE(Has(log, "doScan 0 0"));
    EXPECT_TRUE(checkScan->messages.empty());
    ui.m_bIsScanning = false;

    // A press whose scanner has gone, or without a device, or with none connected.
    ui.doScanClick(Press(Dev(9)));
    ui.doScanClick(UserInfo{});
    scan.connected = false;
    ui.doScanClick(Press(Dev(1)));
    scan.connected = true;
    EXPECT_FALSE(Has(log, "doScan 0 0"));

    // Busy after a scan: the user is told why.
    scan.processing = true;
    ui.doScanClick(Press(Dev(1)));
    EXPECT_EQ(ui.monitorStatus(), 12u);
    EXPECT_FALSE(Has(log, "doScan 0 0"));
    ASSERT_EQ(checkScan->messages.size(), 1u);
    const UserInfo& m = checkScan->messages[0];
    EXPECT_EQ(m.at("Message").string() ? *m.at("Message").string() : "", LocalizedString("CheckScanMessageSetting"));
    EXPECT_EQ(m.at("Active").boolean(), true);
    EXPECT_EQ(*m.at("Title").string(), "Quorvane Manager");
}

TEST_F(CoordinatorTest, PressDuringTheReviewContinuesIt)
{
    test::FakeMultiFeedWindow* review = nullptr;
    Offer(WindowKind::MultiFeed, &review, "review");
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    ui.openMutiFeedWindow();
    ASSERT_TRUE(review && review->open);
    ui.setWindowTypeWhenWindowOpen(18);
    ui.doScanClick(Press(Dev(2))); // not the active scanner: ignored during the review
    EXPECT_FALSE(Has(log, "review continueScanAction"));
    ui.doScanClick(Press(Dev(1)));
    EXPECT_TRUE(Has(log, "review continueScanAction"));
    EXPECT_FALSE(Has(log, "doScan 0 0"));
}

// A window that holds a finished scan and does not open (none in this build, or its open
// fails) answers with its default once the finish that asked for it has returned: the
// crop message and the eScan notice hand the files on, the multi-feed review finishes
// with the stored keep/delete choice (keep, on a fresh profile).
TEST_F(CoordinatorTest, AHoldingWindowThatDoesNotOpenGivesItsDefaultAnswer)
{
    struct Case {
        WindowKind kind;
        bool offered;
        void (*open)(QVUIController&);
        std::vector<std::string> closePath;
    } cases[] = {
        {WindowKind::CropMessage, false, [](QVUIController& ui) { ui.openCropWindow(); }, {"handOffAfterCropMessage"}},
        {WindowKind::CropMessage, true, [](QVUIController& ui) { ui.openCropWindow(); }, {"handOffAfterCropMessage"}},
        {WindowKind::EScanMessage, false, [](QVUIController& ui) { ui.openEScanMessageWindow(1); },
         {"handOffAfterEScanNotice"}},
        {WindowKind::EScanMessage, true, [](QVUIController& ui) { ui.openEScanMessageWindow(0); },
         {"handOffAfterEScanNotice"}},
        {WindowKind::MultiFeed, false, [](QVUIController& ui) { ui.openMutiFeedWindow(); },
         {"applyMultiFeedChoice 0", "finishScan 011"}},
        {WindowKind::MultiFeed, true, [](QVUIController& ui) { ui.openMutiFeedWindow(); },
         {"applyMultiFeedChoice 0", "finishScan 011"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + (c.offered ? " fails to open" : " not there"));
        WindowFactory::Clear();
        if (c.offered)
            WindowFactory::Register(c.kind, [this, kind = c.kind](const WindowMakeContext&) {
                auto failing = [](auto w) -> std::unique_ptr<CoordinatedWindow> {
                    w->openResult = -4960;
                    return w;
                };
                if (kind == WindowKind::EScanMessage)
                    return failing(std::make_unique<test::FakeEScanNotice>(log, "window"));
                if (kind == WindowKind::MultiFeed)
                    return failing(std::make_unique<test::FakeMultiFeedWindow>(log, "window"));
                return failing(std::make_unique<test::FakeWindow>(log, "window"));
            });
        QVUIController ui(scan);
        ASSERT_EQ(ui.construct(), 0u);
        log.clear();
        c.open(ui);
        EXPECT_EQ(Has(log, "window openWithMessage") || Has(log, "window openWithSheets") || Has(log, "window open"),
                  c.offered);
        for (const std::string& step : c.closePath)
            EXPECT_FALSE(Has(log, step)) << "ran inside the finish that asked";
        QCoreApplication::sendPostedEvents(&ui);
        size_t at = 0;
        for (const std::string& step : c.closePath) {
            EXPECT_TRUE(Has(log, step)) << testing::PrintToString(log);
            EXPECT_GE(IndexOf(log, step), at);
            at = IndexOf(log, step);
        }
        EXPECT_EQ(ui.monitorStatus(), 0u);
    }
}

TEST_F(CoordinatorTest, ScanErrorOpensItsWindowOnlyWhileItMatters)
{
    test::FakeMultiFeedWindow* review = nullptr;
    test::FakeErrorWindow* error = nullptr;
    Offer(WindowKind::MultiFeed, &review, "review");
    Offer(WindowKind::Error, &error, "error");
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);

    // A multi-feed while idle, with no error flag, is not shown.
    scan.lastReturn = 0xD0040050;
    ui.doScanError();
    EXPECT_TRUE(log.empty()) << testing::PrintToString(log);

    // While scanning it opens the review.
    ui.m_bIsScanning = true;
    ui.doScanError();
    EXPECT_TRUE(Has(log, "setScanCanceled 1"));
    EXPECT_TRUE(Has(log, "review openWithSheets"));
    EXPECT_EQ(ui.monitorStatus(), 11u);
    EXPECT_EQ(ui.lastScanError(), 42);
    EXPECT_FALSE(ui.m_bIsScanning);

    // A device error opens the error window with its number and raw code.
    log.clear();
    ui.m_bIsScanning = true;
    scan.lastReturn = 0xD0040004;
    ui.doScanError();
    EXPECT_TRUE(Has(log, "flushScanPapeNumber"));
    EXPECT_TRUE(Has(log, "error members 1 " + std::to_string(0xD0040004u)));
    EXPECT_TRUE(Has(log, "error openError"));

    // Every page blank on the overhead scanner: a caution with number 99.
    log.clear();
    ui.m_bIsScanning = true;
    scan.hwType = 40;
    scan.lastReturn = 97;
    ui.doScanError();
    EXPECT_TRUE(Has(log, "error members 99 97"));
    EXPECT_TRUE(Has(log, "error openCaution"));

    // A lost link is reported even after the scan window has gone.
    log.clear();
    scan.lastReturn = 54;
    ui.doScanError();
    EXPECT_TRUE(Has(log, "error members 54 54"));
}

TEST_F(CoordinatorTest, MultiFeedReviewOfAnEmptiedSheetArrayEndsTheJob)
{
    test::FakeMultiFeedWindow* review = nullptr;
    Offer(WindowKind::MultiFeed, &review, "review");
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    // Cleaning dropped every sheet: no window, the held pages go, the job ends as Finish
    // ends it with nothing kept, and the window type stays 0.
    scan.reviewSheets = 0;
    ui.m_MonitorStatus = 11;
    ui.openMutiFeedWindow();
    EXPECT_FALSE(Has(log, "review openWithSheets"));
    EXPECT_TRUE(Has(log, "disposeHeldPages"));
    EXPECT_TRUE(Has(log, "finishScan 011"));
    EXPECT_EQ(ui.windowType(), 0);
    EXPECT_EQ(ui.getWindowController(18), nullptr);

    // With sheets it opens; closing it reports a failed save of a held page as a scan error.
    log.clear();
    scan.reviewSheets = 2;
    ui.openMutiFeedWindow();
    ASSERT_TRUE(review && review->open);
    scan.saveImageErr = 5;
    ui.closeMultiFeedWindow();
    EXPECT_TRUE(Has(log, "review close"));
    EXPECT_TRUE(Has(log, "occurScanError " + std::to_string(0xD0040028u)));
    log.clear();
    scan.saveImageErr = 36;
    ui.closeMultiFeedWindow();
    EXPECT_TRUE(Has(log, "occurScanError 36"));
}

TEST_F(CoordinatorTest, ErrorWindowThatCannotOpenEndsTheStatus)
{
    QVUIController ui(scan); // no error window in this build
    ASSERT_EQ(ui.construct(), 0u);
    scan.processing = true;
    ui.m_MonitorStatus = 7;
    EXPECT_FALSE(ui.lastUnshownScanError());
    EXPECT_EQ(ui.doWithErrorResult(1, 0xD0040004), kQVErrGeneral);
    EXPECT_EQ(ui.monitorStatus(), 0u);
    EXPECT_FALSE(scan.processing);
    // Nobody saw it: it is kept with its number and message key for the log and the run.
    for (const auto& [uiError, key] : {std::pair{1, "00000001"}, {38, "00000026"}, {40, "00000028"}}) {
        ui.doWithErrorResult(uiError, 0);
        ASSERT_TRUE(ui.lastUnshownScanError());
        EXPECT_EQ(ui.lastUnshownScanError()->uiError, uiError);
        EXPECT_EQ(ui.lastUnshownScanError()->messageKey, key);
    }
}

TEST_F(CoordinatorTest, RunningApplicationNoticeIsFollowedByTheDeleteQuestion)
{
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    auto click = [](const char* text) {
        test::AnswerNextBox([text](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text().contains(text, Qt::CaseInsensitive) || box->buttons().size() == 1) {
                    b->click();
                    return;
                }
            box->buttons().front()->click();
        });
    };
    click("OK");
    EXPECT_EQ(ui.doWithErrorResult(144, 144), 0u);
    EXPECT_EQ(scan.lastReturn, 145u); // the question comes next, through 'soer'

    // Without a save folder the question cannot be asked.
    log.clear();
    EXPECT_EQ(ui.openMsgAlertWindowWithErrorCode(145), kQVErrGeneral);
    EXPECT_FALSE(Has(log, "finishScan 110"));

    scan.saveFolder = home.path().string();
    click("Yes");
    EXPECT_EQ(ui.doWithErrorResult(145, 145), 0u);
    EXPECT_TRUE(Has(log, "finishScan 110"));
    click("No");
    EXPECT_EQ(ui.openMsgAlertWindowWithErrorCode(145), 0u);
    EXPECT_TRUE(Has(log, "finishScan 010"));
}

TEST_F(CoordinatorTest, PageCountBadgeOnlyWhileScanningWithoutTheScanWindow)
{
    namespace fs = std::filesystem;
    const fs::path resources = home.path() / "resources";
    fs::create_directories(resources / "icons");
    QImage plain(128, 128, QImage::Format_ARGB32);
    plain.fill(QColor(40, 40, 40));
    ASSERT_TRUE(plain.save(QString::fromStdString((resources / "icons" / "QuorvaneMonitor.png").string())));
    test::ScopedEnv env;
    env.Set("QV_RESOURCES_DIR", resources.string());

    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    ui.setConnectedDevices(ConnectedDevices{{{16, 0}}});
    const QColor red(255, 0, 0);
    auto badgeShown = [&] { return ui.dockIconImage().pixelColor(125, 18) == red; }; // beside the digits

    ui.updateDockIcon();
    ASSERT_FALSE(ui.dockIconImage().isNull());
    EXPECT_FALSE(badgeShown());

    // "Show Scan Window" is a setting of the profile store.
    auto showScanWindow = [&](long on) {
        using settings::NConfigMethods;
        ASSERT_EQ(NConfigMethods::OpenConfig(uint8_t(ui.getScanIntValueWithType(0)), false), 0u);
        NConfigMethods::SetConfig(75, on);
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
    };
    ui.m_bIsScanning = true;
    scan.pages = 12;
    showScanWindow(0);
    ui.updateDockIcon();
    EXPECT_TRUE(badgeShown());

    showScanWindow(1);
    ui.updateDockIcon();
    EXPECT_FALSE(badgeShown());

    // A missing image leaves the icon as it was.
    ui.setConnectedDevices(ConnectedDevices{{{16, 1}}}); // wants the bus-power image
    const QImage before = ui.dockIconImage();
    ui.updateDockIcon();
    EXPECT_EQ(ui.dockIconImage(), before);
}

TEST_F(CoordinatorTest, ShippedTrayImagesCoverEveryIconType)
{
    // The build's resources (QV_RESOURCES_DIR of the suite), not a test folder.
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    struct Case {
        std::vector<DockIconDevice> devices;
        bool wifi;
        int type;
    };
    // Each type's image differs from the one before it, so a missing file (which keeps the
    // icon as it was) shows.
    const Case cases[] = {{{{16, 0}}, false, 1},          {{{16, 0}, {40, 0}}, false, 2}, {{{16, 1}}, false, 3},
                          {{{16, 1}, {40, 0}}, false, 4}, {{{16, 1}, {14, 1}}, false, 6}, {{{32, 0}}, true, 7},
                          {{{32, 0}, {40, 0}}, true, 8},  {{}, false, 0}};
    QImage before;
    for (const Case& c : cases) {
        ConnectedDevices devices;
        devices.devices = c.devices;
        devices.activeOnWifi = c.wifi;
        ui.setConnectedDevices(devices);
        ASSERT_EQ(ui.getDockIconType(), c.type);
        ui.updateDockIcon();
        const QImage& image = ui.dockIconImage();
        EXPECT_FALSE(image.isNull()) << "type " << c.type;
        EXPECT_EQ(image.size(), QSize(128, 128)) << "type " << c.type;
        if (c.type != 6) { // 6 shows the two-scanner image again
            EXPECT_NE(image, before) << "type " << c.type;
        }
        before = image;
    }

    // Every image the rules name, whoever holds the scanner, is in the resources.
    const std::filesystem::path icons = std::filesystem::path(std::getenv("QV_RESOURCES_DIR")) / "icons";
    for (int type = 0; type <= 8; ++type)
        for (int flags = 0; flags < 64; ++flags) {
            DockImageInputs in;
            in.iconType = type;
            in.deviceConnected = flags & 1;
            in.occupancy = {bool(flags & 2), bool(flags & 4), (flags & 8) ? 2 : 0, (flags & 16) ? 1 : 0};
            in.throughTool = in.cloudToolHolds = in.cloudEnabledIgnoringOccupancy = flags & 32;
            in.wifiHolds = !(flags & 32);
            const std::string stem = std::filesystem::path(DockIconImageName(in)).stem().string();
            EXPECT_FALSE(QImage(QString::fromStdString((icons / (stem + ".png")).string())).isNull()) << stem;
        }
}

TEST_F(CoordinatorTest, TimerScanCountdownDrivesTheScannerAndTheScanWindow)
{
    test::FakeScanWindow* scanWindow = nullptr;
    Offer(WindowKind::ScanWindow, &scanWindow, "scan");
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    ASSERT_EQ(ui.openScanWindow(0), 0);

    ui.W730ScanCountdownStart();
    EXPECT_TRUE(Has(log, "scan countdownPage 5"));
    QTest::qWait(30);
    clock->Advance(2500ms);
    QTest::qWait(30);
    EXPECT_EQ(std::count(log.begin(), log.end(), "setTimerScanFlagAsLightFlag"), 1);
    EXPECT_FALSE(Has(log, "setTimerScanFlagAsScanStartFlag"));
    clock->Advance(2500ms);
    QTest::qWait(30);
    EXPECT_EQ(std::count(log.begin(), log.end(), "setTimerScanFlagAsScanStartFlag"), 1);
    EXPECT_EQ(scanWindow->lastDrawn, 0.0);
    EXPECT_FALSE(ui.countdown().Running());

    // The interval between pages is read once per job.
    ui.timerScanCountdownStart();
    EXPECT_EQ(ui.timerScanInterval(), 4);
    scan.continueTime = 9;
    ui.timerScanCountdownStart();
    EXPECT_EQ(ui.timerScanInterval(), 4);
    ui.resetTimerScanInterval();
    ui.timerScanCountdownStart();
    EXPECT_EQ(ui.timerScanInterval(), 9);

    // A cancel without the scan window stops the countdown and cancels the job.
    scanWindow->open = false;
    log.clear();
    ui.cancelTimerScan();
    EXPECT_FALSE(ui.countdown().Running());
    EXPECT_EQ(log, (Log{"setTimerScanStopFlag 2", "cancelScan"}));
}

// The carrier sheet's custom sizes survive the start-up and the next scan: their domain is
// repaired (a missing id, an old size code) and saved, the application-wide copy is filled
// from it, and the scan's write of that copy keeps them.
TEST_F(CoordinatorTest, CarrierSheetSizesAreRepairedAndKeptAcrossTheStartUpAndTheScan)
{
    const auto page = [](const char* name, double w, double h, int id) {
        platform::PlistValue e = platform::PlistValue::MakeDictionary();
        e.set("Custom Pagesize Name", name);
        e.set("Width", w);
        e.set("Height", h);
        e.set("Unit", 0);
        if (id >= 0)
            e.set("Custom Pagesize ID", id);
        return e;
    };
    const auto unite = platform::PreferencesFile("com.kyr.QuorvaneManager.Unite");
    ASSERT_TRUE(platform::EnsureFolder(unite.parent_path()));
    platform::PlistDictionary stored{
        {"Process Mode", platform::PlistValue(2)},
        {"Page Size Code", platform::PlistValue(18)},
        {"Sepa Page Size Code", platform::PlistValue(21)},
        {"Custom Pagesize Code", platform::PlistValue(3)},
        {"Custom Pagesizes", platform::PlistValue(platform::PlistArray{page("one", 100, 150, 100), page("two", 120, 180, 101),
                                                                       page("three", 90, 200, -1)})}};
    ASSERT_EQ(platform::WritePlistFileAtomic(unite, platform::PlistValue(stored)), platform::PlistFileError::None);
    const auto ids = [](const platform::PlistValue* pages) {
        std::vector<int64_t> out;
        if (pages && pages->array())
            for (const platform::PlistValue& e : *pages->array())
                out.push_back(e.find("Custom Pagesize ID") ? e.find("Custom Pagesize ID")->integer().value_or(-1) : -1);
        return out;
    };
    const std::vector<int64_t> repaired{100, 101, 102};

    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    platform::PlistValue domain;
    ASSERT_EQ(platform::ReadPlistFile(unite, domain), platform::PlistFileError::None);
    EXPECT_EQ(ids(domain.find("Custom Pagesizes")), repaired);
    EXPECT_EQ(domain.find("Custom Pagesize Code")->integer(), 102);
    settings::QVMainConfig main;
    ASSERT_EQ(main.openConfig(16), 0u);
    EXPECT_EQ(ids(main.readObjectValueForKey(125)), repaired);

    // A scan writes the application-wide copy back with its settings.
    ASSERT_EQ(qv::scan::WriteCurrentCarrierSheetSettings({2, 18, 21, 102}, main.readObjectValueForKey(125), false), 0u);
    main.closeConfig();
    ASSERT_EQ(platform::ReadPlistFile(unite, domain), platform::PlistFileError::None);
    EXPECT_EQ(ids(domain.find("Custom Pagesizes")), repaired);
    EXPECT_EQ(*domain.find("Custom Pagesizes")->array()->at(2).find("Custom Pagesize Name")->string(), "three");
}

} // namespace
