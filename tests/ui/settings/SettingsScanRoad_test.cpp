// The scan-settings window on the application's own road: the tray menu's "Scan
// Settings…" opens it over the coordinator, black and white chosen and applied is what the
// next button press of the simulated first-generation scanner scans, and closing leaves the
// coordinator idle; a searchable PDF in English and A5 applied there give the next scan a
// text layer and A5 in its settings. Prints how long the window took to show.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/shell/ApplicationWiring.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/tray/QVMenuController.h"
#include "app/coordinator/QVUIController.h"
#include "app/windows/WindowFactory.h"
#include "core/Localization.h"
#include "core/log/TraceRing.h"
#include "settings/NConfigMethods.h"
#include "sim/demo/SimulatedRun.h"
#include "support/PdfTools.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "scan/start/PaperSizes.h"
#include "settings/ConfigEnvironment.h"
#include "settings/PageSizeCodes.h"
#include "ui/scan/ScanWindowsRegistration.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowsRegistration.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using app::WindowFactory;

// CPU seconds the process used while the main loop turned for ms of real time.
double CpuWhileIdle(int ms)
{
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    getrusage(RUSAGE_SELF, &after);
    auto secs = [](const rusage& r) {
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    return secs(after) - secs(before);
}

QAction* ActionTitled(QMenu* menu, const std::string& title)
{
    for (QAction* a : menu->actions())
        if (a->text().toStdString() == title)
            return a;
    return nullptr;
}

class SettingsScanRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLog();
        WindowFactory::Clear();
        ui::RegisterSettingsWindows();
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

    // The simulated scanner with sheets, plugged in and connected to the application, and
    // the settings window opened from the tray; null when it did not open.
    ui::QVMainWndController* OpenFromTray(sim::SimulatedRunSheets sheets)
    {
        std::string why;
        run = sim::SimulatedRun::Create("zk-7342", &why, std::move(sheets));
        EXPECT_NE(run, nullptr) << why;
        if (!run)
            return nullptr;
        run->Install();
        road = std::make_unique<app::CoordinatorWiring>(wiring.queue(), QVScanControllerEnvironment{}, &menu);
        EXPECT_EQ(road->construct(), 0u);
        menu.setUIController(&road->ui());
        run->Plug();
        if (!TurnUntil([&] { return road->scan().isAnyDeviceConnecting(); }, 20000))
            return nullptr;
        app::QVUIController& coordinator = road->ui();
        coordinator.updateDockMenu();
        QAction* item = ActionTitled(coordinator.dockMenu(), LocalizedString("DockMenuScanSettings"));
        if (!item || !item->isEnabled())
            return nullptr;
        trayOpened.start();
        item->trigger();
        auto* w = dynamic_cast<ui::QVMainWndController*>(coordinator.getWindowController(19));
        return w && w->mainWindow()->isVisible() ? w : nullptr;
    }
    // Presses the button and waits until the scan has ended.
    bool ScanOnce()
    {
        app::QVUIController& coordinator = road->ui();
        run->PressButton();
        return TurnUntil([&] { return road->scan().m_bScanOrProcessing.load() || coordinator.m_bIsScanning; }, 20000) &&
               TurnUntil([&] { return !road->scan().m_bScanOrProcessing.load() && !coordinator.m_bIsScanning; },
                         180000);
    }

    TempHome home;
    QElapsedTimer trayOpened;
    app::ApplicationWiring wiring;
    std::unique_ptr<sim::SimulatedRun> run;
    app::QVMenuController menu;
    std::unique_ptr<app::CoordinatorWiring> road;
};

TEST_F(SettingsScanRoad, TrayItemOpensTheWindowAndBlackAndWhiteReachesTheNextScan)
{
    const fs::path saveFolder = home.path() / "Pictures";
    fs::create_directories(saveFolder);
    ui::QVMainWndController* w = OpenFromTray({.count = 1});
    ASSERT_TRUE(w);
    std::printf("tray item to window shown: %lld ms\n", static_cast<long long>(trayOpened.elapsed()));
    app::QVUIController& coordinator = road->ui();
    EXPECT_EQ(coordinator.monitorStatus(), 1u);
    EXPECT_EQ(coordinator.windowType(), 19);
    // With the pointer away nothing of the window ticks.
    const double idleOpen = CpuWhileIdle(2000);
    std::printf("CPU over 2 s with the window open, pointer away: %.3f s\n", idleOpen);
    EXPECT_FALSE(w->tabStrip()->shineTimerActive());

    // Black and white, applied, then closed.
    QComboBox* colour = w->scanModeView()->colorModeButton();
    ASSERT_EQ(colour->count(), 4);
    colour->setCurrentIndex(3);
    Q_EMIT colour->activated(3);
    w->applyAction();
    w->closeAction();
    EXPECT_EQ(coordinator.monitorStatus(), 0u);
    EXPECT_EQ(coordinator.windowType(), 0);
    TurnUntil([] { return false; }, 50);
    EXPECT_EQ(coordinator.getWindowController(19), nullptr);
    std::printf("CPU over 2 s with the window closed: %.3f s\n", CpuWhileIdle(2000));

    // The next press scans 1-bit pages.
    ASSERT_TRUE(ScanOnce());
    const auto pdfs = PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u);
    const std::vector<PdfImage> images = PdfImages(pdfs[0]);
    ASSERT_FALSE(images.empty());
    for (const PdfImage& image : images) {
        EXPECT_EQ(image.bpc, 1) << image.page;
        EXPECT_EQ(image.color, "gray") << image.page;
    }
}

TEST_F(SettingsScanRoad, SearchablePdfAndA5AppliedReachTheNextScan)
{
    ui::RegisterScanWindows(); // the searchable-PDF progress window
    const fs::path saveFolder = home.path() / "Pictures";
    fs::create_directories(saveFolder);
    ui::QVMainWndController* w = OpenFromTray({.count = 1, .printedLines = {"Harvest moon", "Orange river"}});
    ASSERT_TRUE(w);
    app::QVUIController& coordinator = road->ui();

    // Searchable PDF in English; its notice answered.
    ui::FileOptionView& option = *w->fileOptionView();
    ASSERT_GT(option.getCurrentOCRLanguageCount(), 0) << "no OCR language installed";
    ASSERT_TRUE(option.searchablePDFBox()->isEnabled());
    if (!option.searchablePDFBox()->isChecked())
        option.searchablePDFBox()->click();
    if (option.sheet())
        option.sheet()->button(0)->click();
    QComboBox* language = option.languageButton();
    const int english = option.getLangPopUpButtonValueFromConfig(10);
    language->setCurrentIndex(english);
    Q_EMIT language->activated(english);
    ASSERT_EQ(option.m_iLanguageValue, 10);

    // A5, as the popup orders it for the interface language.
    ui::PaperSizeSettingView& paper = *w->paperSizeView();
    const int a5 = int(settings::convertPaperSizeFromPlistValueToPopupButtonIndex(3, settings::CurrentLangId())) - 1;
    QComboBox* size = paper.pageSizeButton();
    size->setCurrentIndex(a5);
    Q_EMIT size->activated(a5);
    ASSERT_EQ(paper.m_PageSizeCode, 3);
    ASSERT_TRUE(w->isApplyEnabled());
    w->applyAction();
    long stored = 0;
    settings::NConfigMethods::GetConfig(26, &stored);
    EXPECT_EQ(settings::convertPaperSizeFromPopupButtonIndexToPlistValue(stored, settings::CurrentLangId()), 3);
    w->closeAction();
    TurnUntil([] { return false; }, 50);
    ASSERT_EQ(coordinator.getWindowController(19), nullptr);

    ASSERT_TRUE(ScanOnce());
    EXPECT_EQ(road->scan().m_ScanningSettingForQVCrop.iIsDoSearchablePDF, 1);
    // The scanner's own code for A5.
    EXPECT_EQ(road->scan().m_ScanningSettingForQVCrop.iPageSizeCode, int32_t(scan::kPageA5));
    const auto pdfs = PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u);
    std::string text;
    RunTool("pdftotext " + ShellQuote(pdfs[0]) + " -", &text);
    // A5 is narrower than the printed line: its end is on the page.
    EXPECT_NE(text.find("moon"), std::string::npos) << text;
    // And every page is A5, 148 x 210 mm, within a millimetre.
    for (const auto& box : MediaBoxes(pdfs[0])) {
        EXPECT_NEAR((box[2] - box[0]) * 25.4 / 72, 148, 1.0);
        EXPECT_NEAR((box[3] - box[1]) * 25.4 / 72, 210, 1.0);
    }
}

// The rotation pop-up's 90 degrees clockwise, applied, turns the next scan's pages: the
// A4 sheet comes out lying, its photo block (bottom right on the sheet) at the bottom left.
TEST_F(SettingsScanRoad, RotationAppliedTurnsTheNextScansPages)
{
    const fs::path saveFolder = home.path() / "Pictures";
    fs::create_directories(saveFolder);
    ui::QVMainWndController* w = OpenFromTray({.count = 1});
    ASSERT_TRUE(w);
    QComboBox* rotation = w->scanModeView()->mukihoseiButton();
    int cw90 = -1;
    for (int i = 0; i < rotation->count(); ++i)
        if (rotation->itemText(i).startsWith(QString::fromStdString(LocalizedString(
                rotation->count() == 5 ? "MukiHoseiCW90" : "Duplex_MukiHoseiCW90_RL"))))
            cw90 = i;
    ASSERT_GE(cw90, 0);
    rotation->setCurrentIndex(cw90);
    Q_EMIT rotation->activated(cw90);
    ASSERT_TRUE(w->isApplyEnabled());
    w->applyAction();
    long stored = 0;
    settings::NConfigMethods::GetConfig(14, &stored);
    EXPECT_EQ(stored, 5);
    w->closeAction();
    TurnUntil([] { return false; }, 50);

    ASSERT_TRUE(ScanOnce());
    const auto pdfs = PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u);
    const auto boxes = MediaBoxes(pdfs[0]);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NEAR(boxes[0][2] - boxes[0][0], 842, 3);
    EXPECT_NEAR(boxes[0][3] - boxes[0][1], 595, 3);
    const auto photo = ColouredCentre(pdfs[0], 1);
    ASSERT_GE(photo[0], 0) << "no photo block on page 1";
    EXPECT_LT(photo[0], 0.5);
    EXPECT_GT(photo[1], 0.5);
}

} // namespace
} // namespace qv::test
