// The window base classes on the offscreen platform.
#include "app/windows/QVMonitorWndController.h"

#include <QLabel>
#include <QPushButton>

#include <thread>

#include <gtest/gtest.h>

#include "app/windows/QVMonitorWndView.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"
#include "app/QtLoop.h"
#include "core/Localization.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"

namespace {

using namespace qv::app;

int Covers(QWidget* w) { return int(w->findChildren<QVMonitorWndView*>().size()); }

TEST(WindowController, OpensOnlyALoadedFormAndRemembersItsName)
{
    QVMonitorWndController::RegisterWindowForm("TestForm", [] {
        auto* w = new QWidget;
        w->resize(200, 100);
        return w;
    });
    // Built without a form name, so open() without arguments has nothing to load. The null and the
    // unknown name fail with the same -50 and must leave windowName() unset; only the successful
    // open stores the name.
    QVMonitorWndController none;
    EXPECT_EQ(none.open(), -50);
    const std::string missing = "NoSuchForm", form = "TestForm";
    EXPECT_EQ(none.open(nullptr), -50);
    EXPECT_EQ(none.open(&missing), -50);
    EXPECT_FALSE(none.windowName());
    EXPECT_EQ(none.open(&form), 0);
    EXPECT_EQ(none.windowName(), form);
    EXPECT_NE(none.window(), nullptr);

    QVMonitorWndController byName("TestForm");
    EXPECT_EQ(byName.openWindowMakeFront(false), 0);
    EXPECT_FALSE(byName.isWindowOpenning()); // the subclasses set it
}

TEST(WindowController, DisablingCoversTheWindowOnce)
{
    QVMonitorWndController::RegisterWindowForm("CoverForm", [] {
        auto* w = new QWidget;
        w->resize(300, 120);
        new QPushButton("below", w);
        return w;
    });
    QVMonitorWndController c("CoverForm");
    c.setEnable(true); // nothing to remove
    EXPECT_EQ(Covers(c.window()), 0);
    c.setEnable(false);
    // The repeated call must keep to the cover that is already there: the count stays at 1, and
    // one setEnable(true) is enough to bring it back to 0.
    c.setEnable(false);
    EXPECT_EQ(Covers(c.window()), 1);
    ASSERT_NE(c.coverView(), nullptr);
    // The cover takes the full 300 by 120 of the form, from the window's own origin, so the button
    // below it is covered as well.
    EXPECT_EQ(c.coverView()->geometry(), QRect(0, 0, 300, 120));
    c.setEnable(true);
    EXPECT_EQ(Covers(c.window()), 0);
    EXPECT_EQ(c.coverView(), nullptr);
}

TEST(WindowController, CentresOnItsParent)
{
    struct Case {
        // The result keeps the window's size and ignores its old position. First case: x = 200 +
        // (400 - 100) / 2 = 350 and y = 300 + (250 - 50) / 2 = 400. In the last one, halves are
        // cut off: 99 / 2 gives 49 and 49 / 2 gives 24.
        QRect window, parent, expected;
    } cases[] = {
        {{0, 0, 100, 50}, {200, 300, 400, 250}, {350, 400, 100, 50}},
        {{5, 5, 400, 300}, {100, 100, 200, 100}, {0, 0, 400, 300}}, // larger than its parent
        {{0, 0, 101, 51}, {0, 0, 200, 100}, {49, 24, 101, 51}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVMonitorWndController::CentredFrame(c.window, c.parent), c.expected);
}

// Stands in for the sheet's observer and keeps the reported (button, id) pairs in the order of the
// clicks.
class Owner : public QVSheetWndControllerDelegate {
public:
    void sheetWindowAction(QObject*, int button, uint32_t id) override { actions.push_back({button, id}); }
    std::vector<std::pair<int, uint32_t>> actions;
};

TEST(SheetWindow, ReportsEachButtonWithTheIdOfItsShowing)
{
    EXPECT_EQ(QVSheetWndController::initWithObserver(nullptr), nullptr);
    Owner owner;
    auto sheet = QVSheetWndController::initWithObserver(&owner);
    ASSERT_NE(sheet, nullptr);
    // The id given here comes back with each click until the next openWindow() replaces it.
    EXPECT_EQ(sheet->openWindow(42), 0u);
    // After the button's index and the number that picks its text (2 Yes, 3 No, 4 Apply) come
    // visible, default and cancel. Default puts the button on Return, cancel on Escape.
    sheet->setButton(0, 2, true, true, false);
    sheet->setButton(1, 3, true, false, true);
    sheet->setButton(2, 4, false, true, true); // default wins over cancel
    sheet->setButton(3, 1, true, false, false); // no such button
    EXPECT_EQ(sheet->button(0)->text(), "Yes");
    EXPECT_EQ(sheet->button(1)->text(), "No");
    EXPECT_EQ(sheet->button(2)->text(), "Apply");
    EXPECT_EQ(sheet->button(1)->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(sheet->button(2)->shortcut(), QKeySequence(Qt::Key_Return));
    // The window is not on screen yet, so isVisible() would be false for the other buttons too;
    // isVisibleTo() asks whether this one would show along with its window.
    EXPECT_FALSE(sheet->button(2)->isVisibleTo(sheet->window()));

    const std::string above = "above";
    sheet->setText(&above, nullptr);
    EXPECT_EQ(sheet->textAbove()->text(), "above");

    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    sheet->showWindow(&parent);
    EXPECT_TRUE(sheet->isWindowOpenning());
    sheet->button(1)->click();
    // A click reports but does not end the showing by itself: the second button still reports
    // under id 42, and the sheet is closed by endSheet().
    sheet->button(0)->click();
    EXPECT_EQ(owner.actions, (std::vector<std::pair<int, uint32_t>>{{1, 42}, {0, 42}}));
    sheet->endSheet();
    EXPECT_FALSE(sheet->isWindowOpenning());
    EXPECT_EQ(sheet->openWindow(7), 0u);
    // click() also works on a button that is not on screen, so the new id can be checked without
    // another showWindow().
    sheet->button(0)->click();
    EXPECT_EQ(owner.actions.back(), (std::pair<int, uint32_t>{0, 7}));
}

TEST(SheetWindow, GrowsToHoldAQuestionOfSeveralLinesAndKeepsItsSizeForAShortOne)
{
    Owner owner;
    auto sheet = QVSheetWndController::initWithObserver(&owner);
    ASSERT_EQ(sheet->openWindow(1), 0u);
    // Three visible buttons, Yes, No and Apply, with the first as default and the second as
    // cancel.
    for (int i = 0; i < 3; ++i)
        sheet->setButton(i, i + 2, true, i == 0, i == 1);
    const std::string above = qv::LocalizedString("RenameContextCancel") + " " + qv::LocalizedString("DiskFull");
    const std::string below = qv::LocalizedString("OCRErrorUnknowContext");
    sheet->setText(&above, &below);
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    sheet->showWindow(&parent);
    const QImage shot = qv::test::SaveWindowShot(sheet->window(), QStringLiteral("SheetWindow_long-question"));
    EXPECT_TRUE(qv::test::CutLabels(sheet->window()).isEmpty());
    EXPECT_GT(shot.height(), 86);
    sheet->endSheet();
    // The larger size asked for holds too; the measured size comes back after it.
    sheet->setWindowLargerSize();
    sheet->showWindow(&parent);
    EXPECT_TRUE(qv::test::CutLabels(sheet->window()).isEmpty());
    sheet->endSheet();
    sheet->restoreWindowSize();
    const std::string shortText = "OK?", none;
    sheet->setText(&shortText, &none);
    sheet->showWindow(&parent);
    EXPECT_TRUE(qv::test::CutLabels(sheet->window()).isEmpty());
    sheet->endSheet();
}

TEST(SheetWindow, MissingTextsOrIconLeaveTheSheetAsBuilt)
{
    Owner owner;
    auto sheet = QVSheetWndController::initWithObserver(&owner);
    EXPECT_EQ(sheet->loadResourceString(), 0u);
    {
        // Resources without the icon and without the shell's texts.
        qv::test::TempHome home;
        std::filesystem::create_directories(home.path() / "res/strings");
        // Declared after home, so it is destroyed first and the variable is restored while the
        // temporary folder's object still exists.
        qv::test::ScopedEnv env;
        env.Set("QV_RESOURCES_DIR", (home.path() / "res").string());
        // Loaded texts are kept, so changing the variable has no effect on them until this reload.
        // The one after the block brings the usual tables back for the tests that follow.
        qv::ReloadLocalizedStrings();
        sheet->setButton(0, 0, true, false, false);
        // Opening still succeeds without the resources; only loadResourceString() reports them as
        // missing.
        EXPECT_EQ(sheet->openWindow(1), 0u);
        EXPECT_EQ(sheet->loadResourceString(), 0xF0000001u);
    }
    qv::ReloadLocalizedStrings();
}

#ifndef NDEBUG
TEST(WindowControllerDeathTest, TouchingAWindowOffTheMainThreadIsCaught)
{
    // This style runs the test binary anew for the death check instead of only forking, which
    // matters in a process that may already have threads. The new process goes through this test
    // from its start, so the form is registered there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QVMonitorWndController::RegisterWindowForm("DeathForm", [] { return new QWidget; });
    EXPECT_DEATH(
        {
            QVMonitorWndController c("DeathForm");
            std::thread([&] { c.setEnable(false); }).join();
        },
        "setEnable called off the main thread");
}
#endif

} // namespace
