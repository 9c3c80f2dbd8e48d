// The scan window on the application's own road, offscreen: a press on the simulated
// first-generation scanner opens it through the window registration (scanning layout,
// status, summary), the page strip fills with the job's pages, and with continued
// scanning on, the window waits in its continue layout until Finish writes the PDF.
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/windows/WindowFactory.h"
#include "core/Localization.h"
#include "core/log/TraceRing.h"
#include "settings/NConfigMethods.h"
#include "sim/demo/SimulatedRun.h"
#include "support/PdfTools.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/WindowRegistration.h"
#include "ui/scan/QVContinueScanWndControllerW730.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVPopupButton.h"
#include "ui/scan/QVScanImagePreviewW730.h"
#include "ui/scan/QVScanWindowScrollerViewW730.h"
#include "ui/scan/QVScanWndControllerW730.h"
#include "ui/scan/ScanWindowW730Form.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using app::WindowFactory;
using ui::QVScanWndControllerW730;

constexpr int kContinueScanKey = 37;
constexpr int kQuickMenuModeKey = 87;
constexpr int kRenameKey = 45;

class ScanWindowRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLog();
        WindowFactory::Clear();
        ui::RegisterWindows();
    }
    void TearDown() override
    {
        road.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        if (run)
            for (const std::string& e : run->Scanner().ProtocolErrors())
                ADD_FAILURE() << "scanner refused: " << e;
        run.reset();
        WindowFactory::Clear();
        TerminateLog();
    }

    // profile: settings of the profile that scans (the Quick Menu is then turned off).
    void Start(int sheets, std::initializer_list<std::pair<int, long>> profile = {})
    {
        saveFolder = home.path() / "Pictures";
        fs::create_directories(saveFolder);
        std::string why;
        run = sim::SimulatedRun::Create("zk-7342", &why, {.count = sheets});
        ASSERT_NE(run, nullptr) << why;
        run->Install();
        road = std::make_unique<app::CoordinatorWiring>(wiring.queue());
        ASSERT_EQ(road->construct(), 0u);
        run->Plug();
        ASSERT_TRUE(TurnUntil([&] { return road->scan().isAnyDeviceConnecting(); }, 20000));
        if (profile.size() != 0) {
            // The profile scans (the Quick Menu, on by default, is not installed here).
            using settings::NConfigMethods;
            ASSERT_EQ(NConfigMethods::OpenConfig(uint8_t(road->ui().getScanIntValueWithType(0)), false), 0u);
            NConfigMethods::SetConfig(kQuickMenuModeKey, 0L);
            road->ui().setQuickMenu(false, 0);
            for (const auto& [key, value] : profile)
                NConfigMethods::SetConfig(key, value);
            ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
            NConfigMethods::CloseConfig();
        }
    }
    QVScanWndControllerW730* Window()
    {
        return dynamic_cast<QVScanWndControllerW730*>(road->ui().getWindowController(17));
    }
    bool Running() { return road->scan().m_bScanOrProcessing || road->ui().m_bIsScanning; }
    // The page views that hold a page, with their numbers in strip order.
    std::vector<int> PageNumbers()
    {
        std::vector<int> pages;
        ui::QVScanWindowScrollerViewW730* strip = Window()->strip();
        for (int i = 0; i < strip->subviewsCount(); ++i)
            if (strip->viewStateOfIndexView(i) == ui::kViewPage)
                pages.push_back(strip->viewAt(i)->getPageNumber());
        return pages;
    }

    // Three sheets with continued scanning on: the press ends in the continue layout.
    void StartAContinuedJob()
    {
        Start(3, {{kContinueScanKey, 1}});
        ASSERT_NE(Window(), nullptr);
        run->PressButton();
        ASSERT_TRUE(TurnUntil([&] { return Running(); }, 20000));
        WaitForContinueLayout();
    }
    // Finish writes the job's one PDF of so many pages and closes the window.
    void FinishIntoOnePdf(const std::string& pages)
    {
        Window()->form()->m_btnFinish->click();
        ASSERT_TRUE(TurnUntil([&] { return !Running() && !PdfsIn(saveFolder).empty(); }, 60000));
        EXPECT_FALSE(Window()->form()->isVisible());
        const auto pdfs = PdfsIn(saveFolder);
        ASSERT_EQ(pdfs.size(), 1u);
        EXPECT_EQ(PdfInfo(pdfs[0])["Pages"], pages);
    }
    // The job ends in the continue layout (type 14), nothing written yet.
    void WaitForContinueLayout()
    {
        ASSERT_TRUE(TurnUntil([&] { return road->ui().windowType() == 14 || !Running(); }, 180000));
        ASSERT_EQ(road->ui().windowType(), 14) << "PDFs written: " << PdfsIn(saveFolder).size();
        ASSERT_TRUE(Window()->continueController()->isWindowOpenning());
        EXPECT_TRUE(PdfsIn(saveFolder).empty());
    }

    TempHome home;
    app::ApplicationWiring wiring;
    std::unique_ptr<sim::SimulatedRun> run;
    std::unique_ptr<app::CoordinatorWiring> road;
    fs::path saveFolder;
};

TEST_F(ScanWindowRoad, APressShowsTheScanAndItsSixPages)
{
    Start(3);
    QVScanWndControllerW730* w = Window();
    ASSERT_NE(w, nullptr) << "the registration made no scan window";
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return w->isWindowOpenning(); }, 20000));
    ui::ScanWindowW730Form* f = w->form();
    EXPECT_EQ(road->ui().windowType(), 17);
    EXPECT_TRUE(f->isVisible());
    // The status texts in the order they came, and the summary of the profile.
    std::vector<std::string> statuses{f->m_viewScanStatus->string()};
    EXPECT_EQ(statuses.front(), LocalizedString("StatusPreparing"));
    EXPECT_EQ(f->m_txtScanInfo[3]->text().toStdString(), LocalizedString("ScanTypeDuplex"));
    EXPECT_FALSE(f->m_txtScanInfo[1]->text().isEmpty()); // image quality
    EXPECT_FALSE(f->m_txtScanInfo[2]->text().isEmpty()); // colour mode
    EXPECT_FALSE(f->m_txtScanMode->text().isEmpty());    // the profile's name
    bool shot = false;
    ASSERT_TRUE(TurnUntil(
        [&] {
            if (statuses.back() != f->m_viewScanStatus->string())
                statuses.push_back(f->m_viewScanStatus->string());
            if (!shot && PageNumbers().size() >= 2) {
                shot = true;
                EXPECT_TRUE(ImageHasContent(SaveWindowShot(f, "ScanWindowRoad_scanning")));
            }
            return !Running();
        },
        180000));
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[1], LocalizedString("StatusScanningImage"));

    // Six numbered pages, in order; the counts; the window closed; the PDF as before.
    EXPECT_EQ(PageNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(f->m_txtPageCount->text().toStdString(), "6");
    EXPECT_EQ(f->m_txtSheetCount->text().toStdString(), "3");
    EXPECT_FALSE(w->isWindowOpenning());
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(road->ui().windowType(), 0);
    const auto pdfs = PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(PdfInfo(pdfs[0])["Pages"], "6");
}

TEST_F(ScanWindowRoad, TheModeLineNamesTheQuickMenuPreset)
{
    Start(1);
    QVScanWndControllerW730* w = Window();
    ASSERT_NE(w, nullptr);
    road->ui().setQuickMenu(true, 3);
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return w->isWindowOpenning(); }, 20000));
    ui::ScanWindowW730Form* f = w->form();
    // The preset goes by the name the Scan Settings' preset button shows, and the summary
    // shows its values whole.
    EXPECT_EQ(f->m_txtScanMode->text().toStdString(),
              LocalizedString("QuickMenuName") + " - " + LocalizedString("PresetSmallFile"));
    for (QLabel* value : f->m_txtScanInfo) {
        EXPECT_FALSE(value->text().contains(QChar(0x2026))) << value->text().toStdString();
        EXPECT_GE(value->height(), value->heightForWidth(value->width())) << value->text().toStdString();
    }
    EXPECT_TRUE(f->m_txtScanInfo[6]->text().startsWith(QString::fromStdString(LocalizedString("SkipBlankPageCheck"))));
    SaveWindowShot(f, "ScanWindowRoad_quick-menu-preset");
    ASSERT_TRUE(TurnUntil([&] { return !Running(); }, 180000));
    // One sheet of two faces: "1 sheet", "2 pages".
    EXPECT_EQ((f->m_txtSheetCount->text() + " " + f->m_txtSheetCountUnit->text()).toStdString(), "1 sheet");
    EXPECT_EQ((f->m_txtPageCount->text() + " " + f->m_txtPageCountUnit->text()).toStdString(), "2 pages");
}

TEST_F(ScanWindowRoad, WithContinuedScanningTheWindowWaitsAndFinishWritesThePdf)
{
    ASSERT_NO_FATAL_FAILURE(StartAContinuedJob());
    QVScanWndControllerW730* w = Window();
    ui::ScanWindowW730Form* f = w->form();
    ASSERT_TRUE(w->continueController()->isWindowOpenning());
    EXPECT_FALSE(w->isWindowOpenning());
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->m_btnContinue->isVisible());
    EXPECT_TRUE(f->m_btnFinish->isVisible());
    EXPECT_FALSE(f->m_btnScanCancel->isVisible());
    EXPECT_EQ(PageNumbers().size(), 6u);
    EXPECT_TRUE(ImageHasContent(SaveWindowShot(f, "ScanWindowRoad_continue")));

    FinishIntoOnePdf("6");
}

TEST_F(ScanWindowRoad, ContinueScansTwoMoreSheetsIntoTheSamePdf)
{
    ASSERT_NO_FATAL_FAILURE(StartAContinuedJob());
    QVScanWndControllerW730* w = Window();
    ui::ScanWindowW730Form* f = w->form();
    EXPECT_EQ(PageNumbers().size(), 6u);
    QVSheetImageArray& sheets = road->scan().m_arrSheetImage;
    ASSERT_EQ(sheets.Count(), 3u);
    const std::vector<std::shared_ptr<QV_SHEET_IMG>> firstRun{sheets.At(0), sheets.At(1), sheets.At(2)};

    // Two more sheets in the hopper; Continue scans them in the scanning layout again.
    run->LoadSheets({.count = 2});
    f->m_btnContinue->click();
    ASSERT_TRUE(TurnUntil([&] { return road->ui().windowType() == 17; }, 20000));
    EXPECT_TRUE(w->isWindowOpenning());
    EXPECT_TRUE(f->m_btnScanCancel->isVisible());
    ASSERT_NO_FATAL_FAILURE(WaitForContinueLayout());
    EXPECT_EQ(run->SheetsLeft(), 0);
    // The strip kept the first pages and numbered the new ones after them.
    EXPECT_EQ(PageNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(f->m_txtPageCount->text().toStdString(), "10");
    EXPECT_EQ(f->m_txtSheetCount->text().toStdString(), "5");
    // The continued run's sheets went after the first run's, which kept their places.
    EXPECT_EQ(road->scan().m_IMFRStartIndex, 3);
    ASSERT_EQ(sheets.Count(), 5u);
    for (size_t i = 0; i < firstRun.size(); ++i)
        EXPECT_EQ(sheets.At(i), firstRun[i]) << "sheet " << i;

    FinishIntoOnePdf("10");
}

TEST_F(ScanWindowRoad, AProfileThatRenamesShowsThePanelAndTheTypedNameIsTheFiles)
{
    Start(2, {{kRenameKey, 1}});
    // The panel runs modally inside the job's end: a timer answers it from within.
    std::string proposal, folder;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible())
            return;
        answer.stop();
        EXPECT_EQ(road->ui().windowType(), 22);
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        proposal = name->text().toStdString();
        folder = panel->directory().absolutePath().toStdString();
        EXPECT_TRUE(ImageHasContent(SaveWindowShot(panel, "ScanWindowRoad_renamePanel")));
        name->setText("Minutes");
        QTest::keyClick(name, Qt::Key_Return);
    });
    answer.start(100);
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return Running(); }, 20000));
    ASSERT_TRUE(TurnUntil([&] { return !Running(); }, 180000));
    EXPECT_FALSE(proposal.empty()) << "no rename panel";
    EXPECT_EQ(fs::path(folder), saveFolder);
    EXPECT_EQ(road->ui().windowType(), 0);
    const auto pdfs = PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(pdfs[0].filename(), "Minutes.pdf");
    EXPECT_EQ(PdfInfo(pdfs[0])["Pages"], "4");
}

// Escape on the rename panel asks whether to delete the scan; Yes deletes it, so a bare
// Return (the answer of a user who only confirms) keeps the PDF under its own name.
TEST_F(ScanWindowRoad, ReturnOnTheQuestionAfterEscapeOnTheRenamePanelKeepsThePdf)
{
    Start(1, {{kRenameKey, 1}});
    bool escaped = false;
    std::string question, defaultAnswer;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* panel = qobject_cast<QFileDialog*>(modal); panel && panel->isVisible() && !escaped) {
            escaped = true;
            QWidget* keys = QApplication::focusWidget();
            QTest::keyClick(keys && keys->window() == panel ? keys : panel, Qt::Key_Escape);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible() && question.empty()) {
            answer.stop();
            question = box->text().toStdString() + "|" + box->informativeText().toStdString();
            defaultAnswer = box->defaultButton() ? box->defaultButton()->text().toStdString() : "";
            SaveWindowShot(box, "ScanWindowRoad_renameCancelledQuestion");
            QWidget* keys = QApplication::focusWidget();
            QTest::keyClick(keys && keys->window() == box ? keys : box, Qt::Key_Return);
        }
    });
    answer.start(100);
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return Running(); }, 20000));
    ASSERT_TRUE(TurnUntil([&] { return !Running(); }, 180000));
    ASSERT_TRUE(escaped) << "no rename panel";
    ASSERT_NE(question.find("was not renamed"), std::string::npos) << question;
    EXPECT_EQ(defaultAnswer, LocalizedString("SheetWindowNoText"));
    const auto pdfs = PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u) << "Return deleted the scan";
    EXPECT_EQ(PdfInfo(pdfs[0])["Pages"], "2");
}

} // namespace
} // namespace qv::test
