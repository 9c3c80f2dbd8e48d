// A save folder that stops taking files while a job runs, on the application's own wiring
// (offscreen): the simulated scanner jams on its second sheet, the folder goes away, turns
// read-only or fills up while the error window is open, and the user stops and keeps the
// pages. The pages scanned so far must come out as a PDF in a folder the user can reach,
// and the message must say where and why.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoxWatch.h"
#include "SaveFolderRoad.h"
#include "SearchablePdfChoice.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/tray/QVMenuController.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/WindowFactory.h"
#include "core/files/TempFolders.h"
#include "drivers/escape/EscapeJpegSupport.h"
#include "core/log/TraceRing.h"
#include "platform/events/PrivateBus.h"
#include "platform/folders/Folders.h"
#include "scan/controller/QVScanController.h"
#include "scan/output/IntakeSupport.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/QuickMenuSettings.h"
#include "sim/demo/SimulatedRun.h"
#include "support/PdfTools.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/WindowRegistration.h"
#include "ui/scan/QVErrorMessageWindowForm.h"
#include "ui/scan/QVErrorMessageWndController.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;
using qv::test::BoxWatch;
using qv::ui::QVErrorMessageWndController;

struct Unmount {
    fs::path at;
    bool mounted = false;
    ~Unmount()
    {
        if (mounted)
            umount2(at.c_str(), MNT_DETACH);
    }
};

class SaveFolderLossRoadTest : public test::SaveFolderRoadTest {
protected:
    static bool TurnUntil(const std::function<bool()>& done, int ms) { return test::TurnUntil(done, ms); }

    // A zk-7342 with three duplex sheets in its hopper, plugged in and seen by the coordinator.
    bool PlugInThreeSheets() { return PlugIn(3); }
    bool PlugIn(int sheets, const char* model = "zk-7342")
    {
        std::string why;
        run = sim::SimulatedRun::Create(model, &why, {.count = sheets});
        if (!run) {
            ADD_FAILURE() << why;
            return false;
        }
        run->Install();
        StartTheApplication();
        if (road->construct() != 0) {
            ADD_FAILURE() << "no coordinator";
            return false;
        }
        run->Plug();
        if (!TurnUntil([&] { return road->scan().isAnyDeviceConnecting(); }, 20000)) {
            ADD_FAILURE() << "no scanner";
            return false;
        }
        return true;
    }

    // The coordinator with the tray menu, as main() sets them up (not yet constructed).
    // The profile without the quick menu (whose presets do not split), its output split every
    // two pages (each duplex sheet a file), as the settings window stores it.
    void SplitEveryTwoPages(const fs::path& into = {})
    {
        using settings::NConfigMethods;
        ASSERT_EQ(NConfigMethods::OpenConfig(road->scan().m_ucHardWareType, false), 0u);
        road->ui().setQuickMenu(false, road->ui().quickMenuPreset());
        NConfigMethods::SetConfig(settings::kQuickmenuMode, 0L);
        if (!into.empty())
            NConfigMethods::SetConfig(settings::kSaveFolder, into.string());
        NConfigMethods::SetConfig(19, 1L); // split by pages
        NConfigMethods::SetConfig(20, 2L); // two to a file
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
    }
    // What the settings window's Apply stores when the user turns searchable PDF on: the
    // quick menu's selected preset, copied to the custom settings, with searchable PDF; or,
    // saving into a folder of the user's own, the profile without the quick menu.
    void ChooseSearchablePdf(const fs::path& into = {})
    {
        using settings::NConfigMethods;
        ASSERT_EQ(NConfigMethods::OpenConfig(road->scan().m_ucHardWareType, false), 0u);
        if (!into.empty()) {
            road->ui().setQuickMenu(false, road->ui().quickMenuPreset());
            NConfigMethods::SetConfig(settings::kQuickmenuMode, 0L);
            NConfigMethods::SetConfig(settings::kSaveFolder, into.string());
            NConfigMethods::SetConfig(23, 1L); // "PDFSearchable"
            ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
            NConfigMethods::CloseConfig();
            return;
        }
        test::ChooseSearchablePdfInTheQuickMenu(road->ui());
    }
    // The press scans the first of three duplex sheets (two pages) and jams on the second:
    // the error window holds the job with its pages in the open PDF.
    QVErrorMessageWndController* JamAfterTheFirstSheet()
    {
        if (!PlugInThreeSheets())
            return nullptr;
        run->Scanner().ScriptReadFault(1, sim::SimReadFault::kPaperJam, 4096);
        run->PressButton();
        if (!TurnUntil([&] { return ErrorWindow() != nullptr; }, 120000)) {
            ADD_FAILURE() << "no error window";
            return nullptr;
        }
        EXPECT_EQ(road->scan().m_u32PageCnt, 2u);
        return ErrorWindow();
    }
    // Stop, then No: keep the pages scanned so far. Waits for the job to end.
    void StopAndKeep(QVErrorMessageWndController& error)
    {
        error.form()->m_btnFinishOrQuit->click();
        ASSERT_TRUE(error.sheet() && error.sheet()->isWindowOpenning());
        ASSERT_EQ(error.sheet()->textAbove()->text(), "Delete the pages scanned so far?");
        error.sheet()->button(2)->click(); // No
        ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); },
                              120000))
            << "monitor status " << road->ui().monitorStatus();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The one message of the job names the folder, the reason and the file that holds the
    // pages now; that file is a whole PDF of the two pages.
    void ExpectKeptIn(const fs::path& folder, const std::string& reason, const BoxWatch& boxes)
    {
        const auto pdfs = test::PdfsIn(folder);
        ASSERT_EQ(pdfs.size(), 1u) << folder;
        std::string report;
        EXPECT_TRUE(test::QpdfCheckClean(pdfs[0], &report)) << report;
        EXPECT_EQ(test::PdfInfo(pdfs[0])["Pages"], "2");
        ASSERT_EQ(boxes.texts.size(), 1u) << (boxes.texts.empty() ? "no message" : boxes.texts.back());
        const std::string& text = boxes.texts.front();
        EXPECT_NE(text.find(saveFolder.string()), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
        EXPECT_NE(text.find(pdfs[0].string()), std::string::npos) << text;
        EXPECT_EQ(text.find("could not be saved. Check"), std::string::npos) << text;
    }
    // The error window's count line, as it reads: "2 sheets (4 pages)".
    static std::string CountLine(QVErrorMessageWndController& error)
    {
        const qv::ui::QVErrorMessageWindowForm* f = error.form();
        return (f->m_txtSheetCount->text() + " " + f->m_txtSheetCountUnit->text() + " " +
                f->m_txtLeftParenthesis->text() + f->m_txtSheetNumMsg->text())
            .toStdString();
    }
    // The save folder holds count whole two-page PDFs (a split's files), and the next start of
    // the application leaves them.
    void ExpectTwoPageFilesThatAStartLeaves(size_t count)
    {
        auto pdfs = test::PdfsIn(saveFolder);
        std::sort(pdfs.begin(), pdfs.end());
        ASSERT_EQ(pdfs.size(), count) << saveFolder;
        for (const fs::path& pdf : pdfs) {
            std::string report;
            EXPECT_TRUE(test::QpdfCheckClean(pdf, &report)) << report;
            EXPECT_EQ(test::PdfInfo(pdf)["Pages"], "2") << pdf;
        }
        road.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        StartTheApplication();
        ASSERT_EQ(road->construct(), 0u);
        auto after = test::PdfsIn(saveFolder);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, pdfs);
    }

};

// The folder is removed while the window is open. Stop and keep: the two pages come out
// in the default save folder, made again.
TEST_F(SaveFolderLossRoadTest, ARemovedSaveFolderKeepsThePagesInTheDefaultSaveFolder)
{
    QVErrorMessageWndController* error = JamAfterTheFirstSheet();
    ASSERT_NE(error, nullptr);
    fs::remove_all(saveFolder);
    BoxWatch boxes;
    StopAndKeep(*error);
    ExpectKeptIn(saveFolder, "the folder no longer exists", boxes);
}

// A read-only save folder (a read-only mount: the tests run as root) sends the pages to
// the kept scans in the temporary folder.
TEST_F(SaveFolderLossRoadTest, AReadOnlySaveFolderKeepsThePagesInTheTemporaryFolder)
{
    QVErrorMessageWndController* error = JamAfterTheFirstSheet();
    ASSERT_NE(error, nullptr);
    Unmount ro{saveFolder};
    if (mount(saveFolder.c_str(), saveFolder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot mount here";
    ro.mounted = true;
    if (mount(nullptr, saveFolder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot make a mount read-only here";
    BoxWatch boxes;
    StopAndKeep(*error);
    EXPECT_TRUE(test::PdfsIn(saveFolder).empty());
    ExpectKeptIn(KeptScans(), "the folder cannot be written to", boxes);
}

// A save folder on a disk that fills up while the window is open: the pages go to the
// kept scans in the temporary folder (on another disk).
TEST_F(SaveFolderLossRoadTest, AFullSaveFolderKeepsThePagesInTheTemporaryFolder)
{
    Unmount small{saveFolder};
    if (mount("tmpfs", saveFolder.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    small.mounted = true;
    QVErrorMessageWndController* error = JamAfterTheFirstSheet();
    ASSERT_NE(error, nullptr);
    {
        // Fills the disk up to its last byte.
        const int fd = open((saveFolder / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(64 * 1024, 'x');
        for (size_t size = block.size(); size > 0; size /= 2)
            while (write(fd, block.data(), size) == ssize_t(size)) {
            }
        close(fd);
    }
    BoxWatch boxes;
    StopAndKeep(*error);
    EXPECT_TRUE(test::PdfsIn(saveFolder).empty());
    ExpectKeptIn(KeptScans(), "there is not enough free space on its disk", boxes);
}

// The save folder turns read-only while a job runs: with the output split every two pages
// (each duplex sheet a file), it turns as the second sheet is fed, so the first file closes
// into it at the next file's first page, and the next file, which cannot start there, takes
// the second sheet's pages beside it; without a split, while the error window of a jam
// on the second sheet is open, and Stop and keep closes the file. A job that fails after
// is stopped with its pages kept. With the kept scans blocked too, no place takes the file.
struct FolderLoss {
    const char* name;
    bool split;
    bool keptScansBlocked; // no place takes the result: its pages stay as one-page files
};

class SaveFolderLossCases : public SaveFolderLossRoadTest, public ::testing::WithParamInterface<FolderLoss> {
protected:
    // Three duplex sheets, the output split every two pages; then runs once the first
    // file has started, a sheet or more before the next file's first page comes in (should
    // a later file be the one that closes into the folder, it holds two pages all the same).
    void PressWithTheOutputSplit(const std::function<void()>& then)
    {
        ASSERT_TRUE(PlugInThreeSheets());
        ASSERT_NO_FATAL_FAILURE(SplitEveryTwoPages());
        run->PressButton();
        ASSERT_TRUE(TurnUntil(
            [&] {
                std::lock_guard<std::mutex> names(*g_OCRResultLock);
                return !road->scan().m_ArrayFilesURL.empty();
            },
            60000))
            << "no file started";
        then();
    }
};

TEST_P(SaveFolderLossCases, TheFilesPagesAreKeptWhereTheMessageSays)
{
    const FolderLoss& c = GetParam();
    Unmount ro{saveFolder};
    if (mount(saveFolder.c_str(), saveFolder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot mount here";
    ro.mounted = true;
    std::atomic<bool> turned{false};
    auto turnReadOnly = [&] {
        turned = mount(nullptr, saveFolder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    };
    if (c.keptScansBlocked) {
        fs::create_directories(KeptScans().parent_path());
        std::ofstream(KeptScans()) << "a file where the kept scans would go";
    }
    BoxWatch boxes;
    if (c.split) {
        ASSERT_NO_FATAL_FAILURE(PressWithTheOutputSplit(turnReadOnly));
        ASSERT_TRUE(TurnUntil([&] { return ErrorWindow() || (!Running() && road->ui().monitorStatus() == 0); },
                              180000))
            << "monitor status " << road->ui().monitorStatus();
        // The next file cannot start in the folder: the job stops there, its error window
        // ended by Stop (keeping the pages when it asks).
        if (QVErrorMessageWndController* error = ErrorWindow()) {
            error->form()->m_btnFinishOrQuit->click();
            if (error->sheet() && error->sheet()->isWindowOpenning())
                error->sheet()->button(2)->click(); // No
            ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); },
                                  120000));
        }
    } else {
        QVErrorMessageWndController* error = JamAfterTheFirstSheet();
        ASSERT_NE(error, nullptr);
        turnReadOnly();
        StopAndKeep(*error);
    }
    if (HasFatalFailure())
        return;
    if (!turned)
        GTEST_SKIP() << "cannot make a mount read-only here";

    // One message: the save folder, the reason and where the pages are now.
    ASSERT_EQ(boxes.texts.size(), 1u) << (boxes.texts.empty() ? "no message" : boxes.texts.back());
    const std::string& text = boxes.texts.front();
    EXPECT_NE(text.find("could not be saved in \"" + saveFolder.string() + "\": the folder cannot be written to"),
              std::string::npos)
        << text;
    EXPECT_TRUE(test::PdfsIn(saveFolder).empty());
    if (!c.keptScansBlocked) {
        // The first file whole, in the kept scans, as the message says; with the output
        // split, each further sheet the scanner took (the second, and a third it had already
        // started) in a file of its own beside it.
        const auto pdfs = test::PdfsIn(KeptScans());
        ASSERT_EQ(pdfs.size(), c.split ? size_t(3 - run->SheetsLeft()) : 1u);
        EXPECT_TRUE(std::any_of(pdfs.begin(), pdfs.end(), [&](const fs::path& pdf) {
            return text.find("saved as \"" + pdf.string() + "\" instead") != std::string::npos;
        })) << text;
        for (const fs::path& pdf : pdfs) {
            std::string report;
            EXPECT_TRUE(test::QpdfCheckClean(pdf, &report)) << report;
            EXPECT_EQ(test::PdfInfo(pdf)["Pages"], "2") << pdf;
        }
        return;
    }
    // The first file's two pages, as one-page files in a folder the message names; the
    // next job's clean-up leaves them.
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(platform::TempFolder()))
        if (e.path().filename().string().starts_with("Kept pages of "))
            folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_NE(text.find("kept as one-page files in \"" + folders[0].string() + "\""), std::string::npos) << text;
    umount2(saveFolder.c_str(), MNT_DETACH);
    ro.mounted = false;
    run->Scanner().SetFeedHook({});
    run->LoadSheets({.count = 1});
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return Running(); }, 20000));
    ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0; }, 180000));
    EXPECT_FALSE(test::PdfsIn(saveFolder).empty());
    auto pages = test::PdfsIn(folders[0]);
    std::sort(pages.begin(), pages.end());
    ASSERT_EQ(pages.size(), 2u) << folders[0];
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].filename(), i == 0 ? "Page 001.pdf" : "Page 002.pdf");
        EXPECT_EQ(test::PdfInfo(pages[i])["Pages"], "1") << pages[i];
    }
}

// The save folder is removed while the scanner reads its second sheet (a slow scanner: a
// sheet's pages go out as the next sheet is fed, the second sheet's once the folder is gone).
// The first sheet's two pages are in the open PDF; the second sheet's two, scanned as the
// folder went, go in all the same, and the job stops with error 22, whose window says the
// folder is gone and where the pages will be saved, and counts every sheet the scanner took
// (a third read meanwhile too). Each way the user ends the job keeps all their pages there,
// and the next start of the application leaves them. With searchable PDF
// the pages wait in a working PDF in the temporary folder while their text is recognised:
// the searchable file cannot go to the missing folder, and the user, asked whether to keep
// the scanned files there, keeps them (OK) where the error window said. A save folder of the
// user's own that went is not the place the pages are kept in: the default save folder is.
class RemovedMidScanEndings;
struct Ending {
    const char* name;
    // Ends the job from the open error window; true when the application was shut down.
    std::function<bool(RemovedMidScanEndings&, QVErrorMessageWndController&)> end;
    bool searchable = false;
    bool ownFolder = false; // the save folder is one of the user's own, not the default
};

class RemovedMidScanEndings : public SaveFolderLossRoadTest, public ::testing::WithParamInterface<Ending> {
public:
    CoordinatorWiring& Road() { return *road; }
    sim::SimulatedRun& Run() { return *run; }
    // Stop, and No where the window asks whether to delete the pages.
    void StopKeeping(QVErrorMessageWndController& error)
    {
        error.form()->m_btnFinishOrQuit->click();
        if (error.sheet() && error.sheet()->isWindowOpenning())
            error.sheet()->button(2)->click(); // No
    }
    bool Ended() { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); }

protected:
    QVErrorMessageWndController* RemoveTheFolderAsTheSecondSheetFeeds(bool searchable)
    {
        if (searchable)
            ownBus.emplace();
        if (!PlugInThreeSheets())
            return nullptr;
        if (searchable) {
            fs::create_directories(lost);
            ChooseSearchablePdf(lost == saveFolder ? fs::path() : lost);
            if (HasFatalFailure())
                return nullptr;
        }
        auto removed = std::make_shared<std::atomic<bool>>(false);
        run->Scanner().SetFeedHook([removed](int sheet) {
            for (int i = 0; sheet == 2 && !*removed && i < 4000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        run->PressButton();
        // The first sheet has gone through the page processing: both its pages are in.
        if (!TurnUntil([&] { return road->scan().m_arrSheetImage.ScannedPaperCount() >= 1; }, 60000)) {
            ADD_FAILURE() << "the first sheet's pages did not come in";
            return nullptr;
        }
        fs::remove_all(lost);
        *removed = true;
        if (!TurnUntil([&] { return ErrorWindow() != nullptr; }, 120000)) {
            ADD_FAILURE() << "no error window; monitor status " << road->ui().monitorStatus();
            return nullptr;
        }
        QApplication::processEvents();
        return ErrorWindow();
    }
    fs::path lost; // the save folder removed
};

TEST_P(RemovedMidScanEndings, EveryPageScannedIsKeptAndTheNextStartLeavesThem)
{
    const Ending& ending = GetParam();
    lost = ending.ownFolder ? home.path() / "Scans" : saveFolder;
    QVErrorMessageWndController* error = RemoveTheFolderAsTheSecondSheetFeeds(ending.searchable);
    ASSERT_NE(error, nullptr);
    // The window says why the pages could not be saved and where they will be.
    qv::ui::QVErrorMessageWindowForm* f = error->form();
    EXPECT_EQ(error->getErrorCode(), 22);
    const std::string message = f->m_txtMainMessage->text().toStdString();
    EXPECT_NE(message.find("\"" + lost.string() + "\": the folder no longer exists"), std::string::npos)
        << message;
    EXPECT_NE(message.find("will be saved in \"" + saveFolder.string() + "\""), std::string::npos) << message;
    EXPECT_TRUE(test::ImageHasContent(
        test::SaveWindowShot(f, QString("SaveFolderLossRoad_RemovedMidScan_") + ending.name)));
    // Every sheet the scanner took is counted with both its pages: the second, whose back met
    // the missing folder, and a third read meanwhile.
    const int sheets = 3 - run->SheetsLeft();
    ASSERT_GE(sheets, 2);
    const std::string pages = std::to_string(2 * sheets);
    EXPECT_EQ(road->scan().m_u32PageCnt, uint32_t(2 * sheets));
    EXPECT_EQ(CountLine(*error), std::to_string(sheets) + " sheets (" + pages + " pages)");

    BoxWatch boxes;
    const bool shutDown = ending.end(*this, *error);
    if (!shutDown) {
        ASSERT_TRUE(TurnUntil([&] { return Ended(); }, 120000)) << "monitor status " << road->ui().monitorStatus();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        // One message: the folder, why, and the file that holds the pages now; with searchable
        // PDF, whether to keep the scanned files where the error window said.
        ASSERT_EQ(boxes.texts.size(), 1u) << (boxes.texts.empty() ? "no message" : boxes.texts.back());
        EXPECT_NE(boxes.texts.front().find(ending.searchable ? "keep the scanned files in \"" + saveFolder.string() + "\""
                                                             : std::string("the folder no longer exists")),
                  std::string::npos)
            << boxes.texts.front();
        if (ending.ownFolder) {
            EXPECT_EQ(boxes.texts.front().find("\"" + lost.string() + "\""), std::string::npos) << boxes.texts.front();
        }
    }
    const auto pdfs = test::PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u) << saveFolder;
    std::string report;
    EXPECT_TRUE(test::QpdfCheckClean(pdfs[0], &report)) << report;
    EXPECT_EQ(test::PdfInfo(pdfs[0])["Pages"], pages);

    // The next start of the application cleans up after the last one and leaves the pages.
    road.reset();
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
    StartTheApplication();
    ASSERT_EQ(road->construct(), 0u);
    ASSERT_EQ(test::PdfsIn(saveFolder), pdfs);
    EXPECT_EQ(test::PdfInfo(pdfs[0])["Pages"], pages);
}

// A scanner that goes on reading while the pages before are processed: the save folder is
// removed as soon as the first sheet's pages are in, nothing holding the scanner back, so the
// sheets read while a page meets the missing folder wait behind it. Every sheet the scanner
// took is in the PDF kept in the default save folder, made again, and counted in the error
// window; Stop keeps them, and the next start of the application leaves them.
struct ReadAhead {
    const char* model;
    int facesPerSheet;
};

class ReadAheadFolderLoss : public SaveFolderLossRoadTest, public ::testing::WithParamInterface<ReadAhead> {};

TEST_P(ReadAheadFolderLoss, EverySheetTheScannerReadIsKeptAndCounted)
{
    const ReadAhead& c = GetParam();
    ASSERT_TRUE(test::LoadImagingPlugIn()); // as start-up loads it: the escape-code models need it
    constexpr int kSheets = 4;
    ASSERT_TRUE(PlugIn(kSheets, c.model));
    std::atomic<bool> quit{false};
    std::thread remover([&] {
        while (!quit && road->scan().m_arrSheetImage.ScannedPaperCount() < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!quit)
            fs::remove_all(saveFolder);
    });
    run->PressButton();
    const bool stopped = TurnUntil([&] { return ErrorWindow() != nullptr; }, 180000);
    quit = true;
    remover.join();
    ASSERT_TRUE(stopped) << "no error window; monitor status " << road->ui().monitorStatus();
    QApplication::processEvents();
    QVErrorMessageWndController& error = *ErrorWindow();
    EXPECT_EQ(error.getErrorCode(), 22);
    const int sheets = kSheets - run->SheetsLeft();
    ASSERT_GE(sheets, 2);
    const int pages = sheets * c.facesPerSheet;
    EXPECT_EQ(CountLine(error), std::to_string(sheets) + " sheets (" + std::to_string(pages) + " pages)");

    BoxWatch boxes;
    error.form()->m_btnFinishOrQuit->click();
    if (error.sheet() && error.sheet()->isWindowOpenning())
        error.sheet()->button(2)->click(); // No: keep the pages
    ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); }, 120000))
        << "monitor status " << road->ui().monitorStatus();
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(boxes.texts.size(), 1u) << (boxes.texts.empty() ? "no message" : boxes.texts.back());
    EXPECT_NE(boxes.texts.front().find("the folder no longer exists"), std::string::npos) << boxes.texts.front();

    road.reset();
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
    StartTheApplication();
    ASSERT_EQ(road->construct(), 0u);
    const auto pdfs = test::PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u) << saveFolder;
    std::string report;
    EXPECT_TRUE(test::QpdfCheckClean(pdfs[0], &report)) << report;
    EXPECT_EQ(test::PdfInfo(pdfs[0])["Pages"], std::to_string(pages));
}

INSTANTIATE_TEST_SUITE_P(Scanners, ReadAheadFolderLoss,
                         ::testing::Values(ReadAhead{"j2180", 1}, ReadAhead{"zk-7342", 2}, ReadAhead{"J2740", 2},
                                           ReadAhead{"kT900", 2}, ReadAhead{"j620", 2}),
                         [](const ::testing::TestParamInfo<ReadAhead>& info) {
                             std::string name = info.param.model;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The output is split every two pages (each duplex sheet a file) and the save folder is
// removed once the first sheet is in: at the second sheet the first file is kept in the save
// folder, made again, and the notice that says so is up while the next sheets come in. The
// user opens the tray menu meanwhile (its refresh reads the state of the job afresh), then
// answers. Every page scanned comes out, each file whole, the job ends with the one notice,
// and the next start of the application leaves the files.
TEST_F(SaveFolderLossRoadTest, ASplitJobKeepsEveryPageWhileTheKeptFileIsTold)
{
    ASSERT_TRUE(PlugIn(4));
    ASSERT_NO_FATAL_FAILURE(SplitEveryTwoPages());
    // A slow scanner: a sheet's pages go out as the next sheet is fed, the second sheet's once
    // the folder is gone, the third sheet's once the user has looked at the tray menu.
    auto removed = std::make_shared<std::atomic<bool>>(false);
    auto looked = std::make_shared<std::atomic<bool>>(false);
    run->Scanner().SetFeedHook([removed, looked](int sheet) {
        const std::atomic<bool>* wait = sheet == 2 ? removed.get() : sheet == 3 ? looked.get() : nullptr;
        for (int i = 0; wait && !*wait && i < 4000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    BoxWatch boxes([&] {
        QMenu* tray = road->ui().dockMenu();
        tray->popup(QPoint(10, 10));
        QTest::qWait(300);
        QTest::keyClick(tray, Qt::Key_Escape);
        *looked = true;
        QTest::qWait(300);
    });
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return road->scan().m_arrSheetImage.ScannedPaperCount() >= 1; }, 60000))
        << "the first sheet's pages did not come in";
    fs::remove_all(saveFolder);
    *removed = true;
    ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); }, 120000))
        << "monitor status " << road->ui().monitorStatus() << ", pages " << road->scan().m_u32PageCnt
        << ", notices " << boxes.texts.size();
    QApplication::processEvents(QEventLoop::AllEvents, 50);

    ASSERT_EQ(boxes.texts.size(), 1u) << (boxes.texts.empty() ? "no message" : boxes.texts.back());
    EXPECT_NE(boxes.texts.front().find("the folder no longer exists"), std::string::npos) << boxes.texts.front();
    ExpectTwoPageFilesThatAStartLeaves(4);
}

// The output is split every two pages into a save folder of the user's own, which is removed
// once the first sheet is in. The first file is kept in the default save folder and told of;
// the next file cannot start in the missing folder: the second sheet's pages go into a file
// where the error window says the pages will be, and the job stops there, after a sheet the
// scanner had already started. Stop keeps them: no page scanned is lost, and the next start
// of the application leaves every file.
TEST_F(SaveFolderLossRoadTest, ASplitJobWhoseFolderWentKeepsTheNextFilesPagesToo)
{
    const fs::path scans = home.path() / "Scans";
    fs::create_directories(scans);
    ASSERT_TRUE(PlugInThreeSheets());
    ASSERT_NO_FATAL_FAILURE(SplitEveryTwoPages(scans));
    // The second sheet's pages go out as the third sheet is fed, once the folder is gone.
    auto removed = std::make_shared<std::atomic<bool>>(false);
    run->Scanner().SetFeedHook([removed](int sheet) {
        for (int i = 0; sheet == 2 && !*removed && i < 4000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    BoxWatch boxes;
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return road->scan().m_arrSheetImage.ScannedPaperCount() >= 1; }, 60000))
        << "the first sheet's pages did not come in";
    fs::remove_all(scans);
    *removed = true;
    ASSERT_TRUE(TurnUntil([&] { return ErrorWindow() != nullptr; }, 120000))
        << "no error window; monitor status " << road->ui().monitorStatus();
    QApplication::processEvents();
    EXPECT_EQ(ErrorWindow()->getErrorCode(), 22);
    const std::string message = ErrorWindow()->form()->m_txtMainMessage->text().toStdString();
    EXPECT_NE(message.find("\"" + scans.string() + "\": the folder no longer exists"), std::string::npos) << message;
    EXPECT_NE(message.find("will be saved in \"" + saveFolder.string() + "\""), std::string::npos) << message;
    ErrorWindow()->form()->m_btnFinishOrQuit->click();
    ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); }, 120000))
        << "monitor status " << road->ui().monitorStatus();
    QApplication::processEvents(QEventLoop::AllEvents, 50);

    // The one notice is the first file's.
    ASSERT_EQ(boxes.texts.size(), 1u) << (boxes.texts.empty() ? "no message" : boxes.texts.back());
    EXPECT_NE(boxes.texts.front().find("could not be saved in \"" + scans.string() + "\": the folder no longer exists"),
              std::string::npos)
        << boxes.texts.front();
    ExpectTwoPageFilesThatAStartLeaves(size_t(3 - run->SheetsLeft()));
}

// The save folder is removed while the window of a jam on the second sheet is open, with the
// first sheet's two pages in the open PDF, and the user ends the job another way than Stop and
// keep: Stop and delete takes every page away, as asked; Continue, with the jammed sheet put
// back, scans the rest into the save folder, made again as the scan goes on, with no message.
// The next start of the application leaves what the user kept.
struct JamEnding {
    const char* name;
    bool deletes;  // Stop, then Yes; else Continue
    int pagesKept; // in the save folder, one PDF; 0: none anywhere
};

class RemovedWhileAJamWaits : public SaveFolderLossRoadTest, public ::testing::WithParamInterface<JamEnding> {};

TEST_P(RemovedWhileAJamWaits, ThePagesAreKeptOrDeletedAsTheUserChose)
{
    const JamEnding& ending = GetParam();
    QVErrorMessageWndController* error = JamAfterTheFirstSheet();
    ASSERT_NE(error, nullptr);
    fs::remove_all(saveFolder);
    BoxWatch boxes;
    if (ending.deletes) {
        error->form()->m_btnFinishOrQuit->click();
        ASSERT_TRUE(error->sheet() && error->sheet()->isWindowOpenning());
        error->sheet()->button(0)->click(); // Yes
    } else {
        run->LoadSheets({.count = 1});
        ASSERT_TRUE(error->form()->m_btnContinue->isVisible());
        error->form()->m_btnContinue->click();
    }
    ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); }, 120000))
        << "monitor status " << road->ui().monitorStatus();
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    EXPECT_TRUE(test::PdfsIn(KeptScans()).empty());
    EXPECT_TRUE(test::PdfsIn(platform::TempFolder() / kResultFilesFolder).empty());
    const auto pdfs = test::PdfsIn(saveFolder);
    if (ending.pagesKept == 0) {
        EXPECT_TRUE(pdfs.empty());
    } else {
        ASSERT_EQ(pdfs.size(), 1u) << saveFolder;
        std::string report;
        EXPECT_TRUE(test::QpdfCheckClean(pdfs[0], &report)) << report;
        EXPECT_EQ(test::PdfInfo(pdfs[0])["Pages"], std::to_string(ending.pagesKept));
    }

    road.reset();
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
    StartTheApplication();
    ASSERT_EQ(road->construct(), 0u);
    EXPECT_EQ(test::PdfsIn(saveFolder), pdfs);
}

INSTANTIATE_TEST_SUITE_P(JamEndings, RemovedWhileAJamWaits,
                         ::testing::Values(JamEnding{"StopAndDelete", true, 0}, JamEnding{"Continue", false, 6}),
                         [](const ::testing::TestParamInfo<JamEnding>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Endings, RemovedMidScanEndings,
    ::testing::Values(
        Ending{"Stop",
               [](RemovedMidScanEndings&, QVErrorMessageWndController& w) {
                   w.form()->m_btnFinishOrQuit->click();
                   return false;
               }},
        // The scanner is pulled out while the window is open, then the job is stopped.
        Ending{"ScannerPulledOut",
               [](RemovedMidScanEndings& self, QVErrorMessageWndController&) {
                   self.Run().Unplug();
                   test::TurnUntil([] { return false; }, 1500);
                   if (auto* w = dynamic_cast<QVErrorMessageWndController*>(self.Road().ui().getWindowController(1));
                       w && w->isWindowOpenning())
                       self.StopKeeping(*w);
                   return false;
               }},
        // The application quits with the window open: its shutdown releases the scan side
        // (the tray's Quit and SIGTERM end the same way).
        Ending{"Quit",
               [](RemovedMidScanEndings& self, QVErrorMessageWndController&) {
                   self.Road().scan().releaseScanObserver();
                   return true;
               }},
        Ending{"SearchableStop",
               [](RemovedMidScanEndings& self, QVErrorMessageWndController& w) {
                   self.StopKeeping(w);
                   return false;
               },
               true},
        Ending{"SearchableOwnFolderStop",
               [](RemovedMidScanEndings& self, QVErrorMessageWndController& w) {
                   self.StopKeeping(w);
                   return false;
               },
               true, true},
        Ending{"SearchableQuit",
               [](RemovedMidScanEndings& self, QVErrorMessageWndController&) {
                   self.Road().scan().releaseScanObserver();
                   return true;
               },
               true}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(FolderLosses, SaveFolderLossCases,
                         ::testing::Values(FolderLoss{"SplitFile", true, false}, FolderLoss{"SplitFileNoPlace", true, true},
                                           FolderLoss{"LastFileNoPlace", false, true}),
                         [](const ::testing::TestParamInfo<FolderLoss>& info) { return std::string(info.param.name); });

} // namespace
