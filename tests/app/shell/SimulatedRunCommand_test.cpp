// The run command's "--simulated <model>" for every model it offers, through the run's own
// code and the main controller's start-up as main() runs them: the scanner is plugged in
// (a Wi-Fi one switched on, named in the set-up wizard's file and connected by start-up),
// its button pressed once it is ready, and the run names the PDF the scan wrote into the
// save folder.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/shell/ApplicationWiring.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/shell/QVMainController.h"
#include "app/shell/SimulatedScannerRun.h"
#include "app/shell/WizardFile.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/files/TempFolders.h"
#include "app/windows/WindowFactory.h"
#include "app/windows/WindowTypeCode.h"
#include "app/coordinator/QVUIController.h"
#include "core/log/TraceRing.h"
#include "platform/events/PrivateBus.h"
#include "platform/folders/Folders.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/plist/PlistValue.h"
#include "scan/crop/CropInfoPlist.h"
#include "scan/controller/QVScanController.h"
#include "scan/crop/QVCropProcess.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/QuickMenuSettings.h"
#include "sim/demo/SimulatedRun.h"
#include "drivers/escape/EscapeJpegSupport.h"
#include "support/OtherUser.h"
#include "support/OwnTime.h"
#include "support/PdfTools.h"
#include "support/RoadTurns.h"
#include "support/RunQueueWaits.h"
#include "support/ScopedEnv.h"
#include "support/SilentSecretService.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/WindowRegistration.h"
#include "ui/scan/QVErrorMessageWindowForm.h"
#include "ui/scan/QVErrorMessageWndController.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/WindowTypeCode.h"
#include "app/tray/QVMenuController.h"
#include "ui/prefs/QVFileVerWndController.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;

// The longest the main loop may go unserved during a Wi-Fi run whose keyring never answers,
// in ms: each keychain call on the main thread held it for the bus's 25 s call timeout; the
// rest of a run in the sanitizer build holds it for some seconds of its own (the waits for a
// core are left out).
constexpr long kMainLoopBound = 15000;

// An overhead scanner's page cut short, at 300 dpi.
constexpr uint32_t kShortBookPageLines = 1000;

// The spacing of a book page's text lines in pixels of its PDF page: the run's book prints
// every spread with its own spacing, wider from one spread to the next, so the spacings
// tell the pages' order. The rows of a strip left of the gutter, their darkness compared
// with itself shifted; the shift that matches best within a line pair's range.
int TextLineSpacing(const fs::path& pdf, int page)
{
    const std::string stream = test::PdfPageJpeg(pdf, page);
    const test::Decoded d = test::Djpeg(std::vector<uint8_t>(stream.begin(), stream.end()));
    if (d.exitCode != 0 || d.width < 40 || d.height < 200)
        return 0;
    std::vector<double> rows(d.height);
    const uint32_t x0 = d.width / 5, x1 = d.width * 2 / 5;
    for (uint32_t y = 0; y < d.height; ++y) {
        double sum = 0;
        for (uint32_t x = x0; x < x1; ++x)
            sum += d.rgb[(size_t(y) * d.width + x) * 3 + 1];
        rows[y] = sum / (x1 - x0);
    }
    double mean = 0;
    for (double v : rows)
        mean += v / double(rows.size());
    for (double& v : rows)
        v -= mean;
    // A line pair spans 60 to 92 lines at the scan's 300 dpi; the page may be stored finer
    // or coarser, so the range is wide, but below two pairs of the widest spacing.
    int best = 0;
    double bestScore = 0;
    for (int lag = 12; lag < 160 && size_t(lag) < rows.size() / 2; ++lag) {
        double score = 0;
        for (size_t y = 0; y + size_t(lag) < rows.size(); ++y)
            score += rows[y] * rows[y + size_t(lag)];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// The name the run command's list gives after a model's short name; empty when it lists none.
std::string ListedName(const std::string& model)
{
    std::istringstream lines(SimulatedScannerRun::HelpText());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, rest;
        words >> first;
        if (first != model || line.rfind("  ", 0) != 0)
            continue;
        std::getline(words >> std::ws, rest);
        return rest.substr(0, rest.find("  ("));
    }
    return {};
}

// The crop-info files of the job just finished, by name.
std::vector<std::string> CropInfoNames()
{
    std::vector<std::string> names;
    std::string folder;
    if (GetTempFolder(&folder, "CropInfo") != 0)
        return names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".plist")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Watches the main loop while a finish waits for its result PDF: on the first event the
// loop delivers then, it holds the main thread until the PDF is on disk, which only another
// thread can write meanwhile.
class ResultSaveWatch : public QObject {
public:
    explicit ResultSaveWatch(QVScanController& scan) : m_scan(scan)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ResultSaveWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool seen = false;             // the main loop ran while the save was pending
    bool writtenMeanwhile = false; // the PDF appeared while the main thread was held
    bool jobStillOpen = false;     // nothing had been handed on then
    fs::path file;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        if (seen || !m_scan.isSavingResult())
            return false;
        seen = true;
        jobStillOpen = m_scan.m_bScanOrProcessing.load() && !m_scan.m_ArrayFilesURL.empty();
        file = m_scan.m_ArrayFilesURL.empty() ? fs::path() : m_scan.m_ArrayFilesURL.back();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code ec;
        while (!file.empty() && !(writtenMeanwhile = fs::exists(file, ec)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return false;
    }

private:
    QVScanController& m_scan;
};

class RunCommandFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLog();
        // The image plug-in, as start-up loads it (the escape-code scanners need it).
        ASSERT_TRUE(test::LoadImagingPlugIn());
        // The windows the run command has, as its main registers them.
        WindowFactory::Clear();
        ui::RegisterWindows();
    }
    void TearDown() override
    {
        if (controller) {
            controller->applicationWillTerminate();
            controller->teardown();
        }
        controller.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        run.reset();
        WindowFactory::Clear();
        TerminateLog();
    }

    test::TempHome home;
    ApplicationWiring wiring;
    std::unique_ptr<SimulatedScannerRun> run;
    std::unique_ptr<QVMainController> controller;
    // Creates the run for `model` with `sheets` in it.
    void Create(const std::string& model, int sheets)
    {
        fs::create_directories(home.path() / "Pictures"); // the default profile's save folder
        std::string error;
        run = SimulatedScannerRun::Create(model, &error, sheets);
        ASSERT_NE(run, nullptr) << error;
    }
    // Each page turn is a job of its own that continues the one before: its page follows
    // theirs in the PDF, and its crop-info file is its own, numbered by its place in the
    // book and naming the PDF its page went into.
    void ExpectThreePagesInBookOrder(const fs::path& pdf)
    {
        const int spacing[3] = {TextLineSpacing(pdf, 1), TextLineSpacing(pdf, 2), TextLineSpacing(pdf, 3)};
        EXPECT_GT(spacing[0], 0);
        EXPECT_LT(spacing[0], spacing[1]);
        EXPECT_LT(spacing[1], spacing[2]);
        EXPECT_EQ(CropInfoNames(), (std::vector<std::string>{"CropInfo_0.plist", "CropInfo_1.plist", "CropInfo_2.plist"}));
        const auto& listed = controller->road().scan().m_cropProcess->m_arrCropPlist;
        ASSERT_EQ(listed.size(), 3u);
        std::vector<std::string> originals;
        for (size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].filename(), "CropInfo_" + std::to_string(i) + ".plist");
            const auto info = CropInfoPlist::ReadFile(listed[i]);
            ASSERT_TRUE(info) << listed[i];
            EXPECT_EQ(info->u32ScannedIndex, i + 1);
            ASSERT_FALSE(info->arrCropImageInfo.empty() && info->arrBookImageInfo.empty()) << listed[i];
            const ImageInfo& entry = info->arrCropImageInfo.empty()
                                         ? static_cast<const ImageInfo&>(*info->arrBookImageInfo.front())
                                         : static_cast<const ImageInfo&>(*info->arrCropImageInfo.front());
            originals.push_back(entry.strOrgImagePath);
            EXPECT_EQ(fs::path(entry.strResultFilePath), pdf) << listed[i];
        }
        std::sort(originals.begin(), originals.end());
        EXPECT_EQ(std::unique(originals.begin(), originals.end()), originals.end()) << "a page recorded twice";
    }
    // The name the run command's list gives the model is the one the scan's PDF carries in
    // its Creator (a Wi-Fi scanner's marked so) and the version window of the tray's Help
    // menu shows.
    void ExpectTheListedName(const std::string& model, const fs::path& pdf)
    {
        const std::string listed = ListedName(model);
        ASSERT_EQ(listed.rfind("Quorvane ", 0), 0u) << "\"" << listed << "\"";
        const std::string name = listed.substr(9);
        const std::string creator = test::PdfInfo(pdf)["Creator"];
        const size_t mark = creator.rfind(" #");
        ASSERT_NE(mark, std::string::npos) << creator;
        const std::string tail = creator.substr(mark + 2);
        EXPECT_TRUE(tail == name || tail == name + " (W)") << creator << " / " << listed;
        auto* menu = dynamic_cast<QVMenuController*>(controller->menu());
        ASSERT_NE(menu, nullptr);
        menu->helpAction(HelpRole::VersionInfo)->trigger();
        auto* w = dynamic_cast<ui::QVFileVerWndController*>(controller->road().ui().getWindowController(26));
        ASSERT_TRUE(w && w->isWindowOpenning());
        EXPECT_EQ(w->fieldText(0, "Model"), listed);
        w->window()->close();
    }
    // The overhead scanner's run with a book of `pages` short pages.
    void CreateShortBook(int pages)
    {
        ASSERT_NO_FATAL_FAILURE(Create("hw400", pages));
        run->Run().SetBookLines(kShortBookPageLines);
    }
    // Installs the run's scanner and starts the application as main() does, with none of the
    // helper programs.
    void Launch()
    {
        std::string error;
        ASSERT_TRUE(run->Install(&error)) << error;
        controller = std::make_unique<QVMainController>(wiring.queue());
        controller->setLaunchOptions({"-skip", {}});
        ASSERT_EQ(controller->construct(), 0u);
        controller->applicationDidFinishLaunching();
        ASSERT_EQ(controller->errCode(), 0u);
    }
    // Launches, then the run; waits for the run to name what the scan wrote and answers what
    // it printed.
    std::string RunToTheEnd(const std::function<void()>& launched = {})
    {
        Launch();
        if (HasFatalFailure())
            return {};
        if (launched)
            launched();
        testing::internal::CaptureStdout();
        run->Start(controller->road());
        // The run prints its last line once the job has ended and its files are named.
        const bool ended = test::ServeUntil([&] { return run->Finished(); }, 300000);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended) << printed;
        return printed;
    }
    // The PDF the run named, checked to be in the save folder with at least one page.
    fs::path NamedPdf(const std::string& printed)
    {
        const std::string mark = "Scanned into ";
        const size_t at = printed.find(mark);
        if (at == std::string::npos) {
            ADD_FAILURE() << printed;
            return {};
        }
        const fs::path pdf = printed.substr(at + mark.size(), printed.find('\n', at) - at - mark.size());
        EXPECT_EQ(pdf.extension(), ".pdf") << printed;
        EXPECT_EQ(pdf.parent_path(), home.path() / "Pictures");
        EXPECT_GE(platform::PdfPageCount(pdf), 1) << pdf;
        return pdf;
    }
};

class SimulatedRunCommandTest : public RunCommandFixture, public testing::WithParamInterface<std::string> {};

TEST_P(SimulatedRunCommandTest, TheButtonPressWritesAPdfAndTheRunNamesIt)
{
    ASSERT_NO_FATAL_FAILURE(Create(GetParam(), 1));
    const fs::path pdf = NamedPdf(RunToTheEnd());
    ExpectTheListedName(GetParam(), pdf);
    // The portable kT300's job is a document-unite one (its default): its cut pages were kept
    // one to a file and combined into this PDF.
    if (GetParam() == "kT300") {
        EXPECT_EQ(controller->road().scan().m_ScanningSettingForQVCrop.iDocuniteMode, 1);
        EXPECT_FALSE(controller->road().scan().m_bAllWhitePageErr);
    }

    // A Wi-Fi scanner goes with its run: neither the wizard file nor the keychain names it then.
    const auto wizard = ReadWizardFile(*getWizardPlistPath());
    const std::string* mac = wizard ? WizardText(*wizard, "Wifi_MACaddr", 64) : nullptr;
    if (!mac)
        return;
    const std::string scannerMac = *mac;
    controller->applicationWillTerminate();
    controller->teardown();
    controller.reset();
    run.reset();
    const auto after = ReadWizardFile(*getWizardPlistPath());
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->count("Wifi_IPaddr") || after->count("Wifi_MACaddr") || after->count("Wifi_Password"));
    std::string password;
    ResetScannerPasswordCache();
    EXPECT_NE(copyPassword(&password, &scannerMac, &scannerMac), 0);
}

// A six-page scan into JPEG files, for the desktop's default image viewer: the viewer is
// started once, with every file of the scan, though its desktop entry takes one file (%f)
// and would be started once a file by the desktop's rule.
TEST_F(SimulatedRunCommandTest, ASixPageJpegScanStartsTheDefaultViewerOnceWithEveryFile)
{
    const fs::path runs = home.path() / "viewer-runs", viewer = home.path() / "bin" / "viewer";
    fs::create_directories(runs);
    // Each run leaves a file of its arguments, one a line, once it has them all.
    test::WriteFile(viewer, "#!/bin/sh\nf=$(mktemp \"" + runs.string() + "/run.XXXXXX\")\nprintf '%s\\n' \"$@\" > \"$f.part\"\n"
                            "mv \"$f.part\" \"$f.args\"\nrm -f \"$f\"\n");
    fs::permissions(viewer, fs::perms::owner_all);
    test::WriteFile(home.path() / ".local/share/applications/com.example.Pictures.desktop",
                    "[Desktop Entry]\nType=Application\nName=Pictures\nMimeType=image/jpeg;\nExec=" + viewer.string() +
                        " %f\n");
    test::WriteFile(home.path() / ".config/mimeapps.list",
                    "[Default Applications]\nimage/jpeg=com.example.Pictures.desktop\n");
    ASSERT_NO_FATAL_FAILURE(Create("zk-7342", 3)); // both faces of each sheet
    Launch();
    testing::internal::CaptureStdout();
    run->Start(controller->road());
    QVScanController& scan = controller->road().scan();
    // The profile as the settings window's Apply leaves it: JPEG files, handed to the
    // desktop's image viewer; stored once the scanner is in, before the button is read.
    if (!test::ServeUntil([&] { return scan.isAnyDeviceConnecting(); }, 60000))
        FAIL() << testing::internal::GetCapturedStdout();
    ASSERT_EQ(settings::NConfigMethods::OpenConfig(scan.hardWareType(), false), 0u);
    long preset = 0;
    settings::NConfigMethods::GetConfig(settings::kQuickmenuModeIndex, &preset);
    controller->road().ui().setQuickMenu(false, int(preset));
    settings::NConfigMethods::SetConfig(settings::kQuickmenuMode, 0L);
    settings::NConfigMethods::SetConfig(settings::kFileFormat, 2L);
    settings::NConfigMethods::SetConfig(settings::kNonViewer, 0L);
    settings::NConfigMethods::SetConfig(settings::kApplicationID, 58L); // the image viewer's row
    EXPECT_EQ(settings::NConfigMethods::SaveConfig(), 0u);
    settings::NConfigMethods::CloseConfig();
    const bool ended = test::ServeUntil([&] { return run->Finished(); }, 300000);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << printed;
    std::vector<std::string> written;
    for (size_t at = printed.find("Scanned into "); at != std::string::npos; at = printed.find("Scanned into ", at + 1))
        written.push_back(printed.substr(at + 13, printed.find('\n', at) - at - 13));
    ASSERT_EQ(written.size(), 6u) << printed;
    for (const std::string& f : written)
        EXPECT_EQ(fs::path(f).extension(), ".jpg") << printed;
    auto argsFiles = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(runs))
            if (e.path().extension() == ".args")
                found.push_back(e.path());
        return found;
    };
    ASSERT_TRUE(test::ServeUntil([&] { return !argsFiles().empty(); }, 60000)) << printed;
    // Every start the hand-off made has been made by now; a second one has time to show.
    test::ServeUntil([] { return false; }, 3000);
    const std::vector<fs::path> started = argsFiles();
    ASSERT_EQ(started.size(), 1u) << printed;
    std::vector<std::string> given;
    std::istringstream lines(test::ReadFile(started[0]));
    for (std::string line; std::getline(lines, line);)
        given.push_back(line);
    std::sort(given.begin(), given.end());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(given, written);
}

// Another process holds the settings file's lock from the start: the start's settings wait
// for it, and once the store has waited long enough a notice says so. Nothing waits for the
// notice: the button's scan writes its PDF while it is up, unanswered, and the lock still
// held; once the lock is free the waiting settings reach the file.
class SettingsNoticeRunTest : public RunCommandFixture {};

TEST_F(SettingsNoticeRunTest, TheNoticeThatSettingsWaitForTheFileHoldsNoScan)
{
    const fs::path prefs = platform::PreferencesFile(platform::kApplicationId);
    fs::create_directories(prefs.parent_path());
    // The other process: it takes the lock, says so, and lets go when told (or when it ends).
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open((prefs.string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(go[0], &c, 1);
        ::_exit(0);
    }
    ASSERT_GT(holder, 0);
    struct LetGo {
        pid_t holder;
        int go;
        void operator()()
        {
            if (go < 0)
                return;
            (void)!::write(go, "x", 1);
            ::close(std::exchange(go, -1));
            ::waitpid(holder, nullptr, 0);
        }
        ~LetGo() { (*this)(); }
    } letGo{holder, go[1]};
    char ok = 'n';
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    for (int fd : {ready[0], ready[1], go[0]})
        ::close(fd);

    // A modal box would hold the loop: it is seen, and answered so that the test goes on.
    bool modal = false;
    QTimer modalWatch;
    QObject::connect(&modalWatch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            modal = true;
            box->defaultButton()->click();
        }
    });
    modalWatch.start(5);
    auto noticeUp = []() -> QMessageBox* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !box->isModal())
                return box;
        return nullptr;
    };
    const QString waiting = QStringLiteral("Another program is using the settings file. Your changes are waiting "
                                           "and will be saved when the file is free.");
    ASSERT_NO_FATAL_FAILURE(Create("zk-7342", 0));
    const std::string printed = RunToTheEnd([&] {
        EXPECT_TRUE(test::ServeUntil([&] { return modal || noticeUp(); }, 120000)) << "no notice";
        EXPECT_FALSE(modal) << "the notice was a modal box";
        if (QMessageBox* notice = noticeUp()) {
            EXPECT_EQ(notice->informativeText(), waiting);
            test::SaveWindowShot(notice, QStringLiteral("settings-wait-for-the-file"));
        }
    });
    NamedPdf(printed);
    QMessageBox* notice = noticeUp();
    ASSERT_NE(notice, nullptr) << "the notice was closed, not left to the user";
    EXPECT_FALSE(fs::exists(prefs));

    letGo();
    platform::PlistValue stored;
    EXPECT_TRUE(test::ServeUntil(
        [&] {
            return platform::ReadPlistFile(prefs, stored) == platform::PlistFileError::None && stored.dictionary() &&
                   stored.find("Plist New Version");
        },
        30000))
        << "the waiting settings never reached the file";
    notice->defaultButton()->click();
    EXPECT_FALSE(modal);
}

// The longest time the main loop went without serving a timer due every 5 ms, as a tray
// host or another caller on the bus would wait for its answer; less the time the main
// thread waited for a core meanwhile, which is a busy machine's and not the loop's.
class MainLoopProbe {
public:
    MainLoopProbe()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            longest = std::max(longest, m_last.elapsed());
            m_last = test::OwnTime();
        });
        m_timer.start();
    }
    std::chrono::milliseconds longest{};

private:
    QTimer m_timer;
    test::OwnTime m_last;
};

// A keyring that asks for a password nobody gives (a new keyring, a locked one): the Wi-Fi
// scanner is connected and scans, the main loop is never held by the keychain, and the end
// of the application does not wait for it.
TEST_F(SimulatedRunCommandTest, AKeyringThatNeverAnswersHoldsNeitherTheScanNorTheEnd)
{
    test::SilentSecretService silent;
    ASSERT_TRUE(silent.ok());
    ASSERT_NO_FATAL_FAILURE(Create("kT900-wifi", 1));
    MainLoopProbe probe;
    NamedPdf(RunToTheEnd());
    const auto held = probe.longest;
    std::printf("longest main-loop wait during the run: %lld ms\n", static_cast<long long>(held.count()));
    EXPECT_LT(held, std::chrono::milliseconds(kMainLoopBound));

    // The main thread's waits for a core are left out.
    test::RunQueueWaits waits;
    waits.addThisThread();
    const auto start = std::chrono::steady_clock::now();
    controller->applicationWillTerminate();
    controller->teardown();
    const auto wall = std::chrono::steady_clock::now() - start;
    const auto ending = waits.less(wall);
    std::printf("end of the application: %lld ms, %lld ms less the waits for a core\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()),
                static_cast<long long>(ending.count()));
    EXPECT_LT(ending, std::chrono::seconds(2));
}

// The overhead scanner's one-page book with the default paper type: Finish in the
// continue-scan window, then Finish in the crop-mode choice, and the page is combined into
// the save folder. The book is short, so the sanitizer build gets through its page quickly.
TEST_F(SimulatedRunCommandTest, TheBookScannerFinishesThroughTheCropModeChoice)
{
    ASSERT_NO_FATAL_FAILURE(CreateShortBook(1));
    const std::string printed = RunToTheEnd();
    EXPECT_NE(printed.find("finishing the scan in its continue-scan window"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Finishing the scan in the crop-mode choice"), std::string::npos) << printed;
    NamedPdf(printed);
    EXPECT_EQ(controller->road().scan().m_lastQVReturn, 0u) << printed;
}

// The civil date and time of t seconds since the epoch, local by offset seconds: no lock
// of the C library is taken, so a forked child of this threaded process may call it.
std::string StampOf(int64_t t, long offset)
{
    t += offset;
    const int64_t days = (t >= 0 ? t : t - 86399) / 86400, secs = t - days * 86400;
    const int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9, y = yoe + era * 400 + (m <= 2);
    char name[160];
    std::snprintf(name, sizeof name, "%lld-%.2lld-%.2lld %.2lld.%.2lld.%.2lld.pdf", (long long)y, (long long)m,
                  (long long)d, (long long)(secs / 3600), (long long)(secs / 60 % 60), (long long)(secs % 60));
    return name;
}

// In a save folder open to all, another user makes a file of theirs at the result name of
// each second as it comes, all through the scan: the run names only the PDF the scan wrote,
// and leaves theirs as they are.
TEST_F(SimulatedRunCommandTest, FilesAnotherUserPutsInTheSaveFolderAreNeverNamed)
{
    if (!test::CanChangeUser())
        GTEST_SKIP() << "needs a second user";
    ASSERT_NO_FATAL_FAILURE(Create("j2180", 1));
    const fs::path folder = home.path() / "Pictures";
    ASSERT_EQ(chmod(home.path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const std::string theirs = "%PDF-1.4 another user's\n..";
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    const long offset = local.tm_gmtoff;
    ASSERT_EQ(StampOf(now, offset).substr(0, 4), std::to_string(local.tm_year + 1900));
    pid_t planter = -1;
    const std::string printed = RunToTheEnd([&] {
        planter = fork();
        if (planter != 0)
            return;
        const uid_t uid = test::kNeighbourUid;
        if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
            _exit(1);
        for (;;) {
            const std::string name = (folder / StampOf(time(nullptr), offset)).string();
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0 && (write(fd, theirs.data(), theirs.size()) < 0 || close(fd) != 0))
                _exit(2);
            usleep(2000);
        }
    });
    ASSERT_GT(planter, 0);
    kill(planter, SIGKILL);
    waitpid(planter, nullptr, 0);

    const fs::path pdf = NamedPdf(printed);
    size_t named = 0;
    for (size_t at = printed.find("Scanned into "); at != std::string::npos; at = printed.find("Scanned into ", at + 1)) {
        const fs::path file = printed.substr(at + 13, printed.find('\n', at) - at - 13);
        struct stat st {};
        EXPECT_TRUE(lstat(file.c_str(), &st) == 0 && st.st_uid == geteuid()) << file;
        ++named;
    }
    EXPECT_EQ(named, 1u) << printed;
    size_t planted = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
        if (st.st_uid == test::kNeighbourUid) {
            EXPECT_EQ(test::ReadFile(entry.path()), theirs) << entry.path();
            ++planted;
        }
    }
    EXPECT_GT(planted, 0u);
}

// The J2180's slot takes one sheet at a time: the scanner calibrates while its slot is
// empty, and each sheet is inserted as the one before is drawn in; every sheet reaches the PDF.
TEST_F(SimulatedRunCommandTest, TheJ2180ReadsEachSheetInsertedAfterTheOneBefore)
{
    ASSERT_NO_FATAL_FAILURE(Create("j2180", 2));
    const fs::path pdf = NamedPdf(RunToTheEnd());
    EXPECT_EQ(platform::PdfPageCount(pdf), 2) << pdf;
    EXPECT_EQ(run->Run().SheetsLeft(), 0);
}

// The J2180 calibrates as it connects, with its paper path empty; the first sheet goes in
// with the button pressed at once when the scanner is offered, so a press that came before
// the calibration ended would find a sheet in the slot. Plug-ins in one run, each a scanner
// powered up afresh and pressed at once after it is ready: each writes its page. Twenty,
// about 5 s each on a machine that runs nothing else and up to 15 s on a busy one (the
// suite's time limit allows for that).
TEST_F(SimulatedRunCommandTest, TheJ2180PressedAtOnceAfterEachPlugInScansItsSheet)
{
    constexpr int kPlugIns = 20;
    ASSERT_NO_FATAL_FAILURE(Create("j2180", 1));
    std::set<fs::path> written;
    auto check = [&](const std::string& printed, int plugIn) {
        const std::string mark = "Scanned into ";
        const size_t at = printed.find(mark);
        ASSERT_NE(at, std::string::npos) << "plug-in " << plugIn << ":\n" << printed;
        const fs::path pdf = printed.substr(at + mark.size(), printed.find('\n', at) - at - mark.size());
        EXPECT_EQ(platform::PdfPageCount(pdf), 1) << "plug-in " << plugIn << ": " << pdf;
        EXPECT_TRUE(written.insert(pdf).second) << "plug-in " << plugIn << " named an earlier file: " << pdf;
    };
    ASSERT_NO_FATAL_FAILURE(check(RunToTheEnd(), 1));
    QVScanController& scan = controller->road().scan();
    for (int plugIn = 2; plugIn <= kPlugIns; ++plugIn) {
        run->Run().Unplug();
        ASSERT_TRUE(test::ServeUntil([&] { return !scan.isAnyDeviceConnecting(); }, 20000)) << plugIn;
        run->Run().LoadSheets({.count = 1});
        run->Run().Plug();
        testing::internal::CaptureStdout();
        run->PressAgain();
        const bool ended = test::ServeUntil([&] { return run->Finished(); }, 120000);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended) << "plug-in " << plugIn << ":\n" << printed;
        ASSERT_NO_FATAL_FAILURE(check(printed, plugIn));
    }
    EXPECT_EQ(written.size(), size_t(kPlugIns));
    EXPECT_EQ(run->Run().SheetsLeft(), 0);
}

// The J2180i's automatic size runs its multi-scan loop: each sheet is cut out of its image
// by the shadow its edges cast on the bright backing, one page per sheet at its size.
TEST_F(SimulatedRunCommandTest, TheJ2180iCutsEachSheetOutAtItsSize)
{
    ASSERT_NO_FATAL_FAILURE(Create("j2180i", 3));
    const std::string printed = RunToTheEnd();
    EXPECT_EQ(printed.find("crop message"), std::string::npos) << printed;
    const fs::path pdf = NamedPdf(printed);
    EXPECT_EQ(run->Run().SheetsLeft(), 0);
    // A4 is 595 x 842 points; the cut takes in the thin shadow around the sheet.
    const auto boxes = test::MediaBoxes(pdf);
    ASSERT_EQ(boxes.size(), 3u) << printed;
    for (const auto& box : boxes) {
        EXPECT_NEAR(box[2] - box[0], 595, 10);
        EXPECT_NEAR(box[3] - box[1], 842, 10);
    }
}

// Sheets that only the shadow of their top edge tells from the bright backing are not cut
// out whole: the finished scan waits in the crop message that says so, the run closes it, as
// its OK does, and names the PDF the pages went into, rather than waiting for ever.
TEST_F(SimulatedRunCommandTest, AScanHeldByTheCropMessageEndsOnceTheMessageCloses)
{
    ASSERT_NO_FATAL_FAILURE(Create("j2180i", 3));
    run->Run().EscapeScanner()->WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { j.sideShadows = false; });
    const std::string printed = RunToTheEnd();
    EXPECT_NE(printed.find("closing the crop message"), std::string::npos) << printed;
    NamedPdf(printed);
    EXPECT_EQ(run->Run().SheetsLeft(), 0);
    EXPECT_FALSE(controller->road().scan().m_bScanOrProcessing);
}

// A scan that fails as it starts (a J2180 without its factory calibration) ends the run
// with the error named, rather than leaving it waiting on the error window.
TEST_F(SimulatedRunCommandTest, AScanFailingAtItsStartEndsTheRunWithItsError)
{
    ASSERT_NO_FATAL_FAILURE(Create("j2180", 1));
    run->Run().EscapeScanner()->WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor& sensor) {
        j.SetFactory(2, sim::SimJ2180Part::Factory::kNever, sensor);
        j.SetFactory(3, sim::SimJ2180Part::Factory::kNever, sensor);
    });
    const std::string printed = RunToTheEnd();
    EXPECT_NE(printed.find("The scan stopped with error"), std::string::npos) << printed;
    EXPECT_NE(printed.find("0xD004000D"), std::string::npos) << printed;
    EXPECT_NE(printed.find("The scan wrote no file"), std::string::npos) << printed;
    // The error's heading as its window shows it: the code in place of the format's mark.
    EXPECT_EQ(printed.find("%@"), std::string::npos) << printed;
    EXPECT_NE(printed.find("error occurred (0xd004000d)"), std::string::npos) << printed;
}

// The overhead scanner pulled out after its button while its job asks the camera (the
// glossy-paper check, the IR LED off for it): the camera goes with the scanner, and what the
// job's camera side then fails is a consequence of the loss. The one error window says the
// scanner was lost, and stays so.
TEST_F(SimulatedRunCommandTest, TheBookScannerPulledOutAfterThePressTellsOfTheLostScanner)
{
    ASSERT_NO_FATAL_FAILURE(Create("hw400", 3));
    Launch();
    ASSERT_FALSE(HasFatalFailure());
    testing::internal::CaptureStdout();
    run->Start(controller->road());
    QVScanController& scan = controller->road().scan();
    sim::SimCameraWorld& camera = run->Run().Camera()->World();
    const bool checking =
        test::ServeUntil([&] { return scan.m_bScanOrProcessing.load() && !camera.Scene().irLed; }, 60000);
    run->Run().Unplug();
    const bool ended = test::ServeUntil([&] { return run->Finished(); }, 120000);
    // Whatever the job fails after the loss comes in meanwhile.
    test::ServeUntil([] { return false; }, 3000);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(checking) << printed;
    ASSERT_TRUE(ended) << printed;
    QVUIController& ui = controller->road().ui();
    auto* window = ui.isErrorWindowOpenning() ? dynamic_cast<ErrorWindowPort*>(ui.getWindowController(kWindowError))
                                              : nullptr;
    ASSERT_NE(window, nullptr) << printed;
    EXPECT_EQ(window->getErrorCode(), 54) << printed;
    ASSERT_TRUE(ui.lastJobError()) << printed;
    EXPECT_EQ(ui.lastJobError()->uiError, 54) << printed;
    EXPECT_EQ(printed.find("error 68"), std::string::npos) << printed;
}

// The overhead scanner in page-turn scanning with the glossy-paper check: page 1 by the
// button, the next two by a hand turning the page, each after a reflection test (the IR LED
// off for the test, then off again for the scan), all three in one PDF.
TEST_F(SimulatedRunCommandTest, TheBookScannerScansThreePagesByTurnsIntoOnePdf)
{
    ASSERT_NO_FATAL_FAILURE(CreateShortBook(3));
    const std::string printed = RunToTheEnd();
    EXPECT_NE(printed.find("Turning the book's page (2 left)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Turning the book's page (1 left)"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("started no scan"), std::string::npos) << printed;
    EXPECT_EQ(run->Run().SheetsLeft(), 0);
    const fs::path pdf = NamedPdf(printed);
    ASSERT_EQ(platform::PdfPageCount(pdf), 3) << printed;
    ExpectThreePagesInBookOrder(pdf);
    ExpectTheListedName("hw400", pdf);
    int irOff = 0;
    for (const std::string& text : static_cast<sim::SimW730Model&>(run->Run().Scanner()).Texts())
        irOff += text == "CHANGE IRLED    :0";
    EXPECT_EQ(irOff, 6);
}

// Book pages (paper type 2): the button, the countdown and the page in a PDF, with no
// crop-mode choice to answer.
TEST_F(SimulatedRunCommandTest, TheBookScannerScansBookPagesIntoAPdf)
{
    ASSERT_NO_FATAL_FAILURE(CreateShortBook(1));
    run->SetPaperType(2);
    std::optional<ResultSaveWatch> watch;
    const std::string printed = RunToTheEnd([&] { watch.emplace(controller->road().scan()); });
    EXPECT_EQ(controller->road().scan().m_ScanningSettingForQVCrop.iPaperType, 2);
    EXPECT_EQ(printed.find("crop-mode choice"), std::string::npos) << printed;
    const fs::path pdf = NamedPdf(printed);
    EXPECT_EQ(platform::PdfPageCount(pdf), 1) << printed;
    // The continue-scan window's Finish wrote the PDF off the main thread, and the files were
    // handed on after.
    EXPECT_TRUE(watch->seen) << printed;
    EXPECT_TRUE(watch->writtenMeanwhile) << watch->file;
    EXPECT_TRUE(watch->jobStillOpen);
    EXPECT_EQ(watch->file, pdf);
    EXPECT_EQ(controller->road().scan().m_lastQVReturn, 0u) << printed;
}

// A glossy book: the reflection test before the first page sees the glare under the IR LED
// and ends the job with its code; the run reports it, closes the glossy-paper warning, and
// the scan goes on without the check.
TEST_F(SimulatedRunCommandTest, GlareOnTheBookEndsTheJobWithTheReflectionCode)
{
    ASSERT_NO_FATAL_FAILURE(CreateShortBook(1));
    sim::SimCameraWorld& world = run->Run().Camera()->World();
    sim::SimCameraScene scene = world.Scene();
    scene.glare = true;
    world.SetScene(scene);
    const std::string printed = RunToTheEnd();
    EXPECT_NE(printed.find("The scan job ended with error 67 (code 0xD00400B0)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Closing the notice"), std::string::npos) << printed;
    NamedPdf(printed);
}

// Page-turn scanning of book pages whose correction the user confirms: after the third
// page the image confirmation opens on the jobs' crop-info files, and the user's confirmed
// pages are read back from those files into the PDF. The helper is played here: it takes
// the files as they are and answers that they were confirmed.
TEST_F(SimulatedRunCommandTest, TheConfirmedBookPagesAreReadBackInBookOrder)
{
    ASSERT_NO_FATAL_FAILURE(CreateShortBook(3));
    // The resources with the helper's program beside them (it is started by the test's hand).
    const fs::path res = home.path() / "res";
    fs::create_directories(res);
    for (const auto& entry : fs::directory_iterator(platform::ResourcesFolder()))
        fs::create_symlink(entry.path(), res / entry.path().filename());
    test::WriteFile(res / "QVImgConfirm.app/Contents/MacOS/QVImgConfirm", "#!/bin/sh\n");
    test::ScopedEnv env;
    env.Set("QV_RESOURCES_DIR", res.string());
    ASSERT_NO_FATAL_FAILURE(Launch());
    QVUIController& ui = controller->road().ui();
    std::vector<std::vector<std::string>> launches;
    bool confirmed = false;
    ui.m_imageConfirmOps.spawn = [&](const std::vector<std::string>& argv, pid_t* pid) {
        launches.push_back(argv);
        *pid = 4242;
        return 0;
    };
    ui.m_imageConfirmOps.running = [&](pid_t) { return !confirmed; };
    ui.m_imageConfirmOps.toFront = [](pid_t) {};
    QVScanController& scan = controller->road().scan();
    run->SetPaperType(2);
    testing::internal::CaptureStdout();
    run->Start(controller->road());
    const bool ended = test::ServeUntil(
        [&] {
            // The run's profile has no look before the correction: each job's settings get
            // it as a profile with it would give them.
            QV_SCANNING_SETTING& setting = scan.m_ScanningSettingForQVCrop;
            if (scan.m_bScanOrProcessing && setting.iBookPreCorrection != 1) {
                setting.iBookPreCorrection = 1;
                setting.iConfirmWindowStatus = 3;
            }
            if (!confirmed && ui.windowType() == 24 && ui.imageConfirmPid() > 0) {
                ui.setCropErrorCode(0);
                ui.setCropModifiedStatus(1);
                confirmed = true;
            }
            return run->Finished();
        },
        300000);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << printed;
    EXPECT_EQ(scan.m_ScanningSettingForQVCrop.iPaperType, 2);
    ASSERT_EQ(launches.size(), 1u) << printed;
    // The helper was given the three crop-info files in page order.
    std::string argv;
    for (const std::string& a : launches[0])
        argv += a + " ";
    const size_t first = argv.find("CropInfo_0.plist"), second = argv.find("CropInfo_1.plist"),
                 third = argv.find("CropInfo_2.plist");
    ASSERT_NE(third, std::string::npos) << argv;
    EXPECT_LT(first, second) << argv;
    EXPECT_LT(second, third) << argv;
    const fs::path pdf = NamedPdf(printed);
    ASSERT_EQ(platform::PdfPageCount(pdf), 3) << printed;
    EXPECT_TRUE(scan.m_cropProcess->m_bCropCombined);
    // The combined PDF is the job's result: nothing reports it unwritten.
    EXPECT_EQ(scan.m_lastQVReturn, 0u) << printed;
    ExpectThreePagesInBookOrder(pdf);
}

// "Two pages, left page first" (the profile's "Book Divide Type" 1, as the book-division
// sheet stores it) with the pages as corrected: the spread parts at its gutter, so its two
// pages come out the same width, half the book each.
TEST_F(SimulatedRunCommandTest, EachSpreadPartsAtItsGutterIntoTwoPagesOfOneWidth)
{
    ASSERT_NO_FATAL_FAILURE(CreateShortBook(1));
    run->SetPaperType(2);
    run->SetProfileKey(31, 1); // "Book Divide Type": two pages, left page first
    const std::string printed = RunToTheEnd();
    EXPECT_EQ(controller->road().scan().m_ScanningSettingForQVCrop.iBookDivideType, 1);
    const fs::path pdf = NamedPdf(printed);
    const auto boxes = test::MediaBoxes(pdf);
    ASSERT_EQ(boxes.size(), 2u) << printed;
    // The run's book is 5132 pixels wide at 300 dpi, its gutter in the middle: 616 pt a page.
    for (size_t i = 0; i < boxes.size(); i += 2) {
        const double left = boxes[i][2] - boxes[i][0], right = boxes[i + 1][2] - boxes[i + 1][0];
        EXPECT_NEAR(left, right, 4.0) << "spread " << i / 2 + 1;
        EXPECT_NEAR(left, 616.0, 8.0) << "spread " << i / 2 + 1;
    }
}

// Book pages with their pre-correction on (its default) and no image-confirmation program
// installed: the job ends in error 65, whose message names the missing program and counts
// the sheets on the table once each (the book's spreads, however many pages each gives);
// Stop asks the question the window's text announces, and No keeps the pages, as scanned,
// in the PDF. A one-page book, and three spreads split into two pages each.
struct UnconfirmedBook {
    int spreads;
    long divideType; // the profile's "Book Divide Type": 0 whole spreads, 1 two pages
    const char* count; // the window's count line
    int pdfPages;
};

void PrintTo(const UnconfirmedBook& book, std::ostream* os)
{
    *os << book.spreads << " spreads, divide type " << book.divideType;
}

class UnconfirmedBookTest : public RunCommandFixture, public testing::WithParamInterface<UnconfirmedBook> {};

TEST_P(UnconfirmedBookTest, WithoutTheConfirmationProgramStopAsksAndNoKeepsTheBookPages)
{
    const UnconfirmedBook& book = GetParam();
    ASSERT_NO_FATAL_FAILURE(CreateShortBook(book.spreads));
    run->SetPaperType(2);
    run->SetProfileKey(32, 1); // "Pre Correction", on as a new profile has it for book pages
    run->SetProfileKey(31, book.divideType);
    const std::string printed = RunToTheEnd();
    QVScanController& scan = controller->road().scan();
    EXPECT_EQ(scan.m_ScanningSettingForQVCrop.iBookPreCorrection, 1);
    ASSERT_NE(printed.find("The scan stopped with error 65"), std::string::npos) << printed;
    auto* window =
        dynamic_cast<ui::QVErrorMessageWndController*>(controller->road().ui().getWindowController(kWindowError));
    ASSERT_TRUE(window && window->isWindowOpenning() && window->form()) << printed;
    ui::QVErrorMessageWindowForm* form = window->form();
    EXPECT_NE(form->m_txtMainMessage->text().indexOf("QVImgConfirm"), -1) << form->m_txtMainMessage->text().toStdString();
    EXPECT_NE(form->m_txtMainMessage->text().indexOf("not installed"), -1);
    EXPECT_EQ((form->m_txtSheetCount->text() + " " + form->m_txtSheetCountUnit->text() + " " +
               form->m_txtLeftParenthesis->text() + form->m_txtSheetNumMsg->text())
                  .toStdString(),
              book.count);
    const QString announced = form->m_txtFinishOrQuitMsg->text();
    EXPECT_NE(announced.indexOf("whether to delete the pages scanned so far"), -1) << announced.toStdString();
    const QString shot = QString("ErrorWindow-65-program-missing-%1-spreads").arg(book.spreads);
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(form, shot)));

    form->m_btnFinishOrQuit->click();
    app::QVSheetWndController* sheet = window->sheet();
    ASSERT_TRUE(sheet && sheet->isWindowOpenning()) << "Stop threw the pages away without asking";
    EXPECT_EQ(sheet->textAbove()->text(), "Delete the pages scanned so far?");
    EXPECT_EQ(sheet->button(0)->text(), "Yes");
    EXPECT_EQ(sheet->button(2)->text(), "No");
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(sheet->window(), "ErrorWindow-65-question")));
    sheet->button(2)->click(); // No: keep them

    const fs::path folder = home.path() / "Pictures";
    fs::path pdf;
    const bool kept = test::ServeUntil(
        [&] {
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().extension() == ".pdf")
                    pdf = e.path();
            return !pdf.empty() && !scan.m_bScanOrProcessing && !scan.isSavingResult();
        },
        120000);
    ASSERT_TRUE(kept) << "no PDF in " << folder;
    EXPECT_EQ(platform::PdfPageCount(pdf), book.pdfPages) << pdf;
    EXPECT_FALSE(window->isWindowOpenning());
}

INSTANTIATE_TEST_SUITE_P(, UnconfirmedBookTest,
                         ::testing::Values(UnconfirmedBook{1, 0, "1 sheet (1 page)", 1},
                                           UnconfirmedBook{3, 1, "3 sheets (6 pages)", 6}),
                         [](const auto& info) { return std::to_string(info.param.spreads) + "Spreads"; });

// Glare on a later page only: page 1 is scanned by the button, the turn to page 2 runs the
// reflection test, which sees the glare and ends the job with its code; after the notice
// the scan goes on without the check and the page already scanned is kept with the rest.
TEST_F(SimulatedRunCommandTest, GlareOnTheSecondPageEndsItsJobAndKeepsTheFirstPage)
{
    ASSERT_NO_FATAL_FAILURE(CreateShortBook(3));
    sim::SimCameraWorld& world = run->Run().Camera()->World();
    sim::SimCameraScene scene = world.Scene();
    scene.glarePages = {1};
    world.SetScene(scene);
    const std::string printed = RunToTheEnd();
    const size_t turn = printed.find("Turning the book's page (2 left)");
    const size_t glare = printed.find("The scan job ended with error 67 (code 0xD00400B0)");
    ASSERT_NE(turn, std::string::npos) << printed;
    ASSERT_NE(glare, std::string::npos) << printed;
    EXPECT_LT(turn, glare) << printed;
    EXPECT_NE(printed.find("Closing the notice", glare), std::string::npos) << printed;
    EXPECT_EQ(platform::PdfPageCount(NamedPdf(printed)), 3) << printed;
}

// Searchable PDF on the models with paths of their own at the finish: the portable kT300
// (document unite, its default) and J2180i, each with the quick menu on (the default, with
// no quick menu installed) and off, and the overhead scanner's one-page book. The button press
// ends in one searchable PDF handed on with its text layer, the coordinator idle, and no
// message box on the way.
struct SearchableCase {
    const char* model;
    uint8_t deviceType;
    bool quickMenu;
};

void PrintTo(const SearchableCase& c, std::ostream* os)
{
    *os << c.model << (c.quickMenu ? " with the quick menu" : "");
}

class SearchableRunCommandTest : public RunCommandFixture, public testing::WithParamInterface<SearchableCase> {
protected:
    // What the settings window's Apply stores for searchable PDF, before the scanner is in.
    // With the quick menu on the scan reads its selected preset: a change moves the selection
    // to the custom settings, a copy of the fixed preset.
    void ChooseSearchablePdf(uint8_t deviceType, bool quickMenu)
    {
        using settings::NConfigMethods;
        QVUIController& ui = controller->road().ui();
        ASSERT_EQ(NConfigMethods::OpenConfig(deviceType, false), 0u);
        long preset = 0;
        NConfigMethods::GetConfig(settings::kQuickmenuModeIndex, &preset);
        if (quickMenu) {
            if (preset != 1)
                settings::SetQMPredefToQMCustom(static_cast<unsigned long>(preset));
            ui.setQuickMenu(true, 1);
            NConfigMethods::SetConfig(settings::kQuickmenuMode, 1L);
            NConfigMethods::SetConfig(settings::kQuickmenuModeIndex, 1L);
        } else {
            ui.setQuickMenu(false, int(preset));
            NConfigMethods::SetConfig(settings::kQuickmenuMode, 0L);
        }
        NConfigMethods::SetConfig(23, 1L); // "PDFSearchable"
        NConfigMethods::SetConfig(settings::kPDFLagOcr, 10L); // English
        NConfigMethods::SetConfig(24, 0L); // every page recognised, not only each file's first
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
    }
    // Every message box that opens is noted and closed, as a user reading it would.
    void WatchMessageBoxes()
    {
        boxWatch.setInterval(100);
        QObject::connect(&boxWatch, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                boxes.push_back((box->text() + ": " + box->informativeText()).toStdString());
                if (QAbstractButton* b = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton())
                                                                : box->buttons().value(0))
                    b->click();
                else
                    box->accept();
            }
        });
        boxWatch.start();
    }
    // The OCR helper's link takes a well-known name: each case has a bus of its own.
    test::PrivateBus bus;
    QTimer boxWatch;
    std::vector<std::string> boxes;
};

TEST_P(SearchableRunCommandTest, TheButtonPressHandsOnOneSearchablePdf)
{
    const SearchableCase& c = GetParam();
    const bool book = std::string(c.model) == "hw400";
    if (book)
        ASSERT_NO_FATAL_FAILURE(CreateShortBook(1));
    else {
        // The second sheet carries words for the text layer.
        ASSERT_NO_FATAL_FAILURE(Create(c.model, 1));
        run->Run().LoadSheets({.count = 1, .printedLines = {"Harvest moon", "Orange river"}});
    }
    ASSERT_NO_FATAL_FAILURE(Launch());
    WatchMessageBoxes();
    QVScanController& scan = controller->road().scan();
    testing::internal::CaptureStdout();
    run->Start(controller->road());
    // The profile is the attached model's: it is chosen once the scanner is in, while the
    // button poll has yet to read the press.
    ASSERT_TRUE(test::ServeUntil([&] { return scan.isAnyDeviceConnecting(); }, 60000))
        << testing::internal::GetCapturedStdout();
    ASSERT_EQ(scan.hardWareType(), c.deviceType);
    ASSERT_NO_FATAL_FAILURE(ChooseSearchablePdf(c.deviceType, c.quickMenu));
    const bool ended = test::ServeUntil([&] { return run->Finished(); }, 300000);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << printed;
    // The OCR side's end comes after the run has seen the scan end: the job is over when the
    // coordinator is idle again.
    EXPECT_TRUE(test::ServeUntil([&] { return !scan.m_bScanOrProcessing && controller->road().ui().monitorStatus() == 0; },
                                 120000))
        << "monitor status " << controller->road().ui().monitorStatus() << "\n" << printed;
    boxWatch.stop();
    EXPECT_EQ(scan.m_ScanningSettingForQVCrop.iIsDoSearchablePDF, 1);
    EXPECT_TRUE(boxes.empty()) << boxes.front() << "\n" << printed;
    EXPECT_FALSE(scan.m_bAllWhitePageErr);

    const auto pdfs = test::PdfsIn(home.path() / "Pictures");
    ASSERT_EQ(pdfs.size(), 1u) << printed;
    const int pages = book ? 1 : 2;
    EXPECT_EQ(platform::PdfPageCount(pdfs[0]), pages);
    std::string report;
    EXPECT_TRUE(test::QpdfCheckClean(pdfs[0], &report)) << report;
    // The text layer: the printed words come out of it. The book's pages carry word-like
    // marks only, which give no text to look for.
    if (!book) {
        std::string fonts, text;
        EXPECT_EQ(test::RunTool("pdffonts " + test::ShellQuote(pdfs[0]), &fonts), 0);
        EXPECT_NE(fonts.find("GlyphLessFont"), std::string::npos) << fonts;
        test::RunTool("pdftotext " + test::ShellQuote(pdfs[0]) + " -", &text);
        EXPECT_NE(text.find("moon"), std::string::npos) << text;
    }
    // Handed on: the pages were recorded for the receiving application and nothing of the job
    // is kept.
    EXPECT_EQ(scan.extAppManagerSettings().iPDFPages, pages);
    EXPECT_TRUE(scan.m_ArrayFilesURL.empty());
    EXPECT_TRUE(scan.m_aFileURL.empty());
    EXPECT_EQ(scan.m_u32PageCnt, 0u);
}

INSTANTIATE_TEST_SUITE_P(Families, SearchableRunCommandTest,
                         testing::Values(SearchableCase{"kT300", 32, true}, SearchableCase{"kT300", 32, false},
                                         SearchableCase{"j2180i", 31, true}, SearchableCase{"j2180i", 31, false},
                                         SearchableCase{"hw400", 40, false}),
                         [](const testing::TestParamInfo<SearchableCase>& info) {
                             return std::string(info.param.model) + (info.param.quickMenu ? "_QuickMenu" : "");
                         });

// The sheet-fed models. The overhead scanner's page (5832 x 4429 through its host pipeline)
// takes longer than this test's bound in the sanitizer build; its run has tests of its own.
std::vector<std::string> SheetFedModels()
{
    std::vector<std::string> models = sim::SimulatedRun::Models();
    std::erase(models, "hw400");
    return models;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, SimulatedRunCommandTest, testing::ValuesIn(SheetFedModels()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
