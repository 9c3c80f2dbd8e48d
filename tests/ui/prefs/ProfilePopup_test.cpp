// The profile popup: where it goes beside the panel and how many rows fit, opened from the
// tray through the coordinator, its keys, pointer and wheel, and the profile a choice stores.
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "app/QtLoop.h"
#include "core/Localization.h"
#include "settings/NConfigMethods.h"
#include "support/WindowShot.h"
#include "ui/prefs/ClickMenuGeometry.h"
#include "ui/prefs/QVClickMenuTitleView.h"
#include "ui/prefs/QVClickMenuViewHW400.h"
#include "ui/prefs/QVClickMenuWndControllerHW400.h"
#include "ui/prefs/TrayWindowsFixture.h"

namespace {

using namespace qv;
using namespace qv::ui;
using app::DockRole;
using NConfig = settings::NConfigMethods;

const QRect kFrame(0, 0, 1280, 800);

ScreenArea Panel(DockEdge edge, int thickness)
{
    QRect a = kFrame;
    switch (edge) {
    case DockEdge::Bottom: a.setBottom(kFrame.bottom() - thickness); break;
    case DockEdge::Left: a.setLeft(thickness); break;
    case DockEdge::Right: a.setRight(kFrame.right() - thickness); break;
    case DockEdge::Top: a.setTop(thickness); break;
    }
    return {kFrame, a};
}

TEST(ClickMenuGeometry, PanelEdgeAndThickness)
{
    const struct {
        ScreenArea screen;
        std::optional<QRect> tray;
        QPoint pointer;
        DockEdge edge;
        int distance;
    } cases[] = {
        {Panel(DockEdge::Bottom, 48), QRect(1200, 760, 24, 24), {600, 10}, DockEdge::Bottom, 48},
        {Panel(DockEdge::Left, 64), QRect(20, 700, 24, 24), {600, 400}, DockEdge::Left, 64},
        {Panel(DockEdge::Right, 40), QRect(1250, 300, 24, 24), {10, 400}, DockEdge::Right, 40},
        {Panel(DockEdge::Top, 28), QRect(1200, 2, 24, 24), {600, 400}, DockEdge::Top, 28},
        // No tray icon geometry: the pointer's nearest edge.
        {Panel(DockEdge::Left, 64), std::nullopt, {5, 400}, DockEdge::Left, 64},
        // No panel at all: no distance to keep.
        {{kFrame, kFrame}, std::nullopt, {640, 790}, DockEdge::Bottom, 0},
        // No screen under the pointer.
        {{}, std::nullopt, {5000, 5000}, DockEdge::Bottom, 0},
    };
    for (const auto& c : cases) {
        const DockPlacement d = DockOf(c.screen, c.tray, c.pointer);
        EXPECT_EQ(d.edge, c.edge) << c.pointer.x();
        EXPECT_EQ(d.distance, c.distance) << c.pointer.x();
    }
}

TEST(ClickMenuGeometry, RowsThatFitAndWhereThePopupGoes)
{
    const int row = 24, title = 24;
    const ScreenArea small{QRect(0, 0, 800, 480), QRect(0, 28, 800, 400)}; // top bar 28, bottom panel 52
    const DockPlacement bottom{DockEdge::Bottom, 52};
    // 480 - 28 = 452 high below the top bar; 52 kept for the panel: (400 - 24) / 24 = 15 rows.
    EXPECT_EQ(RowsThatFit(20, row, title, small, bottom), 15);
    EXPECT_EQ(RowsThatFit(3, row, title, small, bottom), 3);
    // A side panel leaves the whole height: (452 - 24) / 24 = 17.
    EXPECT_EQ(RowsThatFit(20, row, title, small, {DockEdge::Left, 52}), 17);
    EXPECT_EQ(RowsThatFit(20, row, title, {}, {}), 1); // no screen: one row still scrolls
    EXPECT_EQ(RowsThatFit(0, row, title, small, bottom), 0);

    const QSize popup(200, 150);
    const struct {
        ScreenArea screen;
        DockPlacement dock;
        QPoint pointer;
        QPoint origin;
    } cases[] = {
        // Bottom: above the panel, at the pointer's x, kept inside the right edge.
        {Panel(DockEdge::Bottom, 48), {DockEdge::Bottom, 48}, {600, 780}, {600, 800 - 48 - 150}},
        {Panel(DockEdge::Bottom, 48), {DockEdge::Bottom, 48}, {1200, 780}, {1280 - 200, 800 - 48 - 150}},
        // Left: right of the panel, its bottom at the pointer, never above the available top.
        {Panel(DockEdge::Left, 64), {DockEdge::Left, 64}, {30, 500}, {64, 350}},
        {Panel(DockEdge::Left, 64), {DockEdge::Left, 64}, {30, 60}, {64, 0}},
        // Right: left of the panel.
        {Panel(DockEdge::Right, 40), {DockEdge::Right, 40}, {1260, 500}, {1280 - 200 - 40, 350}},
        // Top: against the right edge, below the panel.
        {Panel(DockEdge::Top, 28), {DockEdge::Top, 28}, {1200, 10}, {1280 - 200, 28}},
        // No panel: on the screen's bottom edge.
        {{kFrame, kFrame}, {DockEdge::Bottom, 0}, {640, 790}, {640, 650}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupOrigin(popup, c.pointer, c.screen, c.dock), c.origin) << c.pointer.x() << "," << c.pointer.y();
}

class ProfilePopupTest : public test::TrayWindowsTest {
protected:
    void SetUp() override
    {
        test::TrayWindowsTest::SetUp();
        QVClickMenuWndControllerHW400::SetScreenFacts([this] { return facts; });
    }
    void TearDown() override
    {
        QVClickMenuWndControllerHW400::SetScreenFacts(nullptr);
        test::TrayWindowsTest::TearDown();
    }
    // Profiles 1..names.size() of a family (device type 0 sheet-fed, 40 overhead).
    void Profiles(uint8_t family, const std::vector<std::string>& names, long quickMenu = 0)
    {
        ASSERT_EQ(NConfig::OpenConfig(family, false), 0u);
        for (size_t i = 0; i < names.size(); ++i)
            NConfig::AddConfigSettingAtIndex(family, long(i + 1), names[i]);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].empty())
                NConfig::SetConfigAtIndex(long(i + 1), 43, std::string_view());
        NConfig::SetConfig(87, quickMenu);
        ASSERT_EQ(NConfig::SaveConfig(), 0u);
        NConfig::CloseConfig();
    }
    long CurrentProfile(uint8_t family)
    {
        EXPECT_EQ(NConfig::OpenConfig(family, false), 0u);
        long index = -1;
        NConfig::GetConfigSettingIndex(&index);
        NConfig::CloseConfig();
        return index;
    }
    QVClickMenuWndControllerHW400* Open()
    {
        menu->action(DockRole::SelectProfile)->trigger();
        auto* w = dynamic_cast<QVClickMenuWndControllerHW400*>(coordinator->getWindowController(4));
        EXPECT_TRUE(w && w->isWindowOpenning());
        EXPECT_EQ(coordinator->monitorStatus(), 1u);
        return w;
    }
    void Key(QVClickMenuWndControllerHW400* w, Qt::Key key) { QTest::keyClick(w->window(), key); }

    QVClickMenuWndControllerHW400::ScreenFacts facts{Panel(DockEdge::Bottom, 48), QRect(1200, 770, 24, 24), {1210, 780}};
};

TEST_F(ProfilePopupTest, NamelessProfileIsSkippedAndTheChoiceIsTheShownProfile)
{
    Profiles(0, {"Office", "", "Receipts"});
    Connect({0});
    QVClickMenuWndControllerHW400* w = Open();
    ASSERT_TRUE(w);
    QVClickMenuViewHW400* list = w->leftMenu();
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(w->rightMenu()->isVisible());
    EXPECT_EQ(list->names(), (QStringList{QString::fromStdString(LocalizedString("DefaultSettingName")), "Office",
                                          "Receipts"}));
    EXPECT_EQ(w->profilesOfRows(0), (std::vector<long>{0, 1, 3}));
    EXPECT_EQ(list->selectedIndex(), 0);
    EXPECT_EQ(w->window()->pos(), QPoint(1280 - w->window()->width(), 800 - 48 - w->window()->height()));
    test::SaveWindowShot(w->window(), "ProfilePopup-one-family");

    // A click on the third row stores profile 3, the one it shows.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(60, 2 * QVClickMenuWndControllerHW400::kRowHeight + 5));
    ExpectClosed(w);
    EXPECT_EQ(CurrentProfile(0), 3);

    // The check mark follows; keys: Down activates the list, Up wraps to the last row.
    w = Open();
    EXPECT_EQ(w->leftMenu()->selectedIndex(), 2);
    Key(w, Qt::Key_Down);
    EXPECT_TRUE(w->leftMenu()->mouseIsEntered());
    EXPECT_EQ(w->leftMenu()->moveIndex(), 0);
    Key(w, Qt::Key_Up);
    EXPECT_EQ(w->leftMenu()->moveIndex(), 2);
    Key(w, Qt::Key_Down);
    EXPECT_EQ(w->leftMenu()->moveIndex(), 0);
    Key(w, Qt::Key_Down);
    Key(w, Qt::Key_Return);
    ExpectClosed(w);
    EXPECT_EQ(CurrentProfile(0), 1);

    // Escape closes without a choice.
    w = Open();
    Key(w, Qt::Key_Down);
    Key(w, Qt::Key_Escape);
    ExpectClosed(w);
    EXPECT_EQ(CurrentProfile(0), 1);
}

TEST_F(ProfilePopupTest, TwentyProfilesScrollOnASmallScreenAndTheTimeToShow)
{
    std::vector<std::string> names;
    for (int i = 1; i < 20; ++i)
        names.push_back("Profile " + std::to_string(i));
    Profiles(0, names);
    Profiles(40, names);
    facts = {{QRect(0, 0, 800, 300), QRect(0, 0, 800, 252)}, QRect(700, 270, 24, 24), {710, 280}};
    Connect({14, 40});
    const auto start = std::chrono::steady_clock::now();
    QVClickMenuWndControllerHW400* w = Open();
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ measure ] tray click to popup shown, 20 profiles in each family: %.1f ms\n", ms);
    ASSERT_TRUE(w);
    QVClickMenuViewHW400* list = w->leftMenu();
    EXPECT_EQ(list->count(), 20);
    EXPECT_EQ(list->scrollNumber(), (300 - 48 - 24) / 24);
    EXPECT_TRUE(w->rightMenu()->isVisible());
    EXPECT_FALSE(w->titleView()->leftTitle().isEmpty());
    test::SaveWindowShot(w->window(), "ProfilePopup-two-families-scrolling");

    // Resting in the bottom strip scrolls a row a tick; the wheel scrolls back.
    QTest::mouseMove(list, QPoint(60, list->height() - 4));
    EXPECT_TRUE(list->autoScrolling());
    list->setMouseIsEntered(true);
    list->scrollMenuItemTimeAction();
    list->scrollMenuItemTimeAction();
    EXPECT_EQ(list->beginShowIndex(), 2);
    QWheelEvent up(QPointF(60, 30), w->window()->mapToGlobal(QPointF(60, 30)), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &up);
    EXPECT_EQ(list->beginShowIndex(), 1);
    test::SaveWindowShot(w->window(), "ProfilePopup-scrolled");

    // Up from the first profile wraps to the last and shows the list's end.
    list->setMovedLinesCount(-list->beginShowIndex(), false);
    Key(w, Qt::Key_Up);
    EXPECT_EQ(list->moveIndex(), 19);
    EXPECT_EQ(list->beginShowIndex(), 20 - list->scrollNumber());
    // Right hands over to the overhead list at the same offset; Return chooses there.
    const int offset = list->MovedLinesCount();
    Key(w, Qt::Key_Right);
    EXPECT_TRUE(w->rightMenu()->mouseIsEntered());
    EXPECT_FALSE(list->mouseIsEntered());
    EXPECT_EQ(w->rightMenu()->MovedLinesCount(), offset);
    Key(w, Qt::Key_Return);
    ExpectClosed(w);
    EXPECT_EQ(CurrentProfile(40), long(offset));
    EXPECT_FALSE(list->autoScrolling());
}

TEST_F(ProfilePopupTest, QuickMenuNoticeNeverTakesTheHighlight)
{
    Profiles(0, {"Office"});
    Profiles(40, {"Books"}, 1);
    Connect({14, 40});
    QVClickMenuWndControllerHW400* w = Open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->rightMenu()->viewQuickMode());
    EXPECT_EQ(w->rightMenu()->height(), w->window()->height() - QVClickMenuWndControllerHW400::kTitleHeight);
    test::SaveWindowShot(w->window(), "ProfilePopup-quick-menu-notice");
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Tab, Qt::Key_Right}) {
        Key(w, k);
        EXPECT_TRUE(w->leftMenu()->mouseIsEntered());
        EXPECT_FALSE(w->rightMenu()->mouseIsEntered());
    }
    // The pointer over the notice makes it active, but Return then chooses nothing.
    QTest::mouseMove(w->rightMenu(), QPoint(20, 10));
    QTest::mouseClick(w->rightMenu(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(w->isWindowOpenning());
    Key(w, Qt::Key_Return);
    ExpectClosed(w);
    EXPECT_EQ(CurrentProfile(0), 0);
    EXPECT_EQ(CurrentProfile(40), 0);
}

} // namespace
