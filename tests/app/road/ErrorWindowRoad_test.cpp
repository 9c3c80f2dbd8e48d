// The error window's ways out on the application's own wiring (offscreen): the simulated
// scanner on the virtual bus, the real scan job controller, the UI coordinator and the
// windows of the application's registration. A scan stopped by the user (Escape in the scan
// window once a page is in) and a save folder with no room (J2740) each open the error
// window; each way out must close it with its question, bring the status back to 0 and let
// the next press of the scanner's button scan. A scanner pulled out mid-scan opens it with
// its explanation; a press with nothing to scan, with the words of the scanner's own feed.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/WindowFactory.h"
#include "core/log/TraceRing.h"
#include "drivers/escape/EscapeJpegSupport.h"
#include "scan/TestPages.h"
#include "sim/demo/SimulatedRun.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/WindowRegistration.h"
#include "ui/scan/QVErrorMessageWindowForm.h"
#include "ui/scan/QVErrorMessageWndController.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVScanWndControllerW730.h"
#include "ui/scan/ScanWindowW730Form.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;
using qv::ui::QVErrorMessageWndController;

constexpr uint64_t kRoomy = 64ull << 30;

// Every message box that comes up is recorded and answered with its first button.
class BoxWatch {
public:
    BoxWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                box->buttons().front()->click();
            }
        });
        m_timer.start();
    }
    std::vector<std::string> texts;

private:
    QTimer m_timer;
};

// How the user leaves the window, and what the job leaves in the save folder.
struct WayOut {
    const char* name;
    const char* model;
    // The save folder has no room: at the press (error 38 before the scan), or from the
    // moment the scan runs (the first sheet cannot be saved).
    enum class Full { kNo, kAtPress, kOnceRunning } full;
    std::function<void(QVErrorMessageWndController&, const std::function<void(const char*)>& shot)> leave;
    size_t pdfs;
};

// The case's name in the test's name and messages.
void PrintTo(const WayOut& way, std::ostream* os) { *os << way.name; }

class ErrorWindowRoadTest : public ::testing::TestWithParam<WayOut> {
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
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        if (run)
            for (const std::string& e : run->ProtocolErrors())
                ADD_FAILURE() << "scanner refused: " << e;
        run.reset();
        WindowFactory::Clear();
        TerminateLog();
    }

    void Start(const char* model, int sheets = 3)
    {
        saveFolder = home.path() / "Pictures";
        fs::create_directories(saveFolder);
        std::string why;
        run = sim::SimulatedRun::Create(model, &why, {.count = sheets});
        ASSERT_NE(run, nullptr) << why;
        run->Install();
        road = std::make_unique<CoordinatorWiring>(wiring.queue());
        ASSERT_EQ(road->construct(), 0u);
        run->Plug();
        ASSERT_TRUE(TurnUntil([&] { return road->scan().isAnyDeviceConnecting(); }, 20000));
    }
    static bool TurnUntil(const std::function<bool()>& done, int ms) { return test::TurnUntil(done, ms); }
    bool Running() { return road->scan().m_bScanOrProcessing || road->ui().m_bIsScanning; }
    QVErrorMessageWndController* ErrorWindow()
    {
        auto* w = dynamic_cast<QVErrorMessageWndController*>(road->ui().getWindowController(1));
        return w && w->isWindowOpenning() ? w : nullptr;
    }
    // The press scans: the user stops it with Escape in the scan window once a page is in,
    // or the full save folder stops it. The error window it opened.
    QVErrorMessageWndController* ErrorWindowOfAPress(WayOut::Full full, test::FakeVolumes& volumes)
    {
        run->PressButton();
        if (full == WayOut::Full::kOnceRunning) {
            if (!TurnUntil([&] { return Running(); }, 20000)) {
                ADD_FAILURE() << "the press started no scan";
                return nullptr;
            }
            volumes.Set(saveFolder, 0, 1);
        }
        if (full == WayOut::Full::kNo) {
            auto* scan = dynamic_cast<qv::ui::QVScanWndControllerW730*>(road->ui().getWindowController(17));
            if (!scan || !TurnUntil([&] { return road->scan().m_u32PageCnt > 0; }, 60000)) {
                ADD_FAILURE() << "no page came in";
                return nullptr;
            }
            QTest::keyClick(scan->form(), Qt::Key_Escape);
        }
        if (!TurnUntil([&] { return ErrorWindow() != nullptr; }, 120000)) {
            ADD_FAILURE() << "no error window; monitor status " << road->ui().monitorStatus();
            return nullptr;
        }
        QApplication::processEvents();
        return ErrorWindow();
    }

    test::TempHome home;
    ApplicationWiring wiring;
    std::unique_ptr<sim::SimulatedRun> run;
    std::unique_ptr<CoordinatorWiring> road;
    fs::path saveFolder;
};

TEST_P(ErrorWindowRoadTest, TheWayOutClosesTheWindowAndTheNextPressScans)
{
    const WayOut& way = GetParam();
    test::FakeVolumes volumes;
    Start(way.model);
    if (HasFatalFailure())
        return;
    volumes.Set(saveFolder, way.full == WayOut::Full::kAtPress ? 0 : kRoomy, 1);
    BoxWatch boxes;
    QVErrorMessageWndController* error = ErrorWindowOfAPress(way.full, volumes);
    ASSERT_NE(error, nullptr);
    const std::string shotName = std::string("ErrorWindowRoad_") + way.name;
    auto shot = [&](const char* state) {
        QWidget* w = error->isChildWindowOpenning() ? error->sheet()->window() : error->form();
        EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(w, QString::fromStdString(shotName + "_" + state))));
    };
    qv::ui::QVErrorMessageWindowForm* f = error->form();
    if (way.full != WayOut::Full::kNo) {
        EXPECT_EQ(error->getErrorCode(), 38);
        // Full at the press, nothing was fed; filled once running, the sheets the scanner fed
        // were read and their pages are kept.
        EXPECT_EQ(road->scan().m_u32PageCnt > 0, way.full == WayOut::Full::kOnceRunning) << road->scan().m_u32PageCnt;
        EXPECT_EQ(run->SheetsLeft() < 3, way.full == WayOut::Full::kOnceRunning) << run->SheetsLeft();
    } else {
        // The user's stop is error 5, told as a stop.
        EXPECT_EQ(error->getErrorCode(), 5);
        EXPECT_EQ(f->m_viewHeadMsg->string(), "Scanning was stopped.");
    }
    EXPECT_EQ(road->ui().monitorStatus(), 7u);
    shot("open");

    way.leave(*error, shot);
    ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); }, 120000))
        << "monitor status " << road->ui().monitorStatus();
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QVErrorMessageWndController* after = dynamic_cast<QVErrorMessageWndController*>(road->ui().getWindowController(1));
    if (after == error) {
        EXPECT_FALSE(error->form()->isVisible());
        EXPECT_FALSE(error->sheet()->isWindowOpenning());
    }
    EXPECT_EQ(road->ui().windowType(), 0);
    EXPECT_EQ(test::PdfsIn(saveFolder).size(), way.pdfs);
    // Nothing was saved when the folder was full: no further box about a missing file.
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();

    // The next press scans into a file of its own, and no window of the last job shows up.
    volumes.Set(saveFolder, kRoomy, 1);
    run->LoadSheets({.count = 1});
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return Running(); }, 20000));
    // A late answer to the last job's question ends nothing of this one.
    if (after == error)
        error->sheetWindowAction(nullptr, 2, 0);
    ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0; }, 180000))
        << "monitor status " << road->ui().monitorStatus();
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ErrorWindow(), nullptr);
    EXPECT_EQ(test::PdfsIn(saveFolder).size(), way.pdfs + 1);
}

// The question's buttons: 0 Yes (delete), 1 Cancel (back to the window), 2 No (keep).
void Answer(QVErrorMessageWndController& w, int button)
{
    ASSERT_TRUE(w.sheet() && w.sheet()->isWindowOpenning());
    EXPECT_EQ(w.sheet()->textAbove()->text(), "Delete the pages scanned so far?");
    w.sheet()->button(button)->click();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ErrorWindowRoadTest,
    ::testing::Values(
        WayOut{"Continue", "zk-7342", WayOut::Full::kNo,
               [](QVErrorMessageWndController& w, auto&) { w.form()->m_btnContinue->click(); }, 1},
        WayOut{"StopYes", "zk-7342", WayOut::Full::kNo,
               [](QVErrorMessageWndController& w, auto& shot) {
                   w.form()->m_btnFinishOrQuit->click();
                   shot("question");
                   Answer(w, 0);
               },
               0},
        WayOut{"StopNo", "zk-7342", WayOut::Full::kNo,
               [](QVErrorMessageWndController& w, auto& shot) {
                   w.form()->m_btnFinishOrQuit->click();
                   shot("question");
                   Answer(w, 2);
               },
               1},
        // Cancel goes back to the window; Escape is Stop and asks again.
        WayOut{"StopCancelEscapeNo", "zk-7342", WayOut::Full::kNo,
               [](QVErrorMessageWndController& w, auto&) {
                   w.form()->m_btnFinishOrQuit->click();
                   Answer(w, 1);
                   EXPECT_TRUE(w.isWindowOpenning());
                   QTest::keyClick(w.form(), Qt::Key_Escape);
                   Answer(w, 2);
               },
               1},
        WayOut{"Close", "J2740", WayOut::Full::kAtPress,
               [](QVErrorMessageWndController& w, auto&) { w.form()->m_btnFinishOrQuit->click(); }, 0},
        WayOut{"Escape", "J2740", WayOut::Full::kAtPress,
               [](QVErrorMessageWndController& w, auto&) { QTest::keyClick(w.form(), Qt::Key_Escape); }, 0},
        WayOut{"StopNoAfterTheDiskFilledAtTheFirstSheet", "J2740", WayOut::Full::kOnceRunning,
               [](QVErrorMessageWndController& w, auto& shot) {
                   w.form()->m_btnFinishOrQuit->click();
                   shot("question");
                   Answer(w, 2);
               },
               1}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

// The scanner pulled out once a page is in: the error window opens with the error's title
// and explanation, not an empty frame.
class UnplugMidScan : public ErrorWindowRoadTest {
protected:
    // The escape-code scanners' pages go through the image plug-in.
    static void SetUpTestSuite() { ASSERT_TRUE(test::LoadImagingPlugIn()); }
    void Check(const char* model)
    {
        Start(model);
        if (HasFatalFailure())
            return;
        run->PressButton();
        ASSERT_TRUE(TurnUntil([&] { return road->scan().m_u32PageCnt > 0; }, 60000)) << "no page came in";
        run->Unplug();
        ASSERT_TRUE(TurnUntil([&] { return ErrorWindow() != nullptr; }, 120000))
            << "no error window; monitor status " << road->ui().monitorStatus();
        QApplication::processEvents();
        QVErrorMessageWndController* error = ErrorWindow();
        ASSERT_NE(error, nullptr);
        qv::ui::QVErrorMessageWindowForm* f = error->form();
        EXPECT_TRUE(test::ImageHasContent(
            test::SaveWindowShot(f, QString("ErrorWindowRoad_UnplugMidScan_") + model)));
        EXPECT_EQ(error->getErrorCode(), 54);
        EXPECT_FALSE(f->m_viewHeadMsg->string().empty());
        EXPECT_FALSE(f->m_txtMainMessage->text().trimmed().isEmpty());
    }
};

TEST_F(UnplugMidScan, TheErrorWindowExplainsTheLostScanner)
{
    for (const char* model : {"zk-7342", "J2740", "kT900", "j620"}) {
        SCOPED_TRACE(model);
        Check(model);
        road.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        run.reset();
    }
}

// The button pressed with nothing to scan: the error window tells the user to feed the
// scanner the way it takes paper, the J2180 through its slot, the book scanner on its table.
class NoPaper : public ErrorWindowRoadTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test::LoadImagingPlugIn()); }
};

TEST_F(NoPaper, TheErrorWindowNamesTheFeedOfTheScanner)
{
    struct Case {
        const char* model;
        const char* feed;
        const char* continueText; // the Continue panel's, in the same words
    };
    for (const Case& c : {Case{"j2180", "slot", "Insert the next sheet"}, Case{"hw400", "table", "on the table"}}) {
        SCOPED_TRACE(c.model);
        Start(c.model, 0);
        if (HasFatalFailure())
            return;
        if (run->IsBook())
            static_cast<sim::SimW730Model&>(run->Scanner()).SetPageLines(0); // nothing under the camera
        run->PressButton();
        ASSERT_TRUE(TurnUntil([&] { return ErrorWindow() != nullptr; }, 120000))
            << "no error window; monitor status " << road->ui().monitorStatus();
        QApplication::processEvents();
        QVErrorMessageWndController* error = ErrorWindow();
        qv::ui::QVErrorMessageWindowForm* f = error->form();
        EXPECT_EQ(error->getErrorCode(), 2);
        const std::string message = f->m_txtMainMessage->text().toStdString();
        EXPECT_NE(message.find(c.feed), std::string::npos) << message;
        EXPECT_EQ(message.find("chute"), std::string::npos) << message;
        const std::string continueMessage = f->m_txtContinueMsg->text().toStdString();
        EXPECT_NE(continueMessage.find(c.continueText), std::string::npos) << continueMessage;
        EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, QString("ErrorWindowRoad_NoPaper_") + c.model)));
        f->m_btnFinishOrQuit->click();
        ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); }, 120000));
        road.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        run.reset();
    }
}

} // namespace
