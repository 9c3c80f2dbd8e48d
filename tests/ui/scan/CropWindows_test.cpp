// The crop message and the crop-mode choice on the offscreen platform with a recorded host:
// what each button, key and answer asks of the application, the strip's order for a
// divided book, the notification of the starting application, and a picture of each.
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app/windows/QVSheetWndController.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/scan/FakeCropHost.h"
#include "ui/scan/QVCropMessageWndController.h"
#include "ui/scan/QVScanCropModeSelectItemView.h"
#include "ui/scan/QVScanCropModeSelectionWndController.h"

namespace {

using namespace qv;
using namespace qv::ui;
namespace fs = std::filesystem;
using platform::PlistDictionary;
using platform::PlistValue;

using test::FakeCropHost;

// GoogleTest builds a new fixture for each test, so sheets and settings do not pass between tests.
// They do stay from one loop turn to the next, which is why the loops that compare host.log clear
// it first and set the host values they depend on.
class CropWindowsTest : public ::testing::Test {
protected:
    // A sheet with two cut documents and two book pages, each with a preview of its own.
    void AddSheet(const std::string& tag)
    {
        auto sheet = std::make_shared<QV_SHEET_IMG>();
        // The order is what the tests compare with: the cut documents go to arrFacePageImg and the
        // book pages to arrBackPageImg, left before right. The file stem, such as s1-cut-a, is the
        // name Shown returns.
        for (const char* kind : {"cut-a", "cut-b", "book-left", "book-right"}) {
            auto* page = new QV_CROP_IMAGE;
            page->urlIMFRImage = home.path() / (tag + "-" + kind + ".png");
            QImage image(60, 80, QImage::Format_RGB32);
            // The red part tells the sheets apart: 40 for the first, 80 for the second. Above six
            // sheets it would pass 255, the limit of QColor.
            image.fill(QColor(40 * int(host.sheetList.size() + 1), 120, 200));
            image.save(QString::fromStdString(page->urlIMFRImage.string()));
            (std::string(kind).rfind("cut", 0) == 0 ? sheet->arrFacePageImg : sheet->arrBackPageImg).push_back(page);
        }
        host.sheetList.push_back(sheet);
    }
    std::vector<std::string> Shown(const QVScanCropModeSelectionWndController& w)
    {
        std::vector<std::string> names;
        for (const fs::path& p : w.shownPreviews())
            names.push_back(p.stem().string());
        return names;
    }
    static void Key(QWidget* w, Qt::Key key) { QTest::keyClick(w, key); }

    test::TempHome home;
    FakeCropHost host;
};

TEST_F(CropWindowsTest, CropMessageOkClosesItAndTheTickTurnsReportsOff)
{
    for (bool ticked : {false, true}) {
        host.log.clear();
        QVCropMessageWndController message([this] { return &host; });
        ASSERT_EQ(message.openWindow(), 0);
        EXPECT_TRUE(message.isWindowOpenning());
        EXPECT_FALSE(message.message()->text().isEmpty());
        for (QWidget* control : std::initializer_list<QWidget*>{message.checkBox(), message.okButton(),
                                                               message.helpButton(), message.message()})
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        // The picture and the position do not depend on the tick, so the first, unticked turn
        // checks them once.
        if (!ticked) {
            test::SaveWindowShot(message.window(), "CropMessage-window");
            // Shown in the middle of the screen (a few pixels for a frame added on showing).
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            const QRect frame = message.window()->frameGeometry();
            EXPECT_TRUE(screen.contains(frame));
            EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 4);
            EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 4);
        }
        message.checkBox()->setChecked(ticked);
        Key(message.okButton(), Qt::Key_Return);
        EXPECT_FALSE(message.isWindowOpenning());
        // The log starts empty on each turn, so the comparison also proves that an unticked box
        // leaves the reports alone and that turning them off comes before closed.
        const std::vector<std::string> expected =
            ticked ? std::vector<std::string>{"report off", "closed"} : std::vector<std::string>{"closed"};
        EXPECT_EQ(host.log, expected);
    }
}

TEST_F(CropWindowsTest, CropMessageNotifiesOnlyAnApplicationThatAsked)
{
    struct Case {
        const char* name;
        std::optional<PlistValue> need;
        bool withTarget;
        bool active;
        std::vector<std::string> events;
    };
    // Notification needs three things together: NeedAENotify as the number 1, AENotifyBundleID and
    // an active scan. The text "1" does not count as the number, and a missing key, std::nullopt
    // here, counts as not asked. When all three hold, event 2 is sent first and event 0 after it.
    const std::vector<Case> cases = {
        {"asked, scan active", PlistValue(1), true, true, {"event com.x.app 2", "event com.x.app 0"}},
        {"asked, no active scan", PlistValue(1), true, false, {}},
        {"not asked", PlistValue(0), true, true, {}},
        {"no request", std::nullopt, true, true, {}},
        {"request not a number", PlistValue("1"), true, true, {}},
        {"no application named", PlistValue(1), false, true, {}},
    };
    for (const Case& c : cases) {
        host.log.clear();
        host.active = c.active;
        QVCropMessageWndController message([this] { return &host; });
        PlistDictionary config;
        if (c.need)
            config["NeedAENotify"] = *c.need;
        if (c.withTarget)
            config["AENotifyBundleID"] = PlistValue("com.x.app");
        message.setExtAppConfig(&config);
        ASSERT_EQ(message.openWindow(), 0) << c.name;
        message.okButton()->click();
        std::vector<std::string> events;
        for (const std::string& l : host.log)
            if (l.rfind("event", 0) == 0)
                events.push_back(l);
        EXPECT_EQ(events, c.events) << c.name;
    }
}

TEST_F(CropWindowsTest, CropModeChoiceOpensOnCutPaperAndShowsADividedBookRightPageFirst)
{
    AddSheet("s1");
    AddSheet("s2");
    // A divided book: AddSheet stored left before right, yet Shown gives right before left within
    // each sheet, s1-book-right then s1-book-left. The order of the sheets, and the cut paper, are
    // unaffected.
    host.divide = 2;
    host.settings[121] = 100; // below the minimum size
    QVScanCropModeSelectionWndController w(host);
    ASSERT_EQ(w.openWindow(), 0);
    // It floats above the other windows, and is shown.
    EXPECT_TRUE(w.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.window()->isVisible());
    EXPECT_EQ(w.cropMode(), 0);
    EXPECT_TRUE(w.item(0)->isSelected());
    EXPECT_FALSE(w.item(1)->isSelected());
    // Setting 121 is the window width; the stored 100 is raised to the minimum.
    EXPECT_GE(w.window()->width(), w.window()->minimumWidth());
    EXPECT_EQ(Shown(w), (std::vector<std::string>{"s1-cut-a", "s1-cut-b", "s2-cut-a", "s2-cut-b"}));
    EXPECT_EQ(w.sheetsCount(), 2);
    // Each visible control that can take the focus needs a name for screen readers. isVisibleTo
    // asks about the state inside this window, so hidden controls are passed over.
    for (QWidget* control : w.window()->findChildren<QWidget*>()) {
        if (control->focusPolicy() != Qt::NoFocus && control->isVisibleTo(w.window())) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        }
    }
    test::SaveWindowShot(w.window(), "CropModeSelection-cut-paper");

    // Down on the chosen cut-paper item chooses the book.
    w.item(0)->setFocus();
    Key(w.item(0), Qt::Key_Down);
    EXPECT_EQ(w.cropMode(), 1);
    EXPECT_EQ(Shown(w), (std::vector<std::string>{"s1-book-right", "s1-book-left", "s2-book-right", "s2-book-left"}));
    EXPECT_EQ(w.pagesCount(), 4);
    test::SaveWindowShot(w.window(), "CropModeSelection-book");
    Key(w.item(1), Qt::Key_Down); // down on the book does nothing
    EXPECT_EQ(w.cropMode(), 1);

    // Return is OK: the choice is stored, the files rewritten, the confirmation launched.
    Key(w.item(1), Qt::Key_Return);
    EXPECT_FALSE(w.isWindowOpenning());
    // The log was not cleared since opening, so it also shows that choosing with Down leaves no
    // entry of its own: mode 1 is stored on OK, before the files are rewritten and the
    // confirmation starts.
    EXPECT_EQ(host.log, (std::vector<std::string>{"type 0", "mode 1", "rewrite 0", "confirm 2 1"}));
    EXPECT_EQ(host.settings[121], w.window()->width()); // the frame is kept
}

// A picture that shows something: loaded, and not one colour all over.
bool ShowsAPicture(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return false;
    const QImage image = pixmap.toImage();
    // One pixel that differs from the top left one is enough; a blank or evenly filled picture
    // runs to the end and fails.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

TEST_F(CropWindowsTest, CropModeChoiceTilesAndModeShowTheirPictures)
{
    AddSheet("s1");
    QVScanCropModeSelectionWndController w(host);
    ASSERT_EQ(w.openWindow(), 0);
    for (int mode : {0, 1}) {
        const auto* icon = w.item(mode)->findChild<QLabel*>("m_imgViewPaperType");
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(ShowsAPicture(icon->pixmap())) << "tile " << mode;
    }
    const auto* picture = w.window()->findChild<QLabel*>("m_imgCropMode");
    ASSERT_NE(picture, nullptr);
    const QImage cut = picture->pixmap().toImage();
    EXPECT_TRUE(ShowsAPicture(picture->pixmap())) << "cut paper";
    w.setCropMode(1);
    EXPECT_TRUE(ShowsAPicture(picture->pixmap())) << "book";
    EXPECT_NE(picture->pixmap().toImage(), cut) << "the book's picture is the cut paper's";
}

TEST_F(CropWindowsTest, CropModeChoiceOpensOnTheScreenCentredUnlessASavedPlaceFitsIt)
{
    AddSheet("s1");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        int x, y;
        // The expected origin; -1 for centred in that direction.
        int expectX, expectY;
    };
    // -1 in the settings means not saved, and each direction is then decided for itself: with y
    // alone saved, x is centred and y stays 30. A saved place where the whole window does not fit
    // is dropped entirely: in the last row just x is too far right, yet both directions are
    // centred. right() - 100 leaves about 100 pixels of width on the screen, less than the window
    // needs.
    const Case cases[] = {
        {"never saved", -1, -1, -1, -1},
        {"saved on the screen", 10, 20, 10, 20},
        {"only y saved", -1, 30, -1, 30},
        {"saved off the screen", screen.right() + 200, screen.bottom() + 200, -1, -1},
        {"saved half off the screen", screen.right() - 100, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole map is replaced, with 123 for x and 124 for y, so a frame stored when the
        // previous window closed cannot reach the next case.
        host.settings = {{123, c.x}, {124, c.y}};
        QVScanCropModeSelectionWndController w(host);
        ASSERT_EQ(w.openWindow(), 0);
        const QRect frame = w.window()->geometry();
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                            << frame.height();
        // Computed from the size the window really got: on a screen 800 wide starting at 0, a
        // window 600 wide is expected at (800 - 600) / 2 = 100.
        const int centreX = screen.x() + (screen.width() - frame.width()) / 2;
        const int centreY = screen.y() + (screen.height() - frame.height()) / 2;
        EXPECT_EQ(frame.x(), c.expectX < 0 ? centreX : c.expectX);
        EXPECT_EQ(frame.y(), c.expectY < 0 ? centreY : c.expectY);
    }
}

TEST_F(CropWindowsTest, CropModeChoiceWithoutCorrectionCheckingFinishesOnReturn)
{
    AddSheet("s1");
    struct Case {
        int combineAnswer;
        std::string last;
    };
    // An answer of 0 makes combine the last entry; 1 leads to finish instead. The three entries
    // before it are the same, so the files are rewritten in both cases.
    for (const Case& c : {Case{0, "combine"}, Case{1, "finish"}}) {
        host.log.clear();
        host.eScanNoCheck = true;
        host.combineAnswer = c.combineAnswer;
        QVScanCropModeSelectionWndController w(host);
        ASSERT_EQ(w.openWindow(), 0);
        // Without checking there is no confirmation to go to, so OK is off and its tooltip must
        // not be empty; Finish is the way out.
        EXPECT_FALSE(w.okButton()->isEnabled());
        EXPECT_FALSE(w.okButton()->toolTip().isEmpty());
        Key(w.finishButton(), Qt::Key_Return);
        EXPECT_FALSE(w.isWindowOpenning());
        EXPECT_EQ(host.log, (std::vector<std::string>{"type 0", "mode 0", "rewrite 0", c.last}));
    }
}

TEST_F(CropWindowsTest, CropModeChoiceEscapeAsksWhetherToDeleteTheScan)
{
    AddSheet("s1");
    struct Case {
        int button;
        std::vector<std::string> log;
        bool stillOpen;
    };
    // button is the index in the sheet: 0 Yes, 1 Cancel, 2 No. Cancel leaves the log empty and the
    // window open, so asking alone changes nothing at the host. Yes stores no mode and rewrites no
    // files, since the pages are thrown away.
    const Case cases[] = {
        {1, {}, true},                                          // Cancel
        {0, {"type 0", "finish discard"}, false},               // Yes
        {2, {"type 0", "mode 0", "rewrite 0", "combine"}, false}, // No: as Finish
    };
    for (const Case& c : cases) {
        host.log.clear();
        QVScanCropModeSelectionWndController w(host);
        ASSERT_EQ(w.openWindow(), 0);
        Key(w.okButton(), Qt::Key_Escape);
        ASSERT_TRUE(w.isChildWindowOpenning()) << c.button;
        EXPECT_EQ(w.sheet()->textAbove()->text().toStdString(), "Delete the pages scanned so far?");
        if (c.button == 1)
            test::SaveWindowShot(w.sheet()->window(), "CropModeSelection-delete-question");
        w.sheet()->button(c.button)->click();
        EXPECT_EQ(host.log, c.log) << c.button;
        EXPECT_EQ(w.isWindowOpenning(), c.stillOpen) << c.button;
    }
}

TEST_F(CropWindowsTest, AFailedConfirmationLaunchEndsTheJobWithItsError)
{
    AddSheet("s1");
    host.launchResult = 0xF0000001;
    QVScanCropModeSelectionWndController w(host);
    ASSERT_EQ(w.openWindow(), 0);
    w.okButton()->click();
    // The code reported is not the launch result 0xF0000001 but 0xB001FFFF, which the log holds in
    // decimal as error 2952921087.
    EXPECT_EQ(host.log.back(), "error " + std::to_string(0xB001FFFFu));
}

} // namespace
