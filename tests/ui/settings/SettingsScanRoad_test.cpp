// The scan-settings window on the application's own road: the tray menu's "Scan
// Settings…" opens it over the coordinator, black and white chosen and applied is what the
// next button press of the simulated first-generation scanner scans, and closing leaves the
// coordinator idle; a searchable PDF in English and A5 applied there give the next scan a
// text layer and A5 in its settings. Prints how long the window took to show.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/events/PrivateBus.h"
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
#include "support/WindowShot.h"
#include "scan/start/PaperSizes.h"
#include "settings/ConfigEnvironment.h"
#include "settings/PageSizeCodes.h"
#include "ui/scan/ScanWindowsRegistration.h"
#include "ui/settings/CompressionView.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SaveFolderSettingView.h"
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
        ServeEventsFor(20);
    getrusage(RUSAGE_SELF, &after);
    auto secs = [](const rusage& r) {
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    return secs(after) - secs(before);
}

// The names of the files in folder, sorted.
std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
        return OpenAgain();
    }
    // The settings window opened from the tray of the running road; null when it did not open.
    ui::QVMainWndController* OpenAgain()
    {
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

    // Applies what the window holds and closes it; the stored value of key afterwards.
    long ApplyAndClose(ui::QVMainWndController* w, uint32_t key)
    {
        w->applyAction();
        long stored = -1;
        settings::NConfigMethods::GetConfig(key, &stored);
        w->closeAction();
        TurnUntil([] { return false; }, 50);
        EXPECT_EQ(road->ui().getWindowController(19), nullptr);
        return stored;
    }

    TempHome home;
    // A searchable scan's OCR link takes a name of its own on the session bus: a bus of the
    // test's own, so that tests running side by side do not take it from each other.
    std::optional<PrivateBus> ownBus;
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
    ownBus.emplace();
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

// A rename panel that the test answers from inside the job's end: each showing gets the
// next typed name (Return), and the dialog's replace question gets Yes.
class RenamePanelAnswers {
public:
    explicit RenamePanelAnswers(std::vector<std::string> typed) : m_typed(std::move(typed))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(100);
    }
    std::vector<std::string> proposals; // what each showing proposed
    std::vector<std::string> questions; // the texts of the questions answered Yes

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            questions.push_back(box->text().toStdString());
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            return;
        }
        auto* panel = qobject_cast<QFileDialog*>(modal);
        if (!panel || !panel->isVisible() || proposals.size() >= m_typed.size() || m_answered == panel)
            return;
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        if (!name)
            return;
        m_answered = panel;
        proposals.push_back(name->text().toStdString());
        if (proposals.size() == 1) {
            EXPECT_TRUE(ImageHasContent(SaveWindowShot(panel, "SettingsScanRoad_renamePanel")));
        }
        name->setText(QString::fromStdString(m_typed[proposals.size() - 1] == "+"
                                                 ? proposals.back() + " invoice"
                                                 : m_typed[proposals.size() - 1]));
        // Return from the loop, not from inside this timer's call: the panel's replace
        // question runs its own loop then, in which this timer answers it.
        QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
    }

    std::vector<std::string> m_typed; // "+": the proposal with " invoice" appended
    QTimer m_timer;
    QPointer<QFileDialog> m_answered;
};

TEST_F(SettingsScanRoad, RenameTickedThereGivesTheTypedDateNameWithItsExtension)
{
    ui::RegisterScanWindows(); // the rename panel
    const fs::path saveFolder = home.path() / "Pictures";
    fs::create_directories(saveFolder);
    ui::QVMainWndController* w = OpenFromTray({.count = 1});
    ASSERT_TRUE(w);
    // The Quick Menu (on by default) fixes the renaming off: it is turned off first.
    QCheckBox* quickMenu = w->profileView()->quickMenuBox();
    if (quickMenu->isChecked())
        quickMenu->click();
    w->tabSwitch(ui::kTabSaveFolder);
    QCheckBox* rename = w->saveFolderView()->renameBox();
    ASSERT_TRUE(rename->isEnabled());
    ASSERT_FALSE(rename->isChecked());
    rename->click();
    ASSERT_EQ(ApplyAndClose(w, 45), 1); // "Rename", the key the scan's end reads

    // The date name proposed holds dots; the typed name appended to it keeps ".pdf".
    fs::path typed;
    {
        RenamePanelAnswers answers({"+"});
        ASSERT_TRUE(ScanOnce());
        ASSERT_EQ(answers.proposals.size(), 1u) << "no rename panel";
        EXPECT_NE(answers.proposals[0].find('.'), std::string::npos) << answers.proposals[0];
        typed = saveFolder / (answers.proposals[0] + " invoice.pdf");
        EXPECT_EQ(NamesIn(saveFolder), std::vector<std::string>{typed.filename().string()});
        EXPECT_EQ(PdfInfo(typed)["Pages"], "2");
        EXPECT_TRUE(answers.questions.empty());
    }

    // The next scan's name typed over a file that is there: Yes to the replace question puts
    // the scan under that name, and the old file is gone.
    const fs::path contract = saveFolder / "Contract.pdf";
    std::ofstream(contract) << "the old contract";
    run->LoadSheets({.count = 1});
    RenamePanelAnswers replace({"Contract"});
    ASSERT_TRUE(ScanOnce());
    ASSERT_EQ(replace.proposals.size(), 1u) << "no rename panel";
    EXPECT_EQ(replace.questions.size(), 1u) << "no replace question";
    EXPECT_EQ(NamesIn(saveFolder), (std::vector<std::string>{typed.filename().string(), "Contract.pdf"}));
    EXPECT_EQ(PdfInfo(contract)["Pages"], "2");
}

TEST_F(SettingsScanRoad, TheCompressionEndMarkedSmallerFilesGivesTheSmallerFile)
{
    const fs::path saveFolder = home.path() / "Pictures";
    fs::create_directories(saveFolder);
    struct End {
        std::string label;
        long stored; // the level the quality table reads for it
        uintmax_t size = 0;
    };
    std::vector<End> ends{{LocalizedString("CompressionSmallLabel"), 1}, {LocalizedString("CompressionLargeLabel"), 5}};
    for (End& end : ends) {
        ui::QVMainWndController* w = run ? OpenAgain() : OpenFromTray({.count = 1});
        ASSERT_TRUE(w);
        if (w->m_bMidViewIsHided) // the tabs show only with the details open
            w->detailAction();
        w->tabSwitch(ui::kTabCompression);
        QSlider* slider = w->compressionView()->slider();
        QLabel* mark = nullptr;
        for (QLabel* l : w->compressionView()->contentView()->findChildren<QLabel*>())
            if (l->text().toStdString() == end.label)
                mark = l;
        ASSERT_TRUE(mark) << end.label;
        // The slider goes to the end the label stands at, as the user sees it.
        const bool left = mark->mapToGlobal(mark->rect().center()).x() < slider->mapToGlobal(slider->rect().center()).x();
        slider->setFocus();
        QTest::keyClick(slider, left == !slider->invertedAppearance() ? Qt::Key_Home : Qt::Key_End);
        SaveWindowShot(w->mainWindow(), QStringLiteral("SettingsScanRoad_compression_%1").arg(end.stored));
        EXPECT_EQ(ApplyAndClose(w, 36), end.stored) << end.label; // "QTbl"

        const auto before = PdfsIn(saveFolder);
        if (&end != &ends.front())
            run->LoadSheets({.count = 1});
        ASSERT_TRUE(ScanOnce());
        const auto after = PdfsIn(saveFolder);
        ASSERT_EQ(after.size(), before.size() + 1);
        for (const fs::path& pdf : after)
            if (std::find(before.begin(), before.end(), pdf) == before.end())
                end.size = fs::file_size(pdf);
    }
    std::printf("PDF of one sheet: %ju bytes at the smaller-files end, %ju bytes at the better-quality end\n",
                ends[0].size, ends[1].size);
    EXPECT_LT(ends[0].size * 2, ends[1].size);
}

} // namespace
} // namespace qv::test
