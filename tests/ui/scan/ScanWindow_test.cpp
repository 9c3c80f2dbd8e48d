// The scan window over a recording host: the routing of previews by family, the layouts
// with their keys and pictures, the continue layout's buttons and the Continue button's
// long click.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>


#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/Localization.h"
#include "core/files/TempFolders.h"
#include "platform/clock/VirtualClock.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/scan/ClockTimer.h"
#include "ui/scan/FakeScanWindowHost.h"
#include "ui/scan/QVContinueScanInfoView.h"
#include "ui/scan/QVContinueScanWndControllerW730.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVErrorMessageWndView.h"
#include "ui/scan/QVPopupButton.h"
#include "ui/scan/QVScanImagePreviewW730.h"
#include "ui/scan/QVScanWindowScrollerViewW730.h"
#include "ui/scan/QVScanWndControllerW730.h"
#include "ui/scan/ScanWindowW730Form.h"

namespace qv::ui {
namespace {

std::vector<uint8_t> Jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 245));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::unique_ptr<QVScanPreview> Preview(std::vector<uint8_t> data, int type)
{
    auto p = std::make_unique<QVScanPreview>();
    p->size = long(data.size());
    p->data = std::move(data);
    p->type = type;
    return p;
}

// Every widget of the form that takes the focus or a click has a name.
void ExpectNamedControls(QWidget* form)
{
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w)) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
        }
    }
}

// The strip in the middle: below what heads the layout, above the visible buttons (Cancel
// while scanning); its page views left to right, then top down.
void ExpectStripInTheMiddle(ScanWindowW730Form* f, QWidget* heading)
{
    const QRect strip = f->m_viewScanWindowScrollerView->geometry();
    EXPECT_TRUE(f->m_viewScanWindowScrollerView->isVisible());
    EXPECT_TRUE(heading->isVisible());
    EXPECT_GT(strip.top(), heading->geometry().bottom());
    int below = 0;
    for (QPushButton* b : {f->m_btnScanCancel, static_cast<QPushButton*>(f->m_btnContinue), f->m_btnFinish}) {
        if (b->isVisible()) {
            ++below;
            EXPECT_GT(b->geometry().top(), strip.bottom()) << b->accessibleName().toStdString();
        }
    }
    EXPECT_GT(below, 0);
    // No empty band between the top's texts and the strip, nor anywhere else.
    const QStringList bands = test::EmptyBands(f, 24);
    EXPECT_TRUE(bands.isEmpty()) << "empty bands " << bands.join(", ").toStdString();
    QVScanWindowScrollerViewW730* views = f->m_viewScanWindowScrollerView;
    for (int i = 1; i < views->subviewsCount(); ++i) {
        const QPoint a = views->viewAt(i - 1)->pos(), b = views->viewAt(i)->pos();
        EXPECT_TRUE((b.y() == a.y() && b.x() > a.x()) || (b.y() > a.y() && b.x() < a.x())) << "view " << i;
    }
}

class ScanWindow : public ::testing::Test {
protected:
    ScanWindow()
    {
        QVScanWndControllerW730::RegisterForm();
        w = std::make_unique<QVScanWndControllerW730>([this] { return &host; }, [this] { return &lock; });
        host.summary.profileName = "Standard";
        host.summary.applicationName = "Viewer";
        host.summary.resolution = 2;
        host.summary.colour = 1;
        host.summary.fileFormat = 1;
        host.summary.compression = 3;
        host.summary.pageSizeSheetFed = 1;
        host.summary.blankSkip = 1;
        host.summary.rotation = 1;
        host.facts.deviceName = "zk-7342";
    }
    ScanWindowW730Form* F() { return w->form(); }
    void OpenScanning(int type = 1)
    {
        ASSERT_EQ(w->openWndNibFile(), 0);
        ASSERT_EQ(w->openWnd(type, true), 0);
    }
    // The strip's views that hold a page, by status.
    std::vector<int> Statuses()
    {
        std::vector<int> out;
        for (int i = 0; i < w->strip()->subviewsCount(); ++i)
            out.push_back(w->strip()->viewStateOfIndexView(i));
        return out;
    }

    std::mutex lock;
    test::FakeScanWindowHost host;
    std::unique_ptr<QVScanWndControllerW730> w;
};

TEST_F(ScanWindow, TheScanningLayout)
{
    host.queries[7] = 0;
    OpenScanning();
    EXPECT_TRUE(w->isWindowOpenning());
    EXPECT_EQ(host.windowType, 17);
    EXPECT_EQ(F()->m_viewScanStatus->string(), LocalizedString("StatusPreparing"));
    EXPECT_TRUE(w->timerRunning());
    EXPECT_EQ(F()->m_txtScanMode->text().toStdString(), "Standard");
    EXPECT_EQ(F()->m_txtScanInfo[3]->text().toStdString(), LocalizedString("ScanTypeDuplex"));
    // "Others" shows its whole text at the narrowest window: it wraps within its field, and
    // the counts below it stay clear of it.
    const std::string others = LocalizedString("BlankSkip") + ", " + LocalizedString("SummaryRotationAuto");
    QLabel* othersField = F()->m_txtScanInfo[6];
    EXPECT_EQ(F()->width(), ScanWindowW730Form::kMinWidth);
    EXPECT_EQ(othersField->text().toStdString(), others);
    EXPECT_GE(othersField->height(), othersField->heightForWidth(othersField->width()));
    EXPECT_LE(othersField->geometry().bottom(), F()->m_txtPageCount->geometry().top());
    EXPECT_LT(F()->m_txtSheetCount->geometry().bottom(), F()->m_viewScanWindowScrollerView->geometry().top());
    // A scanning placeholder waits for the first page.
    EXPECT_EQ(Statuses(), std::vector<int>{kViewScanning});
    w->updateStatus(FourCC("ssas"));
    EXPECT_EQ(F()->m_viewScanStatus->string(), LocalizedString("StatusScanningImage"));
    for (int i = 0; i < 6; ++i) {
        w->setScanningPreview(Preview(Jpeg(120, 170), 1));
        w->timerAction();
    }
    w->scanComplete(6);
    host.sheetsScanned = 3;
    w->updateSheetCount();
    EXPECT_EQ(F()->m_txtPageCount->text(), "6");
    EXPECT_EQ(F()->m_txtSheetCount->text(), "3");
    EXPECT_EQ(F()->m_txtPageCountUnit->text().toStdString(), LocalizedString("ScanWndPageUnit"));
    // The strip in the middle, Cancel below it; page views left to right, top down.
    ExpectStripInTheMiddle(F(), F()->m_txtScanInfo[0]);
    EXPECT_GT(w->strip()->viewAt(5)->y(), w->strip()->viewAt(0)->y());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(F(), "ScanWindow_scanning")));
    ExpectNamedControls(F());
    // Tab from Help goes to Cancel; Return cancels nothing while scanning.
    F()->activateWindow();
    F()->m_btnHelp->setFocus();
    QTest::keyClick(F()->m_btnHelp, Qt::Key_Tab);
    EXPECT_EQ(F()->focusWidget(), F()->m_btnScanCancel);
    F()->m_viewScanWindowScrollerView->setFocus();
    QTest::keyClick(F(), Qt::Key_Return);
    EXPECT_TRUE(F()->m_btnScanCancel->isEnabled());
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "cancelScan"), 0);

    // Esc acts as the close box: a cancel, the window stays open.
    QTest::keyClick(F(), Qt::Key_Escape);
    EXPECT_EQ(host.log.back(), "cancelScan");
    EXPECT_FALSE(F()->m_btnScanCancel->isEnabled());
    EXPECT_TRUE(w->isWindowOpenning());
    w->closeWindow();
    EXPECT_FALSE(F()->isVisible());
    EXPECT_EQ(host.windowType, 0);
    // Size and origin were saved.
    EXPECT_EQ(host.main[107], F()->width());
    EXPECT_TRUE(host.profile.count(72));
}

// The summary speaks as the settings window does: the same names for the colour modes, the
// blank-page setting and the Quick Menu presets, one spelling; the counts say "1 page" and
// "2 pages". Each state is opened from the scanning layout and pictured.
TEST_F(ScanWindow, TheSummaryNamesWhatTheSettingsWindowNamesAndCountsInTheRightNumber)
{
    struct Case {
        const char* name;
        int colour;     // the profile's colour mode
        int quickMenu;  // the Quick Menu preset, 0 for none
        int pages, sheets;
        const char* colourKey;   // the settings window's name for the colour mode
        const char* presetKey;   // and for the preset
        const char* pageUnit;
        const char* sheetUnit;
    };
    const Case cases[] = {
        {"auto-one", 1, 0, 1, 1, "ColorModeAutoItem", nullptr, "page", "sheet"},
        {"colour-recommended", 2, 2, 2, 1, "ColorModeColorItem", "PresetRecommended", "pages", "sheet"},
        {"grey-small-file", 4, 3, 4, 2, "ColorModeGrayItem", "PresetSmallFile", "pages", "sheets"},
        {"bw-high-quality", 3, 4, 0, 0, "ColorModeBWItem", "PresetHighQuality", "pages", "sheets"},
        {"custom", 2, 1, 1, 2, "ColorModeColorItem", "PresetCustomize", "page", "sheets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.summary.colour = c.colour;
        host.summary.quickMenu = c.quickMenu != 0;
        host.summary.quickMenuMode = c.quickMenu;
        host.queries[7] = c.pages;
        host.sheetsScanned = uint32_t(c.sheets);
        OpenScanning();
        EXPECT_EQ(F()->m_txtScanInfoTitle[2]->text().toStdString(), LocalizedString("ColorModeLabel"));
        EXPECT_EQ(F()->m_txtScanInfo[2]->text().toStdString(), LocalizedString(c.colourKey));
        EXPECT_EQ(F()->m_txtScanInfo[6]->text().toStdString(),
                  LocalizedString("SkipBlankPageCheck") + ", " + LocalizedString("SummaryRotationAuto"));
        if (c.presetKey) {
            EXPECT_EQ(F()->m_txtScanMode->text().toStdString(),
                      LocalizedString("QuickMenuName") + " - " + LocalizedString(c.presetKey));
        }
        EXPECT_EQ(F()->m_txtPageCount->text().toStdString() + " " + F()->m_txtPageCountUnit->text().toStdString(),
                  std::to_string(c.pages) + " " + c.pageUnit);
        EXPECT_EQ(F()->m_txtSheetCount->text().toStdString() + " " + F()->m_txtSheetCountUnit->text().toStdString(),
                  std::to_string(c.sheets) + " " + c.sheetUnit);
        EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(F(), QString("ScanWindow_summary_") + c.name)));
        w->closeWindow();
    }
    // The counts follow the job: the first page and sheet in, then the second.
    host.queries[7] = 0;
    host.sheetsScanned = 0;
    OpenScanning();
    w->scanComplete(1);
    host.sheetsScanned = 1;
    w->updateSheetCount();
    EXPECT_EQ(F()->m_txtPageCountUnit->text().toStdString(), "page");
    EXPECT_EQ(F()->m_txtSheetCountUnit->text().toStdString(), "sheet");
    w->scanComplete(2);
    host.sheetsScanned = 2;
    w->updateSheetCount();
    EXPECT_EQ(F()->m_txtPageCountUnit->text().toStdString(), "pages");
    EXPECT_EQ(F()->m_txtSheetCountUnit->text().toStdString(), "sheets");
    w->closeWindow();
}

TEST_F(ScanWindow, PreviewsRouteByFamilyAndACorruptJpegIsNoImage)
{
    struct Case {
        int hardwareType;
        std::vector<int> types; // previews in order; 99 a corrupt JPEG, -1 no data
        std::vector<int> statuses;
        int idle; // idle ticks after the previews
    };
    const Case cases[] = {
        // sheet-fed: pages fill the placeholder; a corrupt JPEG counts as an idle tick
        {0, {1, 99}, {kViewPage}, 1},
        // overhead: a corrupt JPEG resets the idle count
        {40, {1, 99}, {kViewPage}, 0},
        // start-of-sheet markers draw nothing
        {0, {4, 4}, {kViewScanning}, 14},
    };
    for (const Case& c : cases) {
        host.queries[1] = c.hardwareType;
        w = std::make_unique<QVScanWndControllerW730>([this] { return &host; }, [this] { return &lock; });
        OpenScanning();
        for (int t : c.types) {
            std::vector<uint8_t> bytes = t == 99 ? std::vector<uint8_t>{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'} : Jpeg(60, 80);
            w->setScanningPreview(Preview(t < 0 ? std::vector<uint8_t>() : bytes, t == 99 ? 1 : t));
        }
        w->timerAction();
        std::vector<int> statuses = Statuses();
        // The sheet-fed placeholder for the next page may follow.
        if (c.hardwareType < 30 && statuses.size() > c.statuses.size() && statuses.back() == kViewScanning)
            statuses.pop_back();
        EXPECT_EQ(statuses, c.statuses) << c.hardwareType;
        EXPECT_EQ(w->idleTicks(), c.idle) << c.hardwareType;
        w->closeWindow();
    }
    // Portable family: the first image of a sheet fills the placeholder, the next ones are
    // inserted before it; a marker starts the next sheet.
    host.queries[1] = 31;
    host.firstPageDrawn = false;
    w = std::make_unique<QVScanWndControllerW730>([this] { return &host; }, [this] { return &lock; });
    OpenScanning(); // with its placeholder for the sheet
    w->setScanningPreview(Preview(Jpeg(60, 80), 1));
    w->setScanningPreview(Preview(Jpeg(60, 80), 1));
    w->timerAction();
    EXPECT_TRUE(host.firstPageDrawn);
    EXPECT_EQ(Statuses(), (std::vector<int>{kViewPage, kViewPage}));
    w->setScanningPreview(Preview({}, 4));
    w->timerAction();
    EXPECT_FALSE(host.firstPageDrawn);
}

TEST_F(ScanWindow, AnIdleStripGetsItsPlaceholderOnTheFifteenthTick)
{
    OpenScanning();
    w->setScanningPreview(Preview(Jpeg(60, 80), 1));
    w->timerAction();
    ASSERT_EQ(Statuses(), std::vector<int>{kViewPage});
    for (int tick = 1; tick <= 14; ++tick) {
        w->timerAction();
        EXPECT_EQ(Statuses().size(), 1u) << tick;
    }
    w->timerAction();
    EXPECT_EQ(Statuses(), (std::vector<int>{kViewPage, kViewScanning}));
}

TEST_F(ScanWindow, TimerScanLayoutAndItsStopFlags)
{
    host.queries[1] = 40;
    host.timerScan = true;
    OpenScanning();
    EXPECT_EQ(F()->m_btnScanCancel->text().toStdString(), LocalizedString("ContinueScanBtn"));
    // The Continue button serves as Pause.
    EXPECT_TRUE(F()->m_btnContinue->isVisible());
    EXPECT_TRUE(F()->m_viewTimerScanDetailView->isVisible() || F()->m_viewTimerScanAbstractView->isVisible());
    w->createAndSetNewScanPreviewForCountdown(3);
    EXPECT_EQ(Statuses().back(), kViewCountdown);
    w->drawCountdownAnimation(2.75);
    ExpectStripInTheMiddle(F(), F()->m_viewScanStatus);
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(F(), "ScanWindow_timerScan")));
    ExpectNamedControls(F());
    // Close box: 3; pause: 1; Cancel: 2. The unfinished countdown view goes.
    QTest::keyClick(F(), Qt::Key_Escape);
    EXPECT_EQ(host.stopFlag, 3);
    EXPECT_NE(Statuses().empty() ? -1 : Statuses().back(), kViewCountdown);
    w->pauseTimerScanAction();
    EXPECT_EQ(host.stopFlag, 1);
    w->cancelScanAction();
    EXPECT_EQ(host.stopFlag, 2);
    // 0 seconds: a plain placeholder.
    w->createAndSetNewScanPreviewForCountdown(0);
    EXPECT_EQ(Statuses().back(), kViewScanning);
}

TEST_F(ScanWindow, TheContinueLayoutAndItsButtons)
{
    OpenScanning();
    for (int i = 0; i < 3; ++i)
        w->setScanningPreview(Preview(Jpeg(120, 170), 1));
    w->timerAction();
    ASSERT_EQ(w->updateLayout(0, false), 0);
    QVContinueScanWndControllerW730* c = w->continueController();
    ASSERT_EQ(c->openWindow(), 0);
    EXPECT_EQ(host.windowType, 14);
    EXPECT_FALSE(w->isWindowOpenning());
    EXPECT_TRUE(c->isWindowOpenning());
    EXPECT_FALSE(w->timerRunning());
    EXPECT_FALSE(F()->m_btnScanCancel->isVisible());
    EXPECT_TRUE(F()->m_btnFinish->isVisible());
    EXPECT_EQ(F()->m_viewContinueWndTitle->string(), LocalizedString("ContinueWndTitle"));
    // The unfinished placeholder went; the pages stayed.
    EXPECT_EQ(Statuses(), (std::vector<int>{kViewPage, kViewPage, kViewPage}));
    ExpectStripInTheMiddle(F(), F()->m_viewContinueWndTitle);
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(F(), "ScanWindow_continue")));
    ExpectNamedControls(F());
    // The arrow keys move the strip's selection.
    w->strip()->setMouseEffect(true);
    w->strip()->drawPageFrameWithSelectIndex(1);
    F()->activateWindow();
    QTest::keyClick(F(), Qt::Key_Right);
    EXPECT_EQ(w->strip()->currentSelectedPage(), 2);
    // Tab: Help, Continue, Finish.
    F()->m_btnHelp->setFocus();
    QTest::keyClick(F()->m_btnHelp, Qt::Key_Tab);
    EXPECT_EQ(F()->focusWidget(), F()->m_btnContinue);
    QTest::keyClick(F()->m_btnContinue, Qt::Key_Tab);
    EXPECT_EQ(F()->focusWidget(), F()->m_btnFinish);
    EXPECT_EQ(c->helpKey(), "ContinueScanURL");
    // Return presses the default button, Continue, wherever the focus is: it marks the
    // sheets and continues the job.
    QTest::keyClick(F()->m_btnHelp, Qt::Key_Tab); // the focus left Continue
    QTest::keyClick(F(), Qt::Key_Return);
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "continueScan"), host.log.end());
    // Finish with pages hands over to the crop handling.
    host.log.clear();
    F()->m_btnFinish->click();
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "doCropBySetting launch"), host.log.end());
    EXPECT_FALSE(c->isWindowOpenning());
    EXPECT_EQ(host.endResult, -1);
}

TEST_F(ScanWindow, FinishOnAnEmptyStripEndsTheJobWith99)
{
    host.flags[2] = false; // no placeholder: nothing was scanned
    ASSERT_EQ(w->openWndNibFile(), 0);
    ASSERT_EQ(w->openWnd(0, false), 0);
    QVContinueScanWndControllerW730* c = w->continueController();
    ASSERT_TRUE(c->isWindowOpenning());
    ASSERT_EQ(w->strip()->subviewsCount(), 0);
    // Space presses the focused button; Finish has it on an empty strip through Tab.
    F()->m_btnFinish->setFocus();
    QTest::keyClick(F()->m_btnFinish, Qt::Key_Space);
    EXPECT_EQ(host.endResult, 99);
    EXPECT_EQ(host.log.back(), "soer");
    EXPECT_FALSE(c->isWindowOpenning());
}

// In an overhead job a page chosen in the continue layout's strip goes into the crop
// editor's exchange file with its sheet, scan and crop indices, and a stand-in editor
// starts on that file: the window is disabled and reports type 15 while it runs, and
// comes back with type 14 at the first 2-second check after it has ended.
TEST_F(ScanWindow, AChosenOverheadPageOpensInTheCropEditor)
{
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    test::TempHome home;
    platform::ScopedVirtualClock clock;
    test::ScopedEnv env;
    env.Set("QV_RESOURCES_DIR", (home.path() / "res").string());
    const fs::path args = home.path() / "editor-args.txt", quit = home.path() / "quit";
    const fs::path editor = home.path() / "res/QVCrop.app/Contents/MacOS/QVCrop";
    test::WriteFile(editor, "#!/bin/sh\necho \"$*\" > '" + args.string() + "'\nwhile [ ! -e '" + quit.string() +
                                "' ]; do sleep 0.05; done\n");
    fs::permissions(editor, fs::perms::owner_all);
    std::vector<std::string> previews;
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> jpeg = Jpeg(120, 170);
        previews.push_back((home.path() / ("p" + std::to_string(i) + ".jpg")).string());
        std::ofstream(previews.back(), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                                std::streamsize(jpeg.size()));
    }
    // Two pages: the first with one crop result, the second with two.
    host.queries[0] = host.queries[1] = 40;
    host.queries[10] = 2;
    host.sheets = {{40, "", "", {previews[0]}}, {40, "", "", {previews[1], previews[2]}}};
    OpenScanning(0);
    ASSERT_EQ(w->updateLayout(0, false), 0);
    QVContinueScanWndControllerW730* c = w->continueController();
    ASSERT_EQ(c->openWindow(), 0);
    w->strip()->displayAllPreviewImages();
    ASSERT_EQ(w->strip()->subviewsCount(), 3);
    auto chosen = [&] {
        return std::count_if(host.log.begin(), host.log.end(), [](const std::string& l) { return l.rfind("crop plist", 0) == 0; });
    };

    // A sheet-fed job has no crop editor.
    host.facts.hardwareType = 14;
    QTest::mouseClick(w->strip()->viewAt(2), Qt::LeftButton);
    EXPECT_EQ(chosen(), 0);

    host.facts.hardwareType = 40;
    QTest::mouseClick(w->strip()->viewAt(2), Qt::LeftButton);
    std::string temp;
    ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
    const std::string exchange = (fs::path(temp) / "CropInfo.plist").string();
    ASSERT_EQ(chosen(), 1);
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "crop plist " + exchange + " 1 1 1 2 front"), host.log.end());
    ASSERT_TRUE(c->cropEditorRunning());
    EXPECT_EQ(host.windowType, 15);
    EXPECT_EQ(host.log.back(), "enable 14 off");
    for (int i = 0; i < 500 && test::ReadFile(args).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(test::ReadFile(args), exchange + "\n");
    // While it runs another page opens nothing.
    QTest::mouseClick(w->strip()->viewAt(0), Qt::LeftButton);
    EXPECT_EQ(chosen(), 1);

    test::WriteFile(quit, "");
    for (int i = 0; i < 500 && c->cropEditorRunning(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(c->cropEditorRunning());
    clock->Advance(1s);
    ClockTimer::FireDue();
    EXPECT_EQ(host.windowType, 15);
    clock->Advance(1s);
    ClockTimer::FireDue();
    EXPECT_EQ(host.windowType, 14);
    EXPECT_EQ(host.log.back(), "enable 14 on");

    // The first page, the editor not installed: the exchange file is still written.
    fs::remove(editor);
    QTest::mouseClick(w->strip()->viewAt(0), Qt::LeftButton);
    EXPECT_EQ(host.log.back(), "crop plist " + exchange + " 0 0 0 2 front");
    EXPECT_FALSE(c->cropEditorRunning());
    EXPECT_EQ(host.windowType, 14);
}

// The continue layout's title and message by model, with the window type, the buttons and
// the help page.
TEST_F(ScanWindow, TheContinueTableByModel)
{
    struct Case {
        int hardwareType, finishFlag, continueSetting, continueMode;
        bool camera;
        int connected; // 150: two scanners connected
        const char* title;
        const char* message; // a key; with %@ the device name is in it
        int windowType;
        bool continueShown, finishShown;
        const char* help;
    };
    const Case cases[] = {
        {31, 1, 0, 0, false, 31, "ContinueWndTitleA3J2180", "ContinueMsgA3J2180", 16, false, false, "ContinueScanURL"},
        {31, 0, 0, 0, false, 31, "ContinueWndTitle", "ContinueMSGJ2180", 14, false, true, "ContinueScanURL"},
        {40, 0, 1, 0, false, 40, "TimerScanContinueWndTitle", "TimerScanContinueWndMsg", 14, true, true, "ScanWindowURL"},
        {40, 0, 1, 1, false, 40, "TurnOverPageContinueWndTitle", "TurnOverPageContinueWndMsg", 14, true, true,
         "ContinueScanURL"},
        {40, 0, 1, 1, true, 150, "ContinueWndTitle", "ContinueWndMSGW730", 14, true, true, "ContinueScanURL"},
        {0, 0, 0, 0, false, 0, "ContinueWndTitle", "ContinueWndMSGJ2XXX", 14, true, true, "ContinueScanURL"},
    };
    for (const Case& c : cases) {
        host.queries[0] = c.connected;
        host.queries[1] = c.hardwareType;
        host.queries[6] = c.finishFlag;
        host.facts = {.hardwareType = c.hardwareType, .connectedDeviceType = c.connected, .scanFinishFlag = c.finishFlag,
                      .cameraDetection = c.camera, .continueSetting = c.continueSetting,
                      .continueMode = c.continueMode, .deviceName = "zk-scanner"};
        w = std::make_unique<QVScanWndControllerW730>([this] { return &host; }, [this] { return &lock; });
        OpenScanning();
        ASSERT_EQ(w->updateLayout(0, false), 0);
        ASSERT_EQ(w->continueController()->openWindow(), 0);
        const std::string at = c.title + std::string(" ") + std::to_string(c.hardwareType);
        const std::string title = F()->m_viewContinueWndTitle->string();
        EXPECT_EQ(title.rfind(LocalizedString(c.title), 0), 0u) << at << ": " << title;
        EXPECT_EQ(title.find("zk-scanner") != std::string::npos, c.connected >= 150) << at << ": " << title;
        const std::string message = F()->m_txtContinueMsg->text().toStdString();
        const std::string key = LocalizedString(c.message);
        if (key.find("%@") != std::string::npos)
            EXPECT_EQ(message, key.substr(0, key.find("%@")) + "zk-scanner" + key.substr(key.find("%@") + 2)) << at;
        else
            EXPECT_EQ(message, key) << at;
        EXPECT_EQ(host.windowType, c.windowType) << at;
        EXPECT_EQ(F()->m_btnContinue->isVisible(), c.continueShown) << at;
        EXPECT_EQ(F()->m_btnFinish->isVisible(), c.finishShown) << at;
        EXPECT_EQ(w->continueController()->helpKey(), c.help) << at;
        // Tab from Help: Continue, or Finish where the scanner's button continues.
        if (c.finishShown) {
            F()->activateWindow();
            F()->m_btnHelp->setFocus();
            QTest::keyClick(F()->m_btnHelp, Qt::Key_Tab);
            EXPECT_EQ(F()->focusWidget(), c.continueShown ? static_cast<QWidget*>(F()->m_btnContinue) : F()->m_btnFinish)
                << at;
        }
        w->closeWindow();
    }
}

TEST_F(ScanWindow, TheA3HalfOfThePortableFamilyWaitsWithoutFinish)
{
    host.queries[1] = 31;
    host.queries[0] = 31;
    host.queries[6] = 1;
    host.facts.hardwareType = 31;
    host.facts.scanFinishFlag = 1;
    OpenScanning();
    ASSERT_EQ(w->updateLayout(0, false), 0);
    ASSERT_EQ(w->continueController()->openWindow(), 0);
    EXPECT_EQ(host.windowType, 16);
    EXPECT_FALSE(F()->m_btnFinish->isVisible());
    EXPECT_TRUE(F()->m_btnScanCancel->isVisible());
    EXPECT_FALSE(F()->m_btnContinue->isVisible()); // the scanner's button continues
    ExpectStripInTheMiddle(F(), F()->m_viewContinueWndTitle);
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(F(), "ScanWindow_a3Half")));
    ExpectNamedControls(F());
    // Esc acts as the close box: the half is cancelled with the scan.
    QTest::keyClick(F(), Qt::Key_Escape);
    EXPECT_EQ(host.log.back(), "cancelScan");
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(F()->m_viewContinueScanInfoBaseView, "ScanWindow_panel")));
}

// Every picture the layouts and the page views name is in the resources.
TEST_F(ScanWindow, TheLayoutsAndPageViewsShowTheirPictures)
{
    struct Case {
        int hardwareType;
        bool eScan, longPage;
    };
    const Case cases[] = {{0, false, false}, {16, false, true}, {16, true, true}, {40, false, false}, {40, true, false}};
    for (const Case& c : cases) {
        host.queries[1] = c.hardwareType;
        host.flags[3] = c.eScan;
        host.flags[1] = c.longPage;
        host.facts.hardwareType = c.hardwareType;
        host.facts.eScanMode = c.eScan;
        w = std::make_unique<QVScanWndControllerW730>([this] { return &host; }, [this] { return &lock; });
        OpenScanning();
        const std::string at = std::to_string(c.hardwareType) + (c.eScan ? " e-Scan" : "") + (c.longPage ? " long" : "");
        EXPECT_FALSE(F()->m_imgViewScanWndIcon->pixmap().isNull()) << at;
        EXPECT_FALSE(F()->m_imgWndLine->pixmap().isNull()) << at;
        // A scanning placeholder with its twelve frames, one shown.
        w->createAndSetNewScanPreview();
        QVScanImagePreviewW730* placeholder = w->strip()->viewAt(w->strip()->subviewsCount() - 1);
        EXPECT_EQ(placeholder->animationFrames(), 12u) << at;
        EXPECT_FALSE(placeholder->drawingView()->image().isNull()) << at;
        if (c.hardwareType >= 40) {
            // The overhead scanner's waits: countdown frames from the longest wait down to
            // the last tenth, and the page-turn wait's two frames.
            w->createAndSetNewScanPreviewForCountdown(10);
            for (double left : {10.0, 7.35, 2.75, 0.05}) {
                QVScanImagePreviewW730* countdown = w->strip()->viewAt(w->strip()->subviewsCount() - 1);
                countdown->drawingView()->setImage(QImage());
                w->drawCountdownAnimation(left);
                EXPECT_FALSE(countdown->drawingView()->image().isNull()) << at << " " << left;
            }
            w->createAndSetNewScanPreviewForClass1();
            EXPECT_EQ(w->strip()->viewAt(w->strip()->subviewsCount() - 1)->animationFrames(), 2u) << at;
        }
        // The continue layout's icon, the finish icon and the info panel's icons.
        ASSERT_EQ(w->updateLayout(0, false), 0);
        ASSERT_EQ(w->continueController()->openWindow(), 0);
        EXPECT_FALSE(F()->m_imgContinueWndIcon->pixmap().isNull()) << at;
        QVContinueScanInfoView* panel = F()->m_viewSingleDeviceDetailInfoView;
        EXPECT_FALSE(panel->m_viewSelectDeviceIcon->pixmap().isNull()) << at;
        EXPECT_FALSE(panel->m_viewSaveFileIcon->pixmap().isNull()) << at;
        w->closeWindow();
    }
}

TEST(PopupButton, TheLongClick)
{
    QVPopupButton b;
    b.resize(100, 30);
    int clicks = 0;
    QObject::connect(&b, &QPushButton::clicked, [&] { ++clicks; });
    // Released before the second: a click, even with a menu. (A busy machine may hold the
    // release back past the second; that press is no short one.)
    QMenu menu;
    menu.addAction("slot 0");
    b.setPopupMenu(&menu);
    QElapsedTimer held;
    held.start();
    QTest::mousePress(&b, Qt::LeftButton);
    QTest::qWait(500);
    const bool shortPress = held.elapsed() < 1000 && !b.menuShownAfterHold();
    QTest::mouseRelease(&b, Qt::LeftButton);
    if (shortPress) {
        EXPECT_EQ(clicks, 1);
        EXPECT_FALSE(b.menuShownAfterHold());
    }
    clicks = 1;
    // Held 1 s: the menu, not before, and no click.
    held.restart();
    QTest::mousePress(&b, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.menuShownAfterHold(); }, 10000));
    EXPECT_GE(held.elapsed(), 1000);
    menu.hide();
    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // Without a menu a held press is a click; a null menu keeps the one attached.
    b.setPopupMenu(nullptr);
    EXPECT_EQ(b.popupMenu(), &menu);
    QVPopupButton plain;
    int plainClicks = 0;
    QObject::connect(&plain, &QPushButton::clicked, [&] { ++plainClicks; });
    QTest::mousePress(&plain, Qt::LeftButton);
    QTest::qWait(1150);
    QTest::mouseRelease(&plain, Qt::LeftButton);
    EXPECT_EQ(plainClicks, 1);
}

TEST(ContinueInfoView, DefaultsTipsAndDeviceTexts)
{
    QWidget host;
    QVContinueScanInfoView detail(&host, false), abstract(&host, true);
    detail.getDefaultString();
    const QString original = detail.m_txtFinishMsg->text();
    detail.setFinishMessage("other");
    detail.setFinishMessage(std::nullopt);
    EXPECT_EQ(detail.m_txtFinishMsg->text(), original);
    abstract.setEditTips();
    EXPECT_FALSE(abstract.m_txtEditTips->toolTip().isEmpty());
    abstract.setDeviceTexts("J840");
    EXPECT_FALSE(abstract.m_txtSelectDeviceTitle->toolTip().isEmpty());
    EXPECT_TRUE(abstract.m_txtSelectDeviceContext->text().isEmpty()); // the abstract panel has no context
    abstract.removeFromHost();
    EXPECT_TRUE(abstract.m_txtEditTips->toolTip().isEmpty());
    EXPECT_TRUE(abstract.m_txtSelectDeviceTitle->toolTip().isEmpty());
}

} // namespace
} // namespace qv::ui
