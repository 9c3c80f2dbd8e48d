// The quick menu's side of the hand-off: the settings file it is given (its keys, the
// document type the scan found), the launch of a stand-in quick-menu program with the two
// files, its watch and its end, which takes our settings file and nothing else with it;
// and the name of the application that receives a scan.
#include "app/coordinator/QVUIController.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/events/QuickMenuSettingFile.h"
#include "app/support/FakeWindows.h"
#include "app/support/RecordingScanJobPort.h"
#include "core/Localization.h"
#include "core/files/TempFolders.h"
#include "devicectl/imageproc/QVSheetImageArray.h"
#include "platform/folders/Folders.h"
#include "platform/launch/ProcessLauncher.h"
#include "platform/clock/Clock.h"
#include "platform/plist/PlistValue.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "support/OwnTime.h"
#include "support/RoadTurns.h"
#include "support/RunQueueWaits.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;
using platform::PlistValue;

QVQuickMenuParam Param()
{
    QVQuickMenuParam p;
    p.bShowQMNextTime = 1;
    p.ucHardWareType = 32;
    p.bSizeLagerThanBiz = 1;
    p.iResolution = 3;
    p.arrBizTempFile = {{"/a/1.jpg", "/a/2.jpg"}, {"/b/1.jpg"}};
    return p;
}

const PlistValue* Key(const PlistValue& d, const char* key) { return d.find(key); }

TEST(QuickMenuSettings, KeysOfTheFile)
{
    const QVQuickMenuParam param = Param();
    QuickMenuScanFacts facts;
    facts.detectDocTypeInfo = 7;
    facts.csProcessMode = 1;
    facts.csPageSizeCode = 17;
    facts.csSepaPageSizeCode = 3;
    facts.a3Scanned = true;
    facts.paperType = 2;
    facts.eScanMode = true;
    PlistValue record = PlistValue::MakeDictionary();
    record.set("ExtAppName", "Non");
    facts.collectToolInfo = record;
    std::optional<PlistValue> d = QuickMenuSettings(&param, facts);
    ASSERT_TRUE(d);
    EXPECT_EQ(Key(*d, "bDeleteFiles")->boolean(), false);
    EXPECT_EQ(Key(*d, "bShowQMNextTime")->boolean(), true);
    EXPECT_EQ(Key(*d, "bSizeLagerThanBiz")->boolean(), true);
    EXPECT_EQ(Key(*d, "bDoubleScan")->boolean(), false);
    EXPECT_EQ(Key(*d, "DeviceNumber")->integer(), 32);
    EXPECT_EQ(Key(*d, "nResolution")->integer(), 3);
    const platform::PlistArray* cards = Key(*d, "arrBizTempFile")->array();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 2u);
    ASSERT_EQ((*cards)[0].array()->size(), 2u);
    EXPECT_EQ(*(*(*cards)[0].array())[1].string(), "/a/2.jpg");
    EXPECT_EQ(*(*(*cards)[1].array())[0].string(), "/b/1.jpg");
    EXPECT_EQ(Key(*d, "Result Size")->integer(), 7);
    EXPECT_EQ(Key(*d, "A3 Separate")->boolean(), true);
    EXPECT_EQ(Key(*d, "A3 Card")->boolean(), true);
    EXPECT_EQ(Key(*d, "A3 Scanned")->boolean(), true);
    EXPECT_EQ(Key(*d, "Crop Mode")->integer(), 2);
    EXPECT_EQ(Key(*d, "bEscanMode")->integer(), 1);
    ASSERT_TRUE(Key(*d, "Collect Tool Info"));
    EXPECT_EQ(*Key(*d, "Collect Tool Info")->find("ExtAppName")->string(), "Non");
    // Without the record there is no file to write.
    EXPECT_FALSE(QuickMenuSettings(nullptr, facts));
}

TEST(QuickMenuSettings, CarrierSheetPageSizeAndCropModeRules)
{
    const QVQuickMenuParam param = Param();
    // "A3 Card": the page-size code of the carrier-sheet mode in force is 16 or 17.
    const struct {
        long mode, size, sepaSize;
        bool card;
    } cards[] = {{1, 16, 0, true}, {1, 5, 17, false}, {0, 16, 5, false}, {0, 5, 16, true}, {2, 0, 17, true}};
    for (const auto& c : cards) {
        QuickMenuScanFacts f;
        f.csProcessMode = c.mode, f.csPageSizeCode = c.size, f.csSepaPageSizeCode = c.sepaSize;
        std::optional<PlistValue> d = QuickMenuSettings(&param, f);
        EXPECT_EQ(d->find("A3 Card")->boolean(), c.card) << c.mode << " " << c.size << " " << c.sepaSize;
        EXPECT_EQ(d->find("A3 Separate")->boolean(), c.mode == 1);
    }
    // "Crop Mode", present only when not 0.
    const struct {
        int32_t paper, multi, book;
        std::optional<int> crop;
    } crops[] = {{1, 0, 0, 1}, {2, 0, 0, 2}, {0, 1, 1, 1}, {0, 0, 1, 2}, {0, 0, 0, std::nullopt}, {3, 1, 1, std::nullopt}};
    for (const auto& c : crops) {
        QuickMenuScanFacts f;
        f.paperType = c.paper, f.multiPreCorrection = c.multi, f.bookPreCorrection = c.book;
        std::optional<PlistValue> d = QuickMenuSettings(&param, f);
        const PlistValue* crop = d->find("Crop Mode");
        EXPECT_EQ(crop ? std::optional<int>(int(*crop->integer())) : std::nullopt, c.crop)
            << c.paper << " " << c.multi << " " << c.book;
    }
}

std::shared_ptr<QV_SHEET_IMG> Sheet(const char* front, const char* back, uint32_t faceValue, uint32_t backValue)
{
    auto s = std::make_shared<QV_SHEET_IMG>();
    if (front)
        s->urlFaceIMFRImage = front;
    if (back)
        s->urlBackIMFRImage = back;
    s->FacePaperResultSize[0] = faceValue;
    s->BackPaperResultSize[0] = backValue;
    return s;
}

TEST(QuickMenuSettings, DetectedDocumentTypeOfTheScansSheets)
{
    QVSheetImageArray none;
    EXPECT_FALSE(DetectDocTypeInfo(none, 1));

    QVSheetImageArray sheets;
    sheets.Append(Sheet(nullptr, nullptr, 9, 9)); // no image: not asked
    sheets.Append(Sheet(nullptr, "/b.jpg", 4, 5)); // back only: the back's value
    sheets.Append(Sheet("/f.jpg", nullptr, 6, 0));
    EXPECT_EQ(DetectDocTypeInfo(sheets, 1), 5);

    QVSheetImageArray front;
    front.Append(Sheet("/f.jpg", "/b.jpg", uint32_t(-3), 5));
    EXPECT_EQ(DetectDocTypeInfo(front, 1), -3);

    // The models that cut documents from a page: the first cut image of the first sheet with any.
    auto* cut = new QV_CROP_IMAGE;
    cut->ullPaperResultSize = 12;
    auto cutSheet = Sheet("/f2.jpg", nullptr, 8, 0);
    cutSheet->arrFacePageImg.push_back(cut);
    front.Append(cutSheet);
    for (int type : {31, 40, 150, 160})
        EXPECT_EQ(DetectDocTypeInfo(front, type), 12) << type;
    for (int type : {1, 30, 41, 149})
        EXPECT_EQ(DetectDocTypeInfo(front, type), -3) << type;
    cutSheet->bCarrierSheet = 1;
    EXPECT_TRUE(SheetsCarryA3Mark(front));
    EXPECT_FALSE(SheetsCarryA3Mark(sheets));
}

TEST(QuickMenuSettingFileOnDisk, WrittenIntoOurTemporaryFolderAndOnlyThatFileIsDeleted)
{
    test::TempHome home;
    const QVQuickMenuParam param = Param();
    std::optional<fs::path> file = WriteQuickMenuSettingFile(*QuickMenuSettings(&param, {}));
    ASSERT_TRUE(file);
    std::string folder;
    ASSERT_EQ(GetTempFolder(&folder, kExtAppTempFolder), 0);
    EXPECT_EQ(*file, fs::path(folder) / "QuickMenuSettingFileFromQVInfo.plist");
    PlistValue read;
    ASSERT_EQ(platform::ReadPlistFile(*file, read), platform::PlistFileError::None);
    EXPECT_EQ(read.find("DeviceNumber")->integer(), 32);

    // Paths that only look like ours are left alone.
    const fs::path other = home.path() / "QuickMenuSettingFileFromQVInfo.plist";
    test::WriteFile(other, "keep");
    for (const std::string& path : {other.string(), folder + "/../temp/x/../QuickMenuSettingFileFromQVInfo.plist.bak",
                                    std::string()}) {
        EXPECT_FALSE(DeleteQuickMenuSettingFile(path)) << path;
    }
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(DeleteQuickMenuSettingFile(folder + "/../temp/QuickMenuSettingFileFromQVInfo.plist"));
    EXPECT_FALSE(fs::exists(*file));
}

// A stand-in quick-menu program where the application looks for it: it writes its
// arguments down and stays until it is told to end (or ends by itself when asked to).
class QuickMenuLaunchTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        resources = home.path() / "resources";
        const fs::path program = resources / "QuickMenu.app/Contents/MacOS/QuickMenu";
        test::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (home.path() / "args").string() +
                                     "\"\n[ -e \"" + (home.path() / "quit").string() + "\" ] && { sleep 3; exit 0; }\nexec sleep 60\n");
        fs::permissions(program, fs::perms::owner_all);
        env.Set("QV_RESOURCES_DIR", resources.string());
        fs::create_directories(platform::PreferencesFolder());
        result = home.path() / "scan.pdf";
        test::WriteFile(result, "%PDF-1.4\n");
        ui.m_quickMenuScanFacts = [] {
            QuickMenuScanFacts f;
            f.detectDocTypeInfo = 2;
            return std::optional<QuickMenuScanFacts>(f);
        };
    }
    std::vector<std::string> Args()
    {
        std::vector<std::string> lines;
        std::ifstream in(home.path() / "args");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool WaitForArgs()
    {
        for (int i = 0; i < 500 && Args().size() < 2; ++i)
            platform::SleepMs(10);
        return Args().size() == 2;
    }

    fs::path resources, result;
    test::ScopedEnv env;
    test::Log log;
    test::RecordingScanJobPort scan{log};
    QVUIController ui{scan};
};

TEST_F(QuickMenuLaunchTest, GetsTheResultFileThenItsSettingsAndItsEndTakesOnlyTheSettingsFile)
{
    ASSERT_EQ(ui.lauchQuickMenu({result}), 0u);
    ASSERT_TRUE(ui.m_bQMLaunched);
    EXPECT_EQ(ui.m_MonitorStatus, 12u);
    const pid_t pid = pid_t(ui.quickMenuPid());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForArgs());
    const std::vector<std::string> args = Args();
    ASSERT_TRUE(ui.m_urlScanResultFilePath);
    EXPECT_EQ(args[0], *ui.m_urlScanResultFilePath);
    EXPECT_EQ(fs::path(args[1]).filename(), "QuickMenuSettingFileFromQVInfo.plist");
    EXPECT_EQ(ui.m_arrScanFilesToQM, args);
    PlistValue settings;
    ASSERT_EQ(platform::ReadPlistFile(args[1], settings), platform::PlistFileError::None);
    EXPECT_EQ(settings.find("Result Size")->integer(), 2);
    EXPECT_EQ(settings.find("bShowQMNextTime")->boolean(), true);
    // A second launch while it runs is refused.
    EXPECT_EQ(ui.lauchQuickMenu({result}), 0xF0000001u);

    ui.makeQuickMenuTaskTerminate();
    EXPECT_FALSE(ui.m_bQMLaunched);
    EXPECT_FALSE(platform::IsProcessRunning(pid));
    EXPECT_EQ(ui.quickMenuPid(), 0);
    EXPECT_FALSE(fs::exists(args[1]));
    EXPECT_TRUE(fs::exists(args[0]));
    EXPECT_TRUE(fs::exists(result));
    // A close that comes again finds nothing more to do.
    ui.makeQuickMenuTaskTerminate();
    EXPECT_TRUE(fs::exists(args[0]));
}

TEST_F(QuickMenuLaunchTest, WithoutTheQuickMenuProgramTheFilesMadeForItAreNotLeftBehind)
{
    fs::remove_all(resources);
    // Not launched: the finish hands the files on as without a quick menu.
    ASSERT_EQ(ui.lauchQuickMenu({result}), 0xF0000001u);
    EXPECT_FALSE(ui.m_bQMLaunched);
    EXPECT_TRUE(ui.m_arrScanFilesToQM.empty());
    EXPECT_FALSE(ui.m_urlScanResultFilePath);
    std::string temp;
    ASSERT_EQ(GetTempFolder(&temp, kExtAppTempFolder), 0);
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_TRUE(fs::exists(result));
}

// Hardware type 0 is the first-generation zk-7342: its name goes into the result file like
// any other model's; without an active scanner there is none.
TEST_F(QuickMenuLaunchTest, TheResultFileNamesTheScannerOfEveryTypeThatIsThere)
{
    struct Case {
        QVDevCtl* active;
        int type;
        const char* name;
    } cases[] = {{reinterpret_cast<QVDevCtl*>(0x100), 0, "zk-7342RTW2M"}, {nullptr, 0, nullptr}};
    for (const Case& c : cases) {
        scan.active = c.active;
        scan.hwType = c.type;
        std::optional<std::string> file;
        ASSERT_EQ(ui.createScanResultFile(&file, {result}, std::nullopt, false), 0);
        ASSERT_TRUE(file);
        PlistValue content;
        ASSERT_EQ(platform::ReadPlistFile(*file, content), platform::PlistFileError::None);
        const PlistValue* name = content.find("INFO") ? content.find("INFO")->find("ScannerName") : nullptr;
        if (c.name) {
            ASSERT_TRUE(name && name->string());
            EXPECT_NE(name->string()->find(c.name), std::string::npos) << *name->string();
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
}

TEST_F(QuickMenuLaunchTest, AQuickMenuThatEndsByItselfIsNoticedByTheWatch)
{
    test::WriteFile(home.path() / "quit", "");
    int ended = 0;
    ui.m_onQuickMenuEnded = [&] { ++ended; };
    ASSERT_EQ(ui.lauchQuickMenu({result}), 0u);
    ASSERT_TRUE(WaitForArgs());
    const pid_t pid = pid_t(ui.quickMenuPid());
    ASSERT_GT(pid, 0);
    // Still running: the watch leaves it be.
    ui.handleCheckQuickMenuRunning();
    EXPECT_EQ(ended, 0);
    ASSERT_TRUE(platform::WaitForProcessExit(pid, 10000));
    ui.handleCheckQuickMenuRunning();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ui.quickMenuPid(), 0);
    // The close that follows deletes the settings file.
    ui.makeQuickMenuTaskTerminate();
    EXPECT_FALSE(fs::exists(ui.m_arrScanFilesToQM.at(1)));
}

TEST_F(QuickMenuLaunchTest, ACloseBeforeAnyHandOffDeletesNothing)
{
    ui.m_arrScanFilesToQM = {result.string()};
    ui.makeQuickMenuTaskTerminate();
    EXPECT_TRUE(fs::exists(result));
    ui.m_arrScanFilesToQM = {result.string(), result.string()};
    ui.makeQuickMenuTaskTerminate();
    EXPECT_TRUE(fs::exists(result)); // not our settings file
}

TEST_F(QuickMenuLaunchTest, NameOfTheReceivingApplicationByPopupPosition)
{
    ASSERT_EQ(settings::NConfigMethods::OpenConfig(1, false), 0u);
    const std::string viewer = "Document Viewer.app", viewerPath = "/opt/viewer", listed = "Photo Editor";
    settings::SetAppListConfig(1, &viewer, &viewerPath, 0, nullptr, 0, true);
    settings::SetAppListConfig(1, &listed, &viewerPath, 1, &listed, 101, false);
    const long P = settings::GetAppListCount(true), E = settings::GetExtensionAppListCount();
    ASSERT_EQ(P, 1);
    ui.m_bQuickMenu = 1;
    EXPECT_EQ(ui.getApplicationNameWithIndex(0), "-");
    ui.m_bQuickMenu = 0;
    EXPECT_EQ(ui.getApplicationNameWithIndex(0), LocalizedString("NoViewerDescription"));
    EXPECT_EQ(ui.getApplicationNameWithIndex(1), "Document Viewer");
    EXPECT_EQ(ui.m_strApplicationName, "Document Viewer");
    EXPECT_EQ(ui.getApplicationNameWithIndex(P + E + 1), "Photo Editor");
    EXPECT_EQ(ui.getApplicationNameWithIndex(P + E + 2), "");
    EXPECT_FALSE(ui.m_strApplicationName);
    settings::NConfigMethods::CloseConfig();
}

TEST_F(QuickMenuLaunchTest, LabelOfTheRegisteredExtensionApplication)
{
    env.Set("LC_ALL", "en_US.UTF-8"); // the label's language
    EXPECT_FALSE(ui.getRegisterApplicationName());
    const fs::path app = home.path() / "Card Filer", info = app / "Info.plist";
    PlistValue root = PlistValue::MakeDictionary();
    PlistValue launch = PlistValue::MakeDictionary();
    launch.set("Label", "Card Filer");
    root.set("Launch", launch);
    fs::create_directories(app);
    ASSERT_EQ(platform::WritePlistFileAtomic(info, root), platform::PlistFileError::None);
    ui.m_strExtAppLocation = app.string();
    ui.m_strExtAppPlistPath = info.string();
    EXPECT_EQ(ui.getRegisterApplicationName(), "Card Filer");
    ui.m_strExtAppPlistPath = (app / "missing.plist").string();
    EXPECT_FALSE(ui.getRegisterApplicationName());
}

TEST_F(QuickMenuLaunchTest, ARegistrationReleasedAfterTheScanTakesTheQuickMenuOfTheScannerThatScanned)
{
    // Nothing stored: each family's own preset (3 for the first generation, 2 for the kT300).
    scan.hwType = 3;
    ui.saveIntValueForMainConfigValue(32, 102); // "Latest Used Device": another scanner
    ui.m_bRegisterByExtApp = true;
    ui.m_bQuickMenu = 0;
    ui.m_iQuickMenu = 0;
    ui.updateRegisterStatusAfterScan(); // no release asked for: it stays
    EXPECT_TRUE(ui.m_bRegisterByExtApp);
    ui.m_bNeedDoExtAppRelease = true;
    ui.updateRegisterStatusAfterScan();
    EXPECT_FALSE(ui.m_bRegisterByExtApp);
    EXPECT_FALSE(ui.m_bNeedDoExtAppRelease);
    EXPECT_EQ(ui.m_bQuickMenu, 1);
    EXPECT_EQ(ui.m_iQuickMenu, 3);
}

// The files go to the profile's listed application, whose start takes half a second here (a
// busy machine): the launch runs off the main loop, which answers a probe meanwhile, and the
// hand-off answers once the launch is back, the program given the files. A quit while the
// launch runs waits for it alone: its answer reaches nothing that has gone.
class SlowHandOffLaunch : public QuickMenuLaunchTest {
protected:
    void SetUp() override
    {
        QuickMenuLaunchTest::SetUp();
        const fs::path program = home.path() / "viewer";
        test::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (home.path() / "args.part").string() +
                                     "\"\nmv \"" + (home.path() / "args.part").string() + "\" \"" +
                                     (home.path() / "args").string() + "\"\n");
        fs::permissions(program, fs::perms::owner_all);
        ASSERT_EQ(settings::NConfigMethods::OpenConfig(1, false), 0u);
        const std::string name = "Viewer", location = program.string();
        settings::SetAppListConfig(1, &name, &location, 1, &name, 101, false);
        settings::NConfigMethods::SetConfig(settings::kApplicationID, 101L);
        settings::NConfigMethods::SetConfig(settings::kNonViewer, 0L);
    }
    void TearDown() override { settings::NConfigMethods::CloseConfig(); }
    static void Slow(QVUIController& u)
    {
        u.m_launchApplication = [](const platform::ApplicationRecord& app, const std::vector<std::string>& docs,
                                   pid_t* pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return platform::LaunchApplicationWithDocuments(app, docs, pid);
        };
    }
};

TEST_F(SlowHandOffLaunch, TheMainLoopAnswersWhileTheLaunchRunsAndTheProgramGetsTheFiles)
{
    Slow(ui);
    std::optional<int32_t> answer;
    QElapsedTimer clock;
    clock.start();
    // The main thread's own times: a busy machine's wait for a free core left out.
    const test::OwnTime call;
    ui.showDocThen({result}, [&](int32_t rc) { answer = rc; });
    const qint64 returned = call.elapsed().count();
    // A probe as a bus caller's: every 10 ms the loop is asked to answer.
    std::optional<test::OwnTime> last{std::in_place};
    qint64 worst = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        worst = std::max<qint64>(worst, last->elapsed().count());
        last.emplace();
    });
    probe.start();
    ASSERT_TRUE(test::TurnUntil([&] { return answer.has_value(); }, 10000));
    EXPECT_LT(returned, 100);
    EXPECT_LT(worst, 100);
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_EQ(*answer, 0);
    ASSERT_TRUE(test::TurnUntil([&] { return fs::exists(home.path() / "args"); }, 10000));
    std::ifstream in(home.path() / "args");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, result.string());
}

TEST_F(SlowHandOffLaunch, AQuitDuringTheLaunchEndsCleanly)
{
    auto quitting = std::make_unique<QVUIController>(scan);
    Slow(*quitting);
    bool answered = false;
    quitting->showDocThen({result}, [&](int32_t) { answered = true; });
    // This thread's waits for a core are left out.
    test::RunQueueWaits waits;
    waits.addThisThread();
    const auto start = std::chrono::steady_clock::now();
    quitting.reset();
    EXPECT_LT(waits.less(std::chrono::steady_clock::now() - start), std::chrono::milliseconds(5000));
    // The launch's answer, had it been posted, would reach a coordinator that is gone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

} // namespace
