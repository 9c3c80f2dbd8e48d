// Tab and Shift+Tab walk the controls of the Preferences and Scan Settings windows in the order
// they sit on the screen (rows from the top, each row from the left), on every page of each
// window: the application on its own wiring on a private X server, its window opened from the
// tray, the pages turned and the keys pressed on the X server as a user does, each key once
// with a person's pause. The order expected is read from where the controls are on the screen.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QRect>

#include <gtest/gtest.h>

#include "app/tray/RoadHost.h"
#include "core/Localization.h"
#include "platform/events/PrivateBus.h"
#include "support/CommandOutput.h"
#include "support/StandInTrayHost.h"
#include "support/TempHome.h"
#include "support/XFocus.h"
#include "support/XvfbServer.h"
#include "support/ParamName.h"

namespace qv::test {
namespace {

// A control that Tab stops at, as the application lists it.
struct Control {
    bool focused = false;
    QRect r;
    std::string name; // class|accessible name

    std::string id() const
    {
        return name + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
               "x" + std::to_string(r.height());
    }
};

// a comes before b on the screen: on one row (their heights overlap by half the lower one's)
// the left one, otherwise the upper one. A tall control beside a column (a list at the left)
// shares a row with each control of the column.
bool Before(const Control& a, const Control& b)
{
    const int overlap = std::min(a.r.bottom(), b.r.bottom()) - std::max(a.r.top(), b.r.top());
    if (2 * overlap >= std::min(a.r.height(), b.r.height()))
        return a.r.x() != b.r.x() ? a.r.x() < b.r.x() : a.r.y() < b.r.y();
    return a.r.y() < b.r.y();
}

// The controls in screen order: each time the one that no other still left comes before.
std::vector<Control> ScreenOrder(std::vector<Control> left)
{
    std::vector<Control> order;
    while (!left.empty()) {
        auto first = left.begin();
        for (auto c = left.begin(); c != left.end(); ++c) {
            const bool preceded = std::any_of(left.begin(), left.end(), [&](const Control& o) { return &o != &*c && Before(o, *c); });
            if (!preceded) {
                first = c;
                break;
            }
        }
        order.push_back(*first);
        left.erase(first);
    }
    return order;
}

struct TabRoad {
    const char* model;
    const char* menuKey;    // the tray item that opens the window
    const char* windowType; // the window type the application reports while it is open
    const char* pageKey;    // the key that turns to the next page
    const char* pagerClass; // the control that turns the pages: its class and the key of its name
    const char* pagerName;
    const char* modeBox; // the key of a check box that turns the window to another mode, or nullptr
    int pages;           // listed for this model (in each mode)
};

class TabOrderRoad : public ::testing::TestWithParam<TabRoad> {
protected:
    void SetUp() override
    {
        if (::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(x.Start("1280x1024x24"));
        if (IsSkipped())
            return;
        ASSERT_TRUE(tray.ok());
        app.emplace(x.display(), home.path() / "console.txt", GetParam().model);
        ASSERT_FALSE(WaitUntilReady(home.path() / "console.txt", tray).empty()) << app->Console();
        item = tray.items().front();
    }
    std::string X(const std::string& command) { return CommandOutput("DISPLAY=" + x.display() + " " + command + " 2>/dev/null"); }
    // The lines the host answers to line, up to (not with) the one that starts with end.
    std::vector<std::string> Ask(const std::string& line, const std::string& end)
    {
        const size_t from = app->Console().size();
        std::vector<std::string> lines;
        if (!app->Send(line) ||
            !ServeUntil([&] { return app->Console().find("\n" + end, from > 0 ? from - 1 : 0) != std::string::npos; }, 20000))
            return lines;
        std::istringstream in(app->Console().substr(from));
        for (std::string l; std::getline(in, l) && l.rfind(end, 0) != 0;)
            lines.push_back(l);
        return lines;
    }
    std::vector<Control> Controls()
    {
        std::vector<Control> controls;
        for (const std::string& l : Ask("controls", "controls end")) {
            int focused = 0, x0 = 0, y0 = 0, w = 0, h = 0, used = 0;
            if (std::sscanf(l.c_str(), "control %d %d %d %d %d %n", &focused, &x0, &y0, &w, &h, &used) < 5)
                continue;
            controls.push_back({focused != 0, QRect(x0, y0, w, h), l.substr(size_t(used))});
        }
        return controls;
    }
    static std::optional<Control> Focused(const std::vector<Control>& controls)
    {
        for (const Control& c : controls)
            if (c.focused)
                return c;
        return std::nullopt;
    }
    // Presses the key once, pauses as a person does, and answers where the focus went (waiting,
    // without another press, while the application has not moved it yet).
    std::string Press(const std::string& key, const std::string& from)
    {
        X("xdotool key " + key);
        ServeUntil([] { return false; }, 400);
        std::string now;
        ServeUntil(
            [&] {
                const auto f = Focused(Controls());
                now = f ? f->id() : "nothing";
                return now != from;
            },
            20000);
        return now;
    }
    void Click(const QRect& r, int dx)
    {
        X("xdotool mousemove " + std::to_string(r.x() + dx) + " " + std::to_string(r.center().y()) + " click 1");
        ServeUntil([] { return false; }, 700);
    }
    // Walks the page shown once round with Tab, then once back with Shift+Tab, from the control
    // that has the keys; both ways follow the screen.
    void Walk(const std::string& page)
    {
        SCOPED_TRACE(page);
        const std::vector<Control> controls = Controls();
        const auto start = Focused(controls);
        ASSERT_TRUE(start) << "nothing has the keys";
        std::vector<std::string> order;
        for (const Control& c : ScreenOrder(controls))
            order.push_back(c.id());
        const auto at = std::find(order.begin(), order.end(), start->id());
        std::rotate(order.begin(), at, order.end());
        std::vector<std::string> expected(order.begin() + 1, order.end()), forward, backward;
        expected.push_back(start->id());
        std::string focus = start->id();
        for (size_t i = 0; i < order.size(); ++i)
            forward.push_back(focus = Press("Tab", focus));
        EXPECT_EQ(forward, expected) << "Tab";
        std::vector<std::string> back(order.rbegin(), order.rend());
        for (size_t i = 0; i < order.size(); ++i)
            backward.push_back(focus = Press("shift+Tab", focus));
        EXPECT_EQ(backward, back) << "Shift+Tab";
        app->Shot(page);
    }
    std::optional<Control> Find(const std::string& name)
    {
        for (const Control& c : Controls())
            if (c.name == name)
                return c;
        return std::nullopt;
    }
    // Walks each page from the control that turns them, which has the keys; the key that turns
    // them goes on to the next page each time.
    void WalkPages(const std::string& name, const Control& pager)
    {
        ASSERT_TRUE(ServeUntil([&] { const auto f = Focused(Controls()); return f && f->name == pager.name; }, 10000))
            << "the control that turns the pages does not have the keys";
        for (int n = 0; n < GetParam().pages; ++n) {
            if (n > 0) {
                const std::vector<std::string> before = Ids();
                X(std::string("xdotool key ") + GetParam().pageKey);
                ServeUntil([] { return false; }, 700);
                ASSERT_TRUE(ServeUntil([&] { return Ids() != before; }, 20000)) << "page " << n << " did not show";
            }
            ASSERT_NO_FATAL_FAILURE(Walk(name + "-" + std::to_string(n)));
        }
    }
    std::vector<std::string> Ids()
    {
        std::vector<std::string> ids;
        for (const Control& c : Controls())
            ids.push_back(c.id());
        return ids;
    }

    RoadSlot slot;
    XvfbServer x;
    TempHome home;
    PrivateBus bus;
    StandInTrayHost tray{bus.address()};
    std::optional<RoadHost> app;
    QString item;
};

TEST_P(TabOrderRoad, TabFollowsTheScreenOnEveryPage)
{
    const TabRoad& road = GetParam();
    const std::string name = std::string("TabOrder-") + road.model + "-" + road.menuKey;
    const auto menu = tray.Menu(item);
    const auto* open = StandInTrayHost::Item(menu, LocalizedString(road.menuKey));
    ASSERT_TRUE(open && open->enabled) << road.menuKey;
    ASSERT_TRUE(tray.Click(item, open->id));
    ASSERT_TRUE(app->WaitFor(std::string("window ") + road.windowType, 60000)) << app->Console();
    std::string window;
    ASSERT_TRUE(ServeUntil(
        [&] {
            for (const std::string& l : Ask("windows", "shown end")) {
                unsigned long long id = 0;
                if (std::sscanf(l.c_str(), "shown %llu", &id) == 1)
                    window = std::to_string(id);
            }
            return !window.empty();
        },
        20000));
    ASSERT_TRUE(FocusXWindow(window, x.display())) << "the window did not get the keys";
    ServeUntil([&] { return Focused(Controls()).has_value(); }, 10000);

    const auto pager = [&] { return Find(std::string(road.pagerClass) + "|" + LocalizedString(road.pagerName)); };
    auto strip = pager();
    if (!strip) {
        // The settings window opens with its details hidden: that is a page of its own, and
        // Details shows the tabs.
        ASSERT_NO_FATAL_FAILURE(Walk(name + "-collapsed"));
        const auto details = Find("QPushButton|" + LocalizedString("BtnDetailLable"));
        ASSERT_TRUE(details) << "no Details button";
        Click(details->r, details->r.width() / 2);
        ASSERT_TRUE(ServeUntil([&] { return (strip = pager()).has_value(); }, 10000)) << "Details showed no tabs";
        Click(strip->r, 30); // the first tab
    }
    ASSERT_NO_FATAL_FAILURE(WalkPages(name, *strip));
    if (!road.modeBox)
        return;
    // The box turns the window to its other mode, with controls of its own on some pages.
    const auto box = Find("QCheckBox|" + LocalizedString(road.modeBox));
    ASSERT_TRUE(box) << road.modeBox;
    Click(box->r, 8);
    Click(strip->r, 30);
    ASSERT_NO_FATAL_FAILURE(WalkPages(name + "-other-mode", *strip));
}

INSTANTIATE_TEST_SUITE_P(, TabOrderRoad,
                         ::testing::Values(
                             // Power with its battery pop-up, and Network.
                             TabRoad{"kT300", "DockMenuPreferences", "8", "Down", "QListWidget", "PrefeCategoryListName", nullptr, 4},
                             // Power and Detection.
                             TabRoad{"hw400", "DockMenuPreferences", "8", "Down", "QListWidget", "PrefeCategoryListName", nullptr, 4},
                             TabRoad{"zk-7342", "DockMenuScanSettings", "19", "Right", "QWidget", "SettingTabsAccessName", "UseQuickMenuLabel", 6},
                             TabRoad{"J2740", "DockMenuScanSettings", "19", "Right", "QWidget", "SettingTabsAccessName", nullptr, 6},
                             TabRoad{"hw400", "DockMenuScanSettings", "19", "Right", "QWidget", "SettingTabsAccessName", nullptr, 6}),
                         [](const auto& info) {
                             return ParamName(std::string(info.param.model) + "_" + info.param.menuKey);
                         });

} // namespace
} // namespace qv::test
