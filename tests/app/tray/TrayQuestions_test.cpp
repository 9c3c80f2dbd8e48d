// The application's questions against the tray and the keyboard, on its own wiring on a
// private X server and bus with a desktop's tray: Quit from the tray while the scan-settings
// window asks whether to apply brings the question to the front; and a monkey run of random
// clicks, keys and tray items over the windows, in which Escape closes the window that has
// the keys (or brings up its question) and the tray's every call is answered within 2 s.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QRect>

#include <gtest/gtest.h>

#include "app/tray/RoadHost.h"
#include "core/Localization.h"
#include "platform/events/PrivateBus.h"
#include "support/CommandOutput.h"
#include "support/ScopedEnv.h"
#include "support/StandInTrayHost.h"
#include "support/SessionKeyring.h"
#include "support/TempHome.h"
#include "support/XFocus.h"
#include "support/XvfbServer.h"
#include "support/ParamName.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A window on the screen as the host lists it.
struct Shown {
    std::string id;
    bool modal = false;
    bool active = false;
    QRect frame;
    std::string name; // class|title
};

class TrayQuestions : public ::testing::Test {
protected:
    void Start(const std::string& model)
    {
        if (::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(x.Start("1280x1024x24"));
        if (IsSkipped())
            return;
        // A Wi-Fi model's start-up moves its scanner's password into the desktop's keyring.
        if (model.find("-wifi") != std::string::npos) {
            ASSERT_NO_FATAL_FAILURE(StartSessionKeyring());
        }
        ASSERT_TRUE(tray.ok());
        // The desktop's opener stands in for the browser of the help pages.
        const fs::path bin = home.path() / "bin";
        WriteFile(bin / "xdg-open", "#!/bin/sh\nexit 0\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        env.Set("PATH", bin.string() + ":" + std::getenv("PATH"));
        app.emplace(x.display(), home.path() / "console.txt", model);
        ASSERT_FALSE(WaitUntilReady(home.path() / "console.txt", tray).empty()) << app->Console();
        item = tray.items().front();
    }
    std::string X(const std::string& command) { return CommandOutput("DISPLAY=" + x.display() + " " + command + " 2>/dev/null"); }
    // Whether the X window upper lies above lower in the screen's stacking order.
    bool Above(const std::string& upper, const std::string& lower)
    {
        const auto hex = [](const std::string& id) {
            char b[32];
            std::snprintf(b, sizeof b, "0x%llx ", std::stoull(id));
            return std::string(b);
        };
        const std::string stack = X("xwininfo -root -children");
        const size_t u = stack.find(hex(upper)), l = stack.find(hex(lower));
        return u != std::string::npos && l != std::string::npos && u < l; // listed top first
    }
    std::vector<Shown> Windows()
    {
        std::vector<Shown> shown;
        const size_t from = app->Console().size();
        if (!app->Send("windows") ||
            !ServeUntil([&] { return app->Console().find("shown end", from) != std::string::npos; }, 10000))
            return shown;
        std::istringstream in(app->Console().substr(from));
        for (std::string l; std::getline(in, l) && l != "shown end";) {
            unsigned long long id = 0;
            int modal = 0, active = 0, x0 = 0, y0 = 0, w = 0, h = 0, used = 0;
            if (std::sscanf(l.c_str(), "shown %llu %d %d %d %d %d %d %n", &id, &modal, &active, &x0, &y0, &w, &h, &used) < 7)
                continue;
            shown.push_back({std::to_string(id), modal != 0, active != 0, QRect(x0, y0, w, h), l.substr(size_t(used))});
        }
        return shown;
    }
    std::optional<StandInTrayHost::MenuItem> MenuItem(const std::string& titleKey)
    {
        const auto menu = tray.Menu(item);
        if (const auto* m = StandInTrayHost::Item(menu, LocalizedString(titleKey)))
            return *m;
        return std::nullopt;
    }
    void Do(const std::string& line, const std::string& answer)
    {
        const size_t from = app->Console().size();
        ASSERT_TRUE(app->Send(line));
        ASSERT_TRUE(ServeUntil([&] { return app->Console().find(answer, from) != std::string::npos; }, 20000))
            << line << "\n"
            << app->Console().substr(from);
    }

    RoadSlot slot;
    XvfbServer x;
    TempHome home;
    PrivateBus bus;
    StandInTrayHost tray{bus.address()};
    ScopedEnv env;
    std::optional<RoadHost> app;
    QString item;
};

// The user edits the scan settings, closes the window and is asked whether to apply; the
// question goes behind the window. Quit in the tray brings it back with the keys.
TEST_F(TrayQuestions, QuitWhileTheApplyQuestionWaitsBringsItToTheFront)
{
    ASSERT_NO_FATAL_FAILURE(Start("zk-7342"));
    if (IsSkipped())
        return;
    const auto settings = MenuItem("DockMenuScanSettings");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(tray.Click(item, settings->id));
    ASSERT_TRUE(app->WaitFor("window 19", 60000)) << app->Console();
    ASSERT_NO_FATAL_FAILURE(Do("key " + LocalizedString("UseQuickMenuLabel") + "|Space", "keyed"));
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("BtnCloseLable"), "pressed"));
    std::optional<Shown> question, window;
    ASSERT_TRUE(ServeUntil(
        [&] {
            question.reset();
            window.reset();
            for (const Shown& s : Windows())
                (s.modal ? question : window) = s;
            return question && window;
        },
        20000))
        << app->Console();
    // The settings window comes up over its question, as another window's click leaves them.
    X("xdotool windowraise " + window->id);
    ASSERT_TRUE(ServeUntil([&] { return Above(window->id, question->id); }, 5000))
        << window->id << " " << question->id << "\n" << X("xwininfo -root -children");
    app->Shot("TrayQuestions-ApplyQuestionBehind");

    const auto quit = MenuItem("BarMenuQuit");
    ASSERT_TRUE(quit);
    EXPECT_TRUE(quit->enabled) << "Quit is offered while the question waits";
    ASSERT_TRUE(tray.Click(item, quit->id));
    EXPECT_TRUE(ServeUntil([&] { return Above(question->id, window->id); }, 2000)) << "the question did not come to the front";
    app->Shot("TrayQuestions-ApplyQuestionInFront");
    EXPECT_LE(tray.longestCallMs(), 2000);
    EXPECT_EQ(app->Console().find("\nended\n"), std::string::npos) << "it quit with the edit unanswered";
    // The question has the keys: Escape answers Cancel, and the window stays with the edit.
    X("xdotool key Escape");
    EXPECT_TRUE(ServeUntil(
        [&] {
            const auto now = Windows();
            return now.size() == 1 && now.front().id == window->id;
        },
        5000))
        << app->Console();
}

// The user edits the scan settings, closes the window, moves with Tab to another button of
// the apply question and presses Return: that button answers, not the default Apply. Cancel
// leaves the window up with the edit; Don't Apply closes it and the edit is gone when it
// opens again.
struct FocusedAnswer {
    const char* model;
    const char* buttonKey; // the title of the button the user tabs to
};

class ApplyQuestionReturn : public TrayQuestions, public ::testing::WithParamInterface<FocusedAnswer> {
protected:
    // What the host answers to a line, from the line that starts with answer.
    std::string Ask(const std::string& line, const std::string& answer)
    {
        const size_t from = app->Console().size();
        if (!app->Send(line))
            return {};
        std::string got;
        ServeUntil(
            [&] {
                const std::string out = app->Console();
                const size_t at = out.find(answer, from);
                if (at == std::string::npos || out.find('\n', at) == std::string::npos)
                    return false;
                got = out.substr(at, out.find('\n', at) - at);
                return true;
            },
            20000);
        return got;
    }
    void OpenSettings()
    {
        const size_t from = app->Console().size();
        const auto settings = MenuItem("DockMenuScanSettings");
        ASSERT_TRUE(settings);
        ASSERT_TRUE(tray.Click(item, settings->id));
        ASSERT_TRUE(ServeUntil([&] { return app->Console().find("window 19", from) != std::string::npos; }, 60000))
            << app->Console();
    }
    void Press(const std::string& key)
    {
        X("xdotool key " + key);
        ServeUntil([] { return false; }, 700); // a person's pause
    }
};

TEST_P(ApplyQuestionReturn, ReturnAnswersWithTheButtonTheUserTabbedTo)
{
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().model));
    if (IsSkipped())
        return;
    const std::string box = LocalizedString("UseQuickMenuLabel");
    const std::string target = LocalizedString(GetParam().buttonKey);
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    const std::string before = Ask("checked " + box, "checked " + box);
    ASSERT_FALSE(before.empty()) << app->Console();
    const std::string edited = "checked " + box + (before.back() == '1' ? " 0" : " 1");
    ASSERT_NO_FATAL_FAILURE(Do("key " + box + "|Space", "keyed"));
    ASSERT_EQ(Ask("checked " + box, "checked " + box), edited);
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("BtnCloseLable"), "pressed"));
    std::optional<Shown> question, window;
    ASSERT_TRUE(ServeUntil(
        [&] {
            question.reset();
            window.reset();
            for (const Shown& s : Windows())
                (s.modal ? question : window) = s;
            return question && window;
        },
        20000))
        << app->Console();
    ASSERT_TRUE(FocusXWindow(question->id, x.display())) << "the question did not get the keys";
    // Tab as the user does, looking where the focus is after each press.
    std::string focus;
    for (int tabs = 0; tabs < 4 && focus != "focus " + target; ++tabs) {
        Press("Tab");
        focus = Ask("focus", "focus ");
    }
    ASSERT_EQ(focus, "focus " + target) << app->Console();
    app->Shot(std::string("ApplyQuestionReturn-") + GetParam().model + "-" + GetParam().buttonKey);
    Press("Return");

    const bool cancel = std::string(GetParam().buttonKey) == "SheetWindowCancelText";
    const auto shown = [&] {
        std::vector<std::string> ids;
        for (const Shown& s : Windows())
            ids.push_back(s.id);
        return ids;
    };
    if (cancel) {
        // The question goes; the window stays with the edit, still to be applied.
        ASSERT_TRUE(ServeUntil([&] { return shown() == std::vector<std::string>{window->id}; }, 10000))
            << app->Console();
        EXPECT_EQ(Ask("checked " + box, "checked " + box), edited);
        return;
    }
    ASSERT_TRUE(ServeUntil([&] { return shown().empty(); }, 10000)) << app->Console();
    ASSERT_NO_FATAL_FAILURE(OpenSettings());
    EXPECT_EQ(Ask("checked " + box, "checked " + box), before) << "the edit was applied";
}

INSTANTIATE_TEST_SUITE_P(, ApplyQuestionReturn,
                         ::testing::Values(FocusedAnswer{"zk-7342", "SheetWindowNotApplyText"},
                                           FocusedAnswer{"zk-7342", "SheetWindowCancelText"},
                                           FocusedAnswer{"J2740", "SheetWindowNotApplyText"},
                                           FocusedAnswer{"J2740", "SheetWindowCancelText"}),
                         [](const auto& info) {
                             return ParamName(std::string(info.param.model) + "_" + info.param.buttonKey);
                         });

// The About window's eScan notice setting is a sheet over it: a question that waits, with
// the keys; Escape closes the sheet, gives the About window its keys back, and closes it.
TEST_F(TrayQuestions, EscapeClosesTheAboutWindowsSheetThenTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start("kT900-wifi"));
    if (IsSkipped())
        return;
    const auto find = [&](const std::string& title) -> std::optional<Shown> {
        for (const Shown& s : Windows())
            if (s.name.size() >= title.size() && s.name.compare(s.name.size() - title.size(), title.size(), title) == 0)
                return s;
        return std::nullopt;
    };
    const std::string aboutTitle = LocalizedString("AboutWindowTitle"), sheetTitle = LocalizedString("EScanMessageSettingTitle");
    const auto open = MenuItem("BarMenuAbout");
    ASSERT_TRUE(open);
    tray.Click(item, open->id);
    std::optional<Shown> about;
    ASSERT_TRUE(ServeUntil([&] { return bool(about = find(aboutTitle)); }, 20000)) << app->Console();
    // The user clicks it to work in it.
    ASSERT_TRUE(FocusXWindow(about->id, x.display()));
    ASSERT_TRUE(ServeUntil([&] { return (about = find(aboutTitle)) && about->active; }, 10000)) << app->Console();
    // The sheet's button, where the About window shows it.
    const size_t from = app->Console().size();
    ASSERT_TRUE(app->Send("controls"));
    ASSERT_TRUE(ServeUntil([&] { return app->Console().find("controls end", from) != std::string::npos; }, 10000));
    std::istringstream controls(app->Console().substr(from));
    QRect button;
    for (std::string l; std::getline(controls, l) && l != "controls end";) {
        int focus = 0, x0 = 0, y0 = 0, w = 0, h = 0;
        if (l.find("|eScan notice setting") != std::string::npos &&
            std::sscanf(l.c_str(), "control %d %d %d %d %d", &focus, &x0, &y0, &w, &h) == 5)
            button = QRect(x0, y0, w, h);
    }
    ASSERT_FALSE(button.isEmpty()) << app->Console().substr(from);
    X("xdotool mousemove " + std::to_string(button.center().x()) + " " + std::to_string(button.center().y()) + " click 1");
    std::optional<Shown> sheet;
    ASSERT_TRUE(ServeUntil([&] { return (sheet = find(sheetTitle)) && sheet->active && sheet->modal; }, 20000))
        << app->Console();
    app->Shot("TrayQuestions-AboutSheet");
    ServeUntil([] { return false; }, 400);
    X("xdotool key Escape");
    EXPECT_TRUE(ServeUntil([&] { return !find(sheetTitle) && (about = find(aboutTitle)) && about->active; }, 3000))
        << "the sheet stayed under Escape, or the About window did not get the keys back\n" << app->Console();
    ServeUntil([] { return false; }, 400);
    X("xdotool key Escape");
    EXPECT_TRUE(ServeUntil([&] { return !find(aboutTitle); }, 3000)) << "the About window stayed under Escape";
}

// Random clicks, keys and tray items over the windows of one model, from one seed. Now and
// then the user gives the window on top the keys and presses Escape: that window closes or
// asks its question. Every call of the tray is answered within 2 s.
struct MonkeyRun {
    const char* model;
    unsigned seed;
};

class TrayMonkey : public TrayQuestions, public ::testing::WithParamInterface<MonkeyRun> {};

TEST_P(TrayMonkey, EscapeClosesTheWindowOnTopAndTheTrayAlwaysAnswers)
{
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().model));
    if (IsSkipped())
        return;
    std::mt19937 random(GetParam().seed);
    const auto pick = [&](size_t n) { return size_t(random() % n); };
    const std::string quit = LocalizedString("BarMenuQuit");
    std::vector<std::string> found;
    constexpr int kEvents = 120;
    const auto start = std::chrono::steady_clock::now();
    for (int event = 0; event < kEvents && found.empty(); ++event) {
        const std::string at = "event " + std::to_string(event) + ": ";
        if (app->Console().find("\nended\n") != std::string::npos) {
            found.push_back(at + "the application ended");
            break;
        }
        const size_t kind = pick(100);
        if (kind < 20) {
            tray.resetLongestCall();
            const auto menu = tray.Menu(item);
            std::vector<const StandInTrayHost::MenuItem*> offered;
            for (const auto& m : menu)
                if (!m.separator && m.visible && m.enabled && !m.label.empty() && m.label.rfind(quit, 0) != 0)
                    offered.push_back(&m);
            if (!offered.empty()) {
                const auto* m = offered[pick(offered.size())];
                tray.Click(item, m->id);
            }
            if (tray.longestCallMs() > 2000)
                found.push_back(at + "a tray call waited " + std::to_string(tray.longestCallMs()) + " ms");
        } else if (kind < 23) {
            app->Load();
        } else if (kind < 55) {
            const auto shown = Windows();
            if (!shown.empty()) {
                const QRect r = shown[pick(shown.size())].frame;
                const int px = r.x() + int(pick(size_t(std::max(1, r.width())))),
                          py = r.y() + int(pick(size_t(std::max(1, r.height()))));
                X("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py) + " click 1");
            }
        } else if (kind < 85) {
            static const char* const kKeys[] = {"Tab", "Tab", "shift+Tab", "Return", "space", "Down", "Up", "Escape"};
            X(std::string("xdotool key ") + kKeys[pick(std::size(kKeys))]);
        } else {
            // The window on top gets the keys as a click on it gives them: a question first.
            const auto before = Windows();
            const Shown* top = nullptr;
            for (const Shown& s : before)
                if (s.modal || !top)
                    top = &s;
            // The window of a running scan stays until the scan ends; its questions do not.
            const std::string out = app->Console();
            const size_t started = out.rfind("scan started"), ended = out.rfind("scan ended");
            const bool scanning = started != std::string::npos && (ended == std::string::npos || ended < started);
            if (!top || (scanning && !top->modal) || !FocusXWindow(top->id, x.display()))
                continue;
            std::set<std::string> ids;
            for (const Shown& s : before)
                ids.insert(s.id);
            const std::string what = top->name, id = top->id;
            X("xdotool key Escape");
            const bool answered = ServeUntil(
                [&] {
                    bool gone = true;
                    for (const Shown& s : Windows()) {
                        if (s.id == id)
                            gone = false;
                        else if (!ids.count(s.id))
                            return true; // its question
                    }
                    return gone;
                },
                3000);
            if (!answered) {
                found.push_back(at + what + " stayed open under Escape");
                app->Shot(std::string("TrayMonkey-") + GetParam().model + "-" + std::to_string(GetParam().seed));
            }
        }
        ServeUntil([] { return false; }, 250); // a person's pause
    }
    const long seconds =
        long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    std::printf("monkey %s seed %u: %zu findings in %ld s\n", GetParam().model, GetParam().seed, found.size(), seconds);
    for (const std::string& f : found)
        ADD_FAILURE() << f << "\n" << app->Console();
}

INSTANTIATE_TEST_SUITE_P(, TrayMonkey,
                         ::testing::Values(MonkeyRun{"zk-7342", 1}, MonkeyRun{"zk-7342", 2}, MonkeyRun{"zk-7342", 3},
                                           MonkeyRun{"hw400", 1}, MonkeyRun{"hw400", 2}, MonkeyRun{"hw400", 3},
                                           MonkeyRun{"kT900-wifi", 1}, MonkeyRun{"kT900-wifi", 2},
                                           MonkeyRun{"kT900-wifi", 3}),
                         [](const auto& info) {
                             return ParamName(std::string(info.param.model) + "_seed" + std::to_string(info.param.seed));
                         });

} // namespace
} // namespace qv::test
