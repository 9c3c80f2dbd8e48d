// The scan road end to end through the application's own wiring on the offscreen platform:
// the simulated first-generation scanner on the virtual bus, the real scan job controller,
// the UI coordinator over its link, the command dispatcher as the main queue's receiver and
// the windows of the application's own registration (the error window) and its tray menu.
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <signal.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include "SearchablePdfChoice.h"
#include "app/shell/ApplicationWiring.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/windows/WindowFactory.h"
#include "app/windows/QVSheetWndController.h"
#include "app/tray/QVMenuController.h"
#include "app/support/FakeWindows.h"
#include "core/files/TempFolders.h"
#include "core/log/TraceRing.h"
#include "sim/cmdblock/SimCmdBlockModel.h"
#include "sim/cmdblock/SimJ860Model.h"
#include "sim/demo/SimulatedRun.h"
#include "drivers/escape/EscapeJpegSupport.h"
#include "support/PdfTools.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/WindowRegistration.h"
#include "ui/prefs/QVEScanMessageWndController.h"
#include "ui/prefs/QVFileVerWndController.h"
#include "ui/prefs/QVManipulateWndController.h"
#include "ui/scan/QVErrorMessageWindowForm.h"
#include "ui/scan/QVErrorMessageWndController.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVErrorMessageWndView.h"
#include "ui/scan/QVScanWndControllerW730.h"
#include "ui/scan/QVSearchablePDFWndController.h"
#include "ui/scan/ScanWindowW730Form.h"
#include "core/files/BackgroundDelete.h"
#include "platform/events/PrivateBus.h"
#include "scan/ocr/QVOCRProcess.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/QuickMenuSettings.h"
#include "ui/scan/QVMultiFeedImageListView.h"
#include "ui/scan/QVMultiFeedWindowForm.h"
#include "ui/scan/QVMultiFeedWndController.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;

// The operation code of SCAN as the scanner's command trace shows it.
constexpr const char* kScanCommand = "1B";

using test::PdfsIn;

size_t Count(const std::vector<std::string>& trace, const std::string& op)
{
    return size_t(std::count_if(trace.begin(), trace.end(), [&](const std::string& t) { return t.rfind(op, 0) == 0; }));
}

class ScanRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLog();
        WindowFactory::Clear();
        qv::ui::RegisterWindows();
    }
    void TearDown() override
    {
        road.reset();
        menu.reset();
        // Tasks the controller posted to the application object name the controller that
        // just went; the application drops them by quitting, the next test must too.
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        if (run)
            for (const std::string& e : run->ProtocolErrors())
                ADD_FAILURE() << "scanner refused: " << e;
        run.reset();
        WindowFactory::Clear();
        TerminateLog();
    }

    // The application's start-up with the simulated scanner on the process's bus, then the
    // scanner plugged in and attached (the button poll runs).
    void Start(int sheets, const char* model = "zk-7342", const std::function<void(sim::SimulatedRun&)>& beforePlug = {})
    {
        // The profile's default save folder, as a desktop home has it.
        saveFolder = home.path() / "Pictures";
        fs::create_directories(saveFolder);
        std::string why;
        run = sim::SimulatedRun::Create(model, &why, {.count = sheets});
        ASSERT_NE(run, nullptr) << why;
        run->Install();
        road = std::make_unique<CoordinatorWiring>(wiring.queue(), QVScanControllerEnvironment{}, menu.get());
        ASSERT_EQ(road->construct(), 0u);
        if (menu)
            menu->setUIController(&road->ui());
        if (beforePlug)
            beforePlug(*run);
        run->Plug();
        ASSERT_TRUE(TurnUntil([&] { return road->scan().isAnyDeviceConnecting(); }, 20000));
    }
    static bool TurnUntil(const std::function<bool()>& done, int ms) { return test::TurnUntil(done, ms); }
    // Waits for the job that a press started to run and to be finished on the main loop.
    bool WaitForJobEnd()
    {
        if (!TurnUntil([&] { return Running(); }, 20000)) {
            ADD_FAILURE() << "the press started no scan";
            return false;
        }
        if (!TurnUntil([&] { return !Running(); }, 180000)) {
            ADD_FAILURE() << "the scan did not end; monitor status " << road->ui().monitorStatus();
            return false;
        }
        return true;
    }
    bool Running() { return road->scan().m_bScanOrProcessing || road->ui().m_bIsScanning; }
    // The error window the coordinator holds, while it is open.
    qv::ui::QVErrorMessageWndController* ErrorWindow()
    {
        auto* w = dynamic_cast<qv::ui::QVErrorMessageWndController*>(road->ui().getWindowController(1));
        return w && w->isWindowOpenning() ? w : nullptr;
    }
    // The multi-feed review the coordinator holds, while it is open.
    qv::ui::QVMultiFeedWndController* Review()
    {
        auto* w = dynamic_cast<qv::ui::QVMultiFeedWndController*>(road->ui().getWindowController(18));
        return w && w->isWindowOpenning() ? w : nullptr;
    }
    // On a J860-family scanner in a mixed-size batch (the profile's default), presses the
    // button with the second of three sheets reported as a multi-feed and waits for the review.
    qv::ui::QVMultiFeedWndController* MultiFeedOnTheSecondSheet()
    {
        Start(3, "J2740");
        if (HasFatalFailure())
            return nullptr;
        auto* j860 = dynamic_cast<sim::SimJ860Model*>(&run->Scanner());
        if (!j860)
            return nullptr;
        j860->ScriptToleratedMultiFeed(1);
        run->PressButton();
        if (!TurnUntil([&] { return Review() != nullptr; }, 120000))
            return nullptr;
        return Review();
    }
    // The job's one PDF in the save folder, clean and of this many pages; empty if not so.
    fs::path OnePdfOfPages(const char* pages)
    {
        const auto pdfs = PdfsIn(saveFolder);
        if (pdfs.size() != 1) {
            ADD_FAILURE() << pdfs.size() << " PDFs in the save folder";
            return {};
        }
        std::string report;
        EXPECT_TRUE(test::QpdfCheckClean(pdfs[0], &report)) << report;
        EXPECT_EQ(test::PdfInfo(pdfs[0])["Pages"], pages);
        return pdfs[0];
    }
    // The job's one clean PDF of so many A4 pages (an escape-code scanner's sensor puts them
    // within 4 points), handed on, and the monitor idle again.
    void ExpectOneHandedOnA4Pdf(int pages)
    {
        const fs::path pdf = OnePdfOfPages(std::to_string(pages).c_str());
        ASSERT_FALSE(pdf.empty());
        for (const auto& box : test::MediaBoxes(pdf)) {
            EXPECT_NEAR(box[2] - box[0], 595, 4);
            EXPECT_NEAR(box[3] - box[1], 842, 4);
        }
        EXPECT_EQ(road->scan().extAppManagerSettings().iPDFPages, pages);
        EXPECT_EQ(road->ui().monitorStatus(), 0u);
    }
    // Waits for a job a window held to scan on or end, and for the window to have gone.
    bool WaitForTheHeldJobToEnd()
    {
        return TurnUntil([&] { return !Running() && !Review() && !ErrorWindow() && road->ui().monitorStatus() == 0; },
                         180000);
    }
    // Presses the scanner's button and waits for the error window of the jam on the second sheet.
    qv::ui::QVErrorMessageWndController* JamOnTheSecondSheet()
    {
        run->Scanner().ScriptReadFault(1, sim::SimReadFault::kPaperJam, 4096);
        run->PressButton();
        if (!TurnUntil([&] { return ErrorWindow() != nullptr; }, 120000))
            return nullptr;
        return ErrorWindow();
    }
    // What the settings window's Apply stores when the user turns searchable PDF on. With
    // the quick menu on (the default) the next scan reads the selected preset; a change
    // moves the selection from the fixed preset to the custom settings, a copy of it.
    void ChooseSearchablePdf()
    {
        using settings::NConfigMethods;
        ASSERT_EQ(NConfigMethods::OpenConfig(road->scan().hardWareType(), false), 0u);
        test::ChooseSearchablePdfInTheQuickMenu(road->ui());
    }
    // A job held by a window that is not there ended all the same: its one PDF of pages
    // was handed on, nothing of it is kept, and a further press scans the next sheet.
    void ExpectHandedOffAndNextPressScans(int pages)
    {
        EXPECT_EQ(PdfsIn(saveFolder).size(), 1u);
        EXPECT_EQ(road->scan().extAppManagerSettings().iPDFPages, pages);
        EXPECT_TRUE(road->scan().m_ArrayFilesURL.empty());
        EXPECT_EQ(road->scan().m_arrSheetImage.Count(), 0u);
        EXPECT_EQ(road->ui().monitorStatus(), 0u);
        const size_t scans = Count(run->Scanner().CommandTrace(), kScanCommand);
        run->LoadSheets({.count = 1});
        run->PressButton();
        ASSERT_TRUE(WaitForJobEnd());
        EXPECT_EQ(Count(run->Scanner().CommandTrace(), kScanCommand), scans + 1);
        EXPECT_EQ(PdfsIn(saveFolder).size(), 2u);
    }

    test::TempHome home;
    // A searchable scan's OCR link takes a name of its own on the session bus: a bus of the
    // test's own, so that tests running side by side do not take it from each other.
    std::optional<test::PrivateBus> ownBus;
    ApplicationWiring wiring;
    std::unique_ptr<sim::SimulatedRun> run;
    // The tray menu, for the tests that open windows from it (made before Start).
    std::unique_ptr<QVMenuController> menu;
    std::unique_ptr<CoordinatorWiring> road;
    fs::path saveFolder;
    test::Log windowLog;
};

TEST_F(ScanRoadTest, ButtonPressScansTheSheetsIntoOnePdfAndHandsItOff)
{
    Start(2);
    ASSERT_TRUE(PdfsIn(saveFolder).empty());
    run->PressButton();
    ASSERT_TRUE(WaitForJobEnd());

    // The press reached the scanner as SCAN commands, one per sheet.
    EXPECT_EQ(Count(run->Scanner().CommandTrace(), kScanCommand), 2u);
    EXPECT_EQ(run->SheetsLeft(), 0);
    const fs::path pdf = OnePdfOfPages("4");
    ASSERT_FALSE(pdf.empty());
    // The automatic size finds A4 (595 x 842 points) on both faces of each sheet.
    for (const auto& box : test::MediaBoxes(pdf)) {
        EXPECT_NEAR(box[2] - box[0], 595, 3);
        EXPECT_NEAR(box[3] - box[1], 842, 3);
    }
    // The hand-off at the end of the job ran: it records the job's pages for the receiving
    // application and restarts the page count.
    EXPECT_EQ(road->scan().extAppManagerSettings().iPDFPages, 4);
    EXPECT_EQ(road->scan().m_u32PageCnt, 0u);
    EXPECT_EQ(road->ui().monitorStatus(), 0u);
    EXPECT_EQ(road->ui().windowType(), 0);
}

// A run killed while it wrote a result left working files in the save folder: the next
// run takes its own away before it first writes there (and the empty ones that earlier
// versions left), never a file of the user's; the scan leaves no working file beside its PDF.
TEST_F(ScanRoadTest, TheNextRunRemovesTheWorkingFilesAKilledRunLeftInTheSaveFolder)
{
    const fs::path folder = home.path() / "Pictures";
    fs::create_directories(folder);
    qv::test::WriteFile(folder / ".20261216001500.pdf~qvAbCd1234.part", "%PDF-1.4 half");
    qv::test::WriteFile(folder / ".20261216001400.pdf.part", "");
    qv::test::WriteFile(folder / "notes.part", "the user's");
    Start(1);
    run->PressButton();
    ASSERT_TRUE(WaitForJobEnd());
    EXPECT_FALSE(fs::exists(folder / ".20261216001500.pdf~qvAbCd1234.part"));
    EXPECT_FALSE(fs::exists(folder / ".20261216001400.pdf.part"));
    EXPECT_EQ(qv::test::ReadFile(folder / "notes.part"), "the user's");
    ASSERT_EQ(PdfsIn(saveFolder).size(), 1u);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 2u); // the PDF and the user's file
}

// A full temporary folder (on a disk of its own) is the disk-full error of the page files,
// and the window says so; it does not send the user to another save folder.
TEST_F(ScanRoadTest, AFullTemporaryFolderIsReportedAsTheDiskFull)
{
    const fs::path cache = home.path() / ".cache";
    fs::create_directories(cache);
    if (mount("tmpfs", cache.c_str(), "tmpfs", 0, "size=96k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{cache};
    Start(1);
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return ErrorWindow() != nullptr; }, 60000));
    qv::ui::QVErrorMessageWndController* error = ErrorWindow();
    EXPECT_EQ(error->getErrorCode(), 38);
    qv::ui::QVErrorMessageWindowForm* f = error->form();
    EXPECT_EQ(f->m_viewHeadMsg->string(), "There is not enough disk space to save the scanned pages.");
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, "ScanRoad_tempFolderFull")));
    EXPECT_TRUE(PdfsIn(saveFolder).empty());
}

// The escape-code scanners: the press scans three duplex sheets into one PDF of six A4 pages.
class EscapeScanRoadTest : public ScanRoadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EscapeScanRoadTest, ButtonPressScansThreeDuplexSheetsIntoASixPagePdf)
{
    // As start-up does: these scanners' classes refuse to scan without the image plug-in.
    ASSERT_TRUE(test::LoadImagingPlugIn());
    Start(3, GetParam());
    run->PressButton();
    ASSERT_TRUE(WaitForJobEnd());
    EXPECT_EQ(run->SheetsLeft(), 0);
    EXPECT_EQ(run->EscapeScanner()->PageStarts(), 3);
    ExpectOneHandedOnA4Pdf(6);
}

// The scanner counts the sheets it feeds; after three, the consumables window opened from
// the tray shows 3 in each counter it has, and the version window's page count agrees.
TEST_P(EscapeScanRoadTest, AfterThreeSheetsTheConsumablesAndVersionWindowsCountThree)
{
    ASSERT_TRUE(test::LoadImagingPlugIn());
    menu = std::make_unique<QVMenuController>();
    Start(3, GetParam());
    run->PressButton();
    ASSERT_TRUE(WaitForJobEnd());
    ASSERT_EQ(run->EscapeScanner()->PageStarts(), 3);

    const auto pause = [] { TurnUntil([] { return false; }, 400); }; // a person's pause between steps
    pause();
    Q_EMIT road->ui().dockMenu()->aboutToShow(); // the user opens the tray menu
    pause();
    QAction* item = menu->action(DockRole::Consumables);
    ASSERT_TRUE(item && item->isVisible() && item->isEnabled());
    item->trigger();
    auto* consumables = dynamic_cast<qv::ui::QVManipulateWndController*>(road->ui().getWindowController(7));
    ASSERT_TRUE(consumables && consumables->isWindowOpenning());
    QWidget* window = consumables->window();
    const QString model = QString::fromLatin1(GetParam());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(window, "ScanRoad_consumables_" + model)));
    int shown = 0;
    for (const char* counter : {"Total", "Roller", "Pad"})
        if (window->findChild<QLabel*>(counter)->isVisibleTo(window)) {
            EXPECT_EQ(consumables->fieldText(counter).toStdString(), "3") << counter;
            ++shown;
        }
    EXPECT_EQ(shown, 3); // these models count the roller and the pad too
    pause();
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_FALSE(consumables->isWindowOpenning());

    pause();
    Q_EMIT road->ui().dockMenu()->aboutToShow();
    pause();
    QAction* version = menu->helpAction(HelpRole::VersionInfo);
    ASSERT_TRUE(version && version->isEnabled());
    version->trigger();
    auto* versions = dynamic_cast<qv::ui::QVFileVerWndController*>(road->ui().getWindowController(26));
    ASSERT_TRUE(versions && versions->isWindowOpenning());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(versions->window(), "ScanRoad_version_" + model)));
    EXPECT_EQ(versions->fieldText(0, "Total pages"), "3");
    versions->window()->close();
}

INSTANTIATE_TEST_SUITE_P(Models, EscapeScanRoadTest, ::testing::Values("j620", "j2460i"));

// The command-block scanners that draw the sheet at the scan's resolution: at 300 dpi the
// profile's automatic size finds the A4 sheets, and the PDF's pages are A4, not a quarter of
// the sheet at twice the size.
class ResolutionScanRoadTest : public ScanRoadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ResolutionScanRoadTest, ThreeHundredDpiScansA4SheetsIntoA4Pages)
{
    Start(2, GetParam());
    {
        // The profile without the quick menu, as the settings window stores 300 dpi.
        using settings::NConfigMethods;
        ASSERT_EQ(NConfigMethods::OpenConfig(road->scan().hardWareType(), false), 0u);
        road->ui().setQuickMenu(false, road->ui().quickMenuPreset());
        NConfigMethods::SetConfig(settings::kQuickmenuMode, 0L);
        NConfigMethods::SetConfig(settings::kResolutions, 3L); // 300 dpi
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
    }
    run->PressButton();
    ASSERT_TRUE(WaitForJobEnd());
    EXPECT_EQ(road->scan().m_ScanningSettingForQVCrop.iResolution, 3);
    EXPECT_EQ(run->SheetsLeft(), 0);
    const auto pdfs = PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u);
    const auto boxes = test::MediaBoxes(pdfs[0]);
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& box : boxes) {
        EXPECT_NEAR(box[2] - box[0], 595, 4);
        EXPECT_NEAR(box[3] - box[1], 842, 4);
    }
    // Stored at the scan's resolution: an A4 width is 2480 dots at 300 dpi.
    for (const test::PdfImage& image : test::PdfImages(pdfs[0]))
        EXPECT_NEAR(image.width, 2480, 40) << "page " << image.page;
    EXPECT_EQ(road->ui().monitorStatus(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, ResolutionScanRoadTest, ::testing::Values("J2740", "J2740i", "kT900"));

// The J2180 reads one face of the sheet in its slot; its job ends in the scan window's
// continue layout, whose Finish writes the one-page PDF.
TEST_F(ScanRoadTest, TheJ2180ScansTheSheetInItsSlotIntoAOnePagePdf)
{
    ASSERT_TRUE(test::LoadImagingPlugIn());
    Start(1, "j2180");
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return Running(); }, 20000));
    ASSERT_TRUE(TurnUntil([&] { return road->ui().windowType() == 14 || !Running(); }, 180000));
    ASSERT_EQ(road->ui().windowType(), 14);
    EXPECT_TRUE(PdfsIn(saveFolder).empty());
    auto* window = dynamic_cast<qv::ui::QVScanWndControllerW730*>(road->ui().getWindowController(17));
    ASSERT_NE(window, nullptr);
    window->form()->m_btnFinish->click();
    ASSERT_TRUE(TurnUntil([&] { return !Running(); }, 60000));
    EXPECT_EQ(run->SheetsLeft(), 0);
    EXPECT_EQ(run->EscapeScanner()->PageStarts(), 1);
    ExpectOneHandedOnA4Pdf(1);
}

// The J2180 calibrates only with its slot empty, and its connect's calibration is made
// before it is offered: on a slow device too, the sheet put in as the button is pressed at
// "ready" scans. Pulled out in the middle of an exchange and plugged in again, the scanner
// starts afresh, and the sheet put in at "ready" scans again.
TEST_F(ScanRoadTest, TheJ2180ScansTheSheetPutInAtReadyAfterAPlugInAndAReplug)
{
    ASSERT_TRUE(test::LoadImagingPlugIn());
    Start(1, "j2180", [](sim::SimulatedRun& r) {
        r.EscapeScanner()->SetCommandHook([](uint8_t op) {
            if (op == 0xD2) // a calibration image
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto connected = [&] { return road->scan().isAnyDeviceConnecting(); };
    const auto scanAtReady = [&](size_t pdfs) {
        run->PressButton();
        ASSERT_TRUE(TurnUntil([&] { return Running(); }, 20000));
        ASSERT_TRUE(TurnUntil([&] { return road->ui().windowType() == 14 || !Running(); }, 180000));
        ASSERT_EQ(road->ui().windowType(), 14) << "error window: " << (ErrorWindow() ? ErrorWindow()->getErrorCode() : 0);
        auto* window = dynamic_cast<qv::ui::QVScanWndControllerW730*>(road->ui().getWindowController(17));
        ASSERT_NE(window, nullptr);
        window->form()->m_btnFinish->click();
        ASSERT_TRUE(TurnUntil([&] { return !Running(); }, 60000));
        EXPECT_EQ(PdfsIn(saveFolder).size(), pdfs);
    };
    scanAtReady(1);

    // Out in the middle of a page block's exchange: the job ends in the error window.
    run->LoadSheets({.count = 1});
    run->EscapeScanner()->ScriptFault({.kind = sim::SimEscapeFault::Kind::kUnplug, .op = 0xD3});
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return ErrorWindow() != nullptr; }, 120000));
    EXPECT_EQ(ErrorWindow()->getErrorCode(), 54);
    ErrorWindow()->form()->m_btnFinishOrQuit->click();
    ASSERT_TRUE(WaitForTheHeldJobToEnd());
    ASSERT_TRUE(TurnUntil([&] { return !connected(); }, 20000));

    run->Unplug();
    run->Plug();
    ASSERT_TRUE(TurnUntil(connected, 20000));
    run->LoadSheets({.count = 1});
    scanAtReady(2);
}

TEST_F(ScanRoadTest, PressWhileScanningDoesNothingAndTheNextPressScans)
{
    Start(1);
    // Status 6: a scan is under way as far as the coordinator knows.
    road->ui().setScanning(true);
    ASSERT_EQ(road->ui().getMonitorStatus(), 6);
    const size_t pollsBefore = Count(run->Scanner().CommandTrace(), "C2");
    run->PressButton();
    // The button poll has read the press and its code has been served on the main loop.
    ASSERT_TRUE(TurnUntil([&] { return Count(run->Scanner().CommandTrace(), "C2") >= pollsBefore + 3; }, 20000));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Count(run->Scanner().CommandTrace(), kScanCommand), 0u);
    EXPECT_EQ(run->SheetsLeft(), 1);
    EXPECT_FALSE(road->scan().m_bScanOrProcessing.load());

    road->ui().setScanning(false);
    run->PressButton();
    ASSERT_TRUE(WaitForJobEnd());
    EXPECT_EQ(Count(run->Scanner().CommandTrace(), kScanCommand), 1u);
    EXPECT_EQ(PdfsIn(saveFolder).size(), 1u);
}

TEST_F(ScanRoadTest, JamEndsTheJobWithItsErrorNumber)
{
    Start(3);
    // The second sheet jams part way through its image.
    auto* error = JamOnTheSecondSheet();
    ASSERT_NE(error, nullptr);
    // 0xD0040004 (paper jam) is UI error 1: the error layout with Continue first.
    EXPECT_EQ(error->getErrorCode(), 1);
    EXPECT_EQ(road->ui().windowType(), 1);
    EXPECT_EQ(road->ui().monitorStatus(), 7u);
    qv::ui::QVErrorMessageWindowForm* f = error->form();
    EXPECT_EQ(f->m_viewHeadMsg->string(), "A paper jam occurred.");
    EXPECT_EQ(f->focusWidget(), f->m_btnContinue);
    // The last page scanned is drawn, and the sheet before the jam counted.
    EXPECT_FALSE(f->m_viewLastScan->image().isNull());
    EXPECT_EQ(f->m_txtSheetCount->text().toStdString(), "1");
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, "ScanRoad_jam")));
    // The job stopped at the jammed sheet: no further sheet was fed.
    EXPECT_EQ(Count(run->Scanner().CommandTrace(), kScanCommand), 2u);
    EXPECT_EQ(run->SheetsLeft(), 1);
}

TEST_F(ScanRoadTest, StopAfterAJamAsksAndYesLeavesNoFile)
{
    Start(3);
    auto* error = JamOnTheSecondSheet();
    ASSERT_NE(error, nullptr);
    QTest::keyClick(error->form(), Qt::Key_Escape);
    app::QVSheetWndController* sheet = error->sheet();
    ASSERT_TRUE(sheet && sheet->isWindowOpenning());
    EXPECT_EQ(sheet->textAbove()->text(), "Delete the pages scanned so far?");
    EXPECT_TRUE(sheet->button(1)->isDefault());
    sheet->button(0)->click(); // Yes
    ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0; }, 60000));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(PdfsIn(saveFolder).empty());
    EXPECT_EQ(road->ui().windowType(), 0);
}

// The user clears the jam, puts the jammed sheet back with the one left in the scanner and
// presses Continue: the job scans on into the file it had begun, the first sheet kept.
TEST_F(ScanRoadTest, ContinueAfterAJamWithTheSheetsLoadedAgainScansOnIntoTheSamePdf)
{
    Start(3);
    auto* error = JamOnTheSecondSheet();
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(error->canContinueScan());
    EXPECT_TRUE(PdfsIn(saveFolder).empty());
    ASSERT_EQ(run->SheetsLeft(), 1);
    run->LoadSheets({.count = 1});
    error->form()->m_btnContinue->click();
    ASSERT_TRUE(WaitForTheHeldJobToEnd()) << "monitor status " << road->ui().monitorStatus();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(run->SheetsLeft(), 0);
    // The jammed sheet was fed twice: once into the jam, once after it.
    EXPECT_EQ(Count(run->Scanner().CommandTrace(), kScanCommand), 4u);
    OnePdfOfPages("6");
    EXPECT_EQ(road->scan().extAppManagerSettings().iPDFPages, 6);
    EXPECT_EQ(road->scan().m_arrSheetImage.Count(), 0u);
    EXPECT_EQ(road->ui().windowType(), 0);
}

TEST_F(ScanRoadTest, MultiFeedReviewKeepAndContinuePutsEverySheetInThePdf)
{
    auto* review = MultiFeedOnTheSecondSheet();
    ASSERT_NE(review, nullptr) << "monitor status " << road->ui().monitorStatus();
    EXPECT_EQ(road->ui().windowType(), 18);
    EXPECT_EQ(road->ui().monitorStatus(), 11u);
    qv::ui::QVMultiFeedWindowForm* f = review->form();
    EXPECT_EQ(f->m_viewImageList->getArrImgList().size(), 2u);
    EXPECT_FALSE(f->m_viewImageList->multiDelete());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, "ScanRoad_multifeed")));
    // The scanner had pulled the third sheet in before it stopped, and lets it out unread:
    // the user puts it back.
    ASSERT_EQ(run->SheetsLeft(), 0);
    run->LoadSheets({.count = 1});
    f->m_btnContinueScanning->click();
    ASSERT_TRUE(WaitForTheHeldJobToEnd()) << "monitor status " << road->ui().monitorStatus();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(run->SheetsLeft(), 0);
    OnePdfOfPages("6");
    EXPECT_EQ(road->ui().windowType(), 0);
}

TEST_F(ScanRoadTest, MultiFeedReviewDeleteThenFinishWithNoLeavesTheSheetAndItsFilesOut)
{
    auto* review = MultiFeedOnTheSecondSheet();
    ASSERT_NE(review, nullptr) << "monitor status " << road->ui().monitorStatus();
    std::vector<fs::path> multiFedFiles;
    {
        const size_t n = road->scan().m_arrSheetImage.Count();
        ASSERT_EQ(n, 2u);
        const auto sheet = road->scan().m_arrSheetImage.At(n - 1);
        for (const fs::path* file : {&sheet->urlFaceScanFile, &sheet->urlBackScanFile, &sheet->urlFaceIMFRImage,
                                     &sheet->urlBackIMFRImage, &sheet->urlFaceCropImage, &sheet->urlBackCropImage})
            if (!file->empty())
                multiFedFiles.push_back(*file);
    }
    ASSERT_FALSE(multiFedFiles.empty());
    for (const fs::path& file : multiFedFiles)
        EXPECT_TRUE(fs::exists(file)) << file;
    qv::ui::QVMultiFeedWindowForm* f = review->form();
    review->setMultiPageDelete(true); // the delete half of the strip's keep/delete panel
    EXPECT_TRUE(f->m_viewImageList->multiDelete());
    f->m_btnSave->click();
    app::QVSheetWndController* question = review->sheet();
    ASSERT_TRUE(question && question->isWindowOpenning());
    EXPECT_TRUE(question->button(1)->isDefault());
    question->button(2)->click(); // No: finish without the multi-fed sheet
    ASSERT_TRUE(WaitForTheHeldJobToEnd()) << "monitor status " << road->ui().monitorStatus();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The job ended there: only the first sheet is in the file.
    OnePdfOfPages("2");
    for (const fs::path& file : multiFedFiles)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(road->ui().windowType(), 0);
}

// An eScan-mode job with the notice on (the repaired default) and a notice that does not
// open.
TEST_F(ScanRoadTest, AnEScanJobWhoseNoticeDoesNotOpenStillHandsTheFileOn)
{
    WindowFactory::Register(WindowKind::EScanMessage, [this](const WindowMakeContext&) {
        auto w = std::make_unique<test::FakeEScanNotice>(windowLog, "notice");
        w->openResult = -4960;
        return w;
    });
    Start(1);
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return Running(); }, 20000));
    // The first generation has no eScan mode of its own: the job is marked as one while
    // its pages are read, before the finish looks.
    road->scan().m_bIsEScanModeScan = true;
    ASSERT_TRUE(WaitForJobEnd());
    EXPECT_NE(std::find(windowLog.begin(), windowLog.end(), "notice openWithMessage"), windowLog.end());
    ExpectHandedOffAndNextPressScans(2);
}

// An eScan-mode job with the application's own notice: the files wait for it and go on
// when it is closed.
TEST_F(ScanRoadTest, AnEScanJobHandsItsFileOnWhenItsNoticeCloses)
{
    Start(1);
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return Running(); }, 20000));
    road->scan().m_bIsEScanModeScan = true;
    auto notice = [&] {
        auto* w = dynamic_cast<qv::ui::QVEScanMessageWndController*>(road->ui().getWindowController(29));
        return w && w->isWindowOpenning() ? w : nullptr;
    };
    ASSERT_TRUE(TurnUntil([&] { return notice() != nullptr; }, 180000));
    EXPECT_FALSE(road->scan().m_ArrayFilesURL.empty()); // held for the notice
    EXPECT_EQ(road->ui().windowType(), 29);
    test::SaveWindowShot(notice()->window(), "EScanNotice-after-a-scan");
    notice()->window()->findChild<QPushButton*>("OKButton")->click();
    ASSERT_TRUE(TurnUntil([&] { return !Running() && road->scan().m_ArrayFilesURL.empty(); }, 60000));
    EXPECT_EQ(PdfsIn(saveFolder).size(), 1u);
    EXPECT_EQ(road->ui().monitorStatus(), 0u);
    EXPECT_EQ(road->ui().windowType(), 0);
}

// The quick menu is on by default and not installed here: each job is handed on without it
// and takes its page files with it, so ten jobs leave no more behind than one.
TEST_F(ScanRoadTest, TenJobsWithoutTheQuickMenuLeaveNoPageFilesBehind)
{
    // What a run that was killed mid-job left: no process owns it at the next start.
    std::string stale;
    ASSERT_EQ(GetTempFolder(&stale, "ScanFiles"), 0);
    test::WriteFile(fs::path(stale) / "page.jpg", "left by a killed run");
    // So is a recognition engine's private folder.
    std::string temp;
    ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
    const fs::path engineFolder = fs::path(temp) / "qv-ocr-Zz9zz9";
    test::WriteFile(engineFolder / "page.pdf", "%PDF");
    fs::permissions(engineFolder, fs::perms::owner_all);
    Start(1);
    EXPECT_FALSE(fs::exists(fs::path(stale) / "page.jpg"));
    EXPECT_FALSE(fs::exists(engineFolder));
    std::string names;
    auto filesInTemp = [&] {
        // A job's files are removed on a thread of their own: counted once it is done.
        WaitForBackgroundDeletes();
        size_t n = 0;
        names.clear();
        std::error_code ec;
        for (fs::recursive_directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) {
                ++n;
                names += "\n" + it->path().string();
            }
        return n;
    };
    size_t afterFirst = 0;
    for (int job = 0; job < 10; ++job) {
        if (job > 0)
            run->LoadSheets({.count = 1});
        run->PressButton();
        ASSERT_TRUE(WaitForJobEnd()) << "job " << job;
        EXPECT_TRUE(road->scan().m_ArrayFilesURL.empty()) << "job " << job;
        if (job == 0)
            afterFirst = filesInTemp();
    }
    EXPECT_EQ(PdfsIn(saveFolder).size(), 10u);
    EXPECT_EQ(filesInTemp(), afterFirst) << names;
    EXPECT_LE(afterFirst, 2u) << names;
}

// A searchable scan whose OCR still works when the last sheet is in: the finish opens the
// progress window (type 9), its count never falls, and it closes when the searchable PDF is
// handed on. The helper is held stopped so the OCR outlasts the sheets.
TEST_F(ScanRoadTest, ASearchableScanShowsItsProgressUntilThePdfIsDone)
{
    ownBus.emplace();
    Start(2);
    ChooseSearchablePdf();
    run->PressButton();
    pid_t helper = 0;
    // Whatever stops the test, the helper is not left stopped.
    struct Resume {
        pid_t& pid;
        ~Resume()
        {
            if (pid > 0)
                ::kill(pid, SIGCONT);
        }
    } resume{helper};
    ASSERT_TRUE(TurnUntil(
        [&] {
            // Held once it is on the bus: a helper stopped before it gets there is given up.
            QVOCRProcess* ocr = road->scan().m_ocrProcess;
            helper = ocr && ocr->helperOnBus() ? ocr->getProcessID() : 0;
            return helper > 0;
        },
        60000));
    ASSERT_EQ(::kill(helper, SIGSTOP), 0);
    ASSERT_TRUE(TurnUntil([&] { return road->ui().windowType() == 9; }, 120000));
    auto* progress = dynamic_cast<qv::ui::QVSearchablePDFWndController*>(road->ui().getWindowController(9));
    ASSERT_TRUE(progress && progress->isWindowOpenning());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(progress->window(), "ScanRoad_SearchableProgress")));
    EXPECT_GT(progress->totalUnits(), 0);
    EXPECT_TRUE(PdfsIn(saveFolder).empty()) << "the PDF waits for its text";
    ASSERT_EQ(::kill(helper, SIGCONT), 0);
    helper = 0;

    const int total = progress->totalUnits();
    int lastCount = 0;
    const bool done = TurnUntil(
        [&] {
            if (auto* w = dynamic_cast<qv::ui::QVSearchablePDFWndController*>(road->ui().getWindowController(9));
                w && w->isWindowOpenning()) {
                EXPECT_GE(w->finishedUnits(), lastCount) << "the count never falls";
                lastCount = w->finishedUnits();
                return false;
            }
            return !Running() && road->ui().monitorStatus() == 0;
        },
        240000);
    ASSERT_TRUE(done) << "monitor status " << road->ui().monitorStatus();
    EXPECT_EQ(lastCount, total) << "the window's last count";
    EXPECT_EQ(road->ui().windowType(), 0);
    const auto pdfs = PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(road->scan().extAppManagerSettings().iPDFPages, 4);
}

} // namespace

