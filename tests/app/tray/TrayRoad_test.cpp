// The ways into the running application on its own wiring, on a private X server and bus:
// a desktop's tray (the stand-in host) clicks the scan items over the item's D-Bus menu and
// the simulated scanner's sheet ends up in a PDF; without a tray a second start opens the
// click menu (in Quick Menu mode the tray's command menu at the pointer), each desktop action
// (a second start with "--menu") reaches its window, and the settings window opens on the
// screen whatever position the profile holds.
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QRect>

#include <gtest/gtest.h>

#include "core/Localization.h"
#include "platform/events/PrivateBus.h"
#include "platform/plist/PlistValue.h"
#include "settings/QVMainConfig.h"
#include "support/CommandOutput.h"
#include "support/PdfTools.h"
#include "support/ReceptionPort.h"
#include "support/ScopedEnv.h"
#include "support/SessionKeyring.h"
#include "support/StandInNotifications.h"
#include "support/RoadTurns.h"
#include "support/StandInTrayHost.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "support/XFocus.h"
#include "support/XvfbServer.h"
#include "support/ParamName.h"
#include "app/tray/RoadHost.h"

extern char** environ;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

int CountPdfs(const fs::path& folder)
{
    int n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        n += it->path().extension() == ".pdf";
    return n;
}

TEST(TrayRoad, EachScanItemOfTheTrayMenuScansASheetIntoAPdf)
{
    RoadSlot slot;
    XvfbServer x;
    ASSERT_NO_FATAL_FAILURE(x.Start());
    if (IsSkipped())
        return;
    TempHome home;
    PrivateBus bus;
    StandInTrayHost tray(bus.address());
    ASSERT_TRUE(tray.ok());
    const fs::path console = home.path() / "console.txt";
    RoadHost app(x.display(), console);

    const std::string folder = WaitUntilReady(console, tray);
    ASSERT_FALSE(folder.empty()) << ReadFile(console);
    const QString item = tray.items().front();

    int scans = 0;
    for (const char* key : {"DockMenuDuplexScan", "DockMenuSimplexScan"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(app.Load());
        const int before = CountPdfs(folder);
        // Between scans the menu shows its scan items again once the last job has let go.
        int id = -1;
        ServeUntil([&] { return (id = StandInTrayHost::Find(tray.Menu(item), LocalizedString(key))) >= 0; }, 20000);
        ASSERT_GE(id, 0) << "not in the tray's menu";
        ASSERT_TRUE(tray.Click(item, id));
        ++scans;
        const auto ended = [&] {
            const std::string out = ReadFile(console);
            size_t n = 0;
            for (size_t at = out.find("scan ended"); at != std::string::npos; at = out.find("scan ended", at + 1))
                ++n;
            return n >= size_t(scans);
        };
        ASSERT_TRUE(ServeUntil(ended, 90000)) << ReadFile(console);
        EXPECT_TRUE(ServeUntil([&] { return CountPdfs(folder) == before + 1; }, 20000))
            << "no PDF in " << folder << "\n"
            << ReadFile(console);
    }
    EXPECT_EQ(ReadFile(console).find("scan ended 0 0") == std::string::npos, false) << ReadFile(console);
}

// The overhead scanner's item: its one-page book is scanned, the user finishes in the
// continue-scan window and in the crop-mode choice, and the page ends up in a PDF.
TEST(TrayRoad, TheOverheadScanItemScansTheBookPageIntoAPdf)
{
    RoadSlot slot;
    XvfbServer x;
    ASSERT_NO_FATAL_FAILURE(x.Start("1280x1024x24"));
    if (IsSkipped())
        return;
    TempHome home;
    PrivateBus bus;
    StandInTrayHost tray(bus.address());
    ASSERT_TRUE(tray.ok());
    const fs::path console = home.path() / "console.txt";
    RoadHost app(x.display(), console, "hw400");

    const std::string folder = WaitUntilReady(console, tray);
    ASSERT_FALSE(folder.empty()) << ReadFile(console);
    const QString item = tray.items().front();
    const auto menu = tray.Menu(item);
    const int id = StandInTrayHost::Find(menu, LocalizedString("DockMenuOverheadScan"));
    ASSERT_GE(id, 0) << "not in the tray's menu";
    ASSERT_TRUE(tray.Click(item, id));

    ASSERT_TRUE(app.WaitFor("window 14", 180000)) << app.Console();
    app.Shot("TrayRoad-Overhead-ContinueScan");
    ASSERT_TRUE(app.Send("press " + LocalizedString("FinishScanBtnTitle")));
    ASSERT_TRUE(app.WaitFor("pressed ", 10000)) << app.Console();
    ASSERT_TRUE(app.WaitFor("window 23", 60000)) << app.Console();
    app.Shot("TrayRoad-Overhead-CropModeChoice");
    ASSERT_EQ(CountPdfs(folder), 0);
    // The PDF is written while the main thread is held right after the Finish: by a thread of
    // its own; the job then ends with its file handed on.
    ASSERT_TRUE(app.Send("press-await-pdf " + LocalizedString("CropSelectFinish")));
    ASSERT_TRUE(app.WaitFor("pdf written while the main thread waited", 150000)) << app.Console();
    ASSERT_TRUE(app.WaitFor("scan ended 0 0", 90000)) << app.Console();
    EXPECT_TRUE(ServeUntil([&] { return CountPdfs(folder) == 1; }, 20000)) << "no PDF in " << folder << "\n"
                                                                            << app.Console();
}

fs::path Application()
{
    return fs::read_symlink("/proc/self/exe").parent_path() / "quorvane-manager";
}

// The ways in without a tray: one host on a private X server and bus with no tray.
class WithoutTray : public ::testing::Test {
protected:
    void StartHost(const char* screen = "1024x768x24", const std::string& model = {})
    {
        ASSERT_NO_FATAL_FAILURE(x.Start(screen));
        if (IsSkipped())
            return;
        host.emplace(x.display(), home.path() / "console.txt", model);
        ASSERT_TRUE(host->WaitFor("ready ", 90000)) << host->Console();
    }
    void StartKeyring() { StartSessionKeyring(); }
    // A second start of the application with these arguments; it hands over and ends with 0.
    void SecondStart(std::vector<std::string> args)
    {
        args.insert(args.begin(), Application().string());
        const CommandResult second = RunServing(args, 60000);
        EXPECT_EQ(second.status, 0) << second.output;
    }

    RoadSlot slot;
    XvfbServer x;
    TempHome home;
    PrivateBus bus;
    std::optional<RoadHost> host;
};

TEST_F(WithoutTray, TheLaunchSaysOnceWhereTheCommandsAreAndASecondStartOpensTheCommandMenu)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    if (IsSkipped())
        return;
    ASSERT_TRUE(host->Send("profiles"));
    ASSERT_TRUE(host->WaitFor("profiles on", 10000));
    const std::string log = host->Console();
    const std::string said = "Launch finished without a system tray";
    ASSERT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << "said more than once";
    EXPECT_EQ(log.find("the tray icon is ready"), std::string::npos);

    // With the Quick Menu off the click menu is the profile choice: no way to the commands.
    SecondStart({});
    EXPECT_TRUE(host->WaitFor("dockmenu", 30000)) << host->Console();
    EXPECT_EQ(host->Console().find("clickmenu"), std::string::npos) << host->Console();
    host->Shot("SecondStartWithoutTray-CommandMenu");
}

// The tray's menu as the popped-up menu tells it to assistive technology.
struct PoppedMenu {
    std::string name;
    std::vector<std::string> items, enabled;
    std::string focused;
};

// Without a tray a second start pops the tray's menu up at the pointer in every mode, and the
// keyboard reaches its commands: in Quick Menu mode (a new profile's) the Quick Menu's pop-up
// has no command, and with it off (on the sheet-fed and on the overhead scanner) the click
// menu is only the profile choice.
struct MenuMode {
    const char* name;
    const char* model;  // the host's default if empty
    bool profiles;      // the Quick Menu turned off
};

class SecondStartWithoutTray : public WithoutTray, public ::testing::WithParamInterface<MenuMode> {};

TEST_P(SecondStartWithoutTray, PopsUpTheCommandMenuAtThePointerForTheKeyboard)
{
    if (::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_NO_FATAL_FAILURE(StartHost("1024x768x24", GetParam().model));
    if (IsSkipped())
        return;
    if (GetParam().profiles) {
        ASSERT_TRUE(host->Send("profiles"));
        ASSERT_TRUE(host->WaitFor("profiles on", 10000));
    }
    const std::string mode = GetParam().name;
    const auto press = [&](const std::string& key) {
        CommandOutput("DISPLAY=" + x.display() + " xdotool key " + key + " 2>/dev/null");
        ServeUntil([] { return false; }, 700); // a person's pause
    };
    const auto menu = [&] {
        PoppedMenu m;
        const size_t from = host->Console().size();
        if (!host->Send("menu") ||
            !ServeUntil([&] { return host->Console().find("menu end", from) != std::string::npos; }, 10000))
            return m;
        std::istringstream in(host->Console().substr(from));
        for (std::string l; std::getline(in, l) && l != "menu end";) {
            if (l.rfind("menu ", 0) == 0)
                m.name = l.substr(5);
            if (l.rfind("item ", 0) != 0)
                continue;
            const std::string rest = l.substr(5);
            const size_t bar = rest.find('|');
            const std::string name = rest.substr(0, bar);
            m.items.push_back(name);
            if (rest.compare(bar, 3, "|1|") == 0)
                m.enabled.push_back(name);
            if (rest.ends_with("|1"))
                m.focused = name;
        }
        return m;
    };
    const auto count = [&](const std::string& line) {
        const std::string out = "\n" + host->Console();
        size_t n = 0;
        for (size_t at = out.find("\n" + line + "\n"); at != std::string::npos; at = out.find("\n" + line + "\n", at + 1))
            ++n;
        return n;
    };

    // The user's pointer rests away from the screen's edges.
    const int px = 400, py = 200;
    CommandOutput("DISPLAY=" + x.display() + " xdotool mousemove " + std::to_string(px) + " " + std::to_string(py) +
                  " 2>/dev/null");
    SecondStart({});
    ASSERT_TRUE(host->WaitFor("dockmenu", 30000)) << host->Console();
    host->Shot("SecondStartWithoutTray-" + mode + "-CommandMenu");
    EXPECT_EQ(host->Console().find("qmpop"), std::string::npos) << host->Console();
    EXPECT_EQ(host->Console().find("clickmenu"), std::string::npos) << host->Console();
    // At the pointer: the menu's top-left corner is where the pointer is.
    bool atPointer = false;
    std::string tops;
    const size_t from = host->Console().size();
    if (host->Send("tops") &&
        ServeUntil([&] { return host->Console().find("tops end", from) != std::string::npos; }, 10000)) {
        tops = host->Console().substr(from);
        std::istringstream in(tops);
        for (std::string l; std::getline(in, l);) {
            int x0 = 0, y0 = 0, w = 0, h = 0;
            if (std::sscanf(l.c_str(), "top %d %d %d %d", &x0, &y0, &w, &h) == 4 && std::abs(x0 - px) <= 2 &&
                std::abs(y0 - py) <= 2 && w > 0 && h > 0)
                atPointer = true;
        }
    }
    EXPECT_TRUE(atPointer) << "no window at the pointer:\n" << tops;
    const PoppedMenu shown = menu();
    EXPECT_EQ(shown.name, LocalizedString("KyrQvMon"));
    const std::string preferences = LocalizedString("DockMenuPreferences");
    for (const char* key : {"DockMenuScanSettings", "DockMenuPreferences"})
        EXPECT_NE(std::find(shown.enabled.begin(), shown.enabled.end(), LocalizedString(key)), shown.enabled.end())
            << key << " is not offered";
    for (const std::string& item : shown.items)
        EXPECT_FALSE(item.empty()) << "an entry without an accessible name";

    // Escape closes it and nothing opens.
    press("Escape");
    EXPECT_TRUE(host->WaitFor("dockmenu closed", 5000)) << host->Console();
    EXPECT_EQ(host->Console().find("window 8"), std::string::npos);

    // Started again: Down moves to Preferences, a step at a time as the user watches, and
    // Return chooses it once.
    SecondStart({});
    ASSERT_TRUE(ServeUntil([&] { return count("dockmenu") == 2; }, 30000)) << host->Console();
    std::string at;
    for (size_t steps = 0; steps < shown.items.size() && at != preferences; ++steps) {
        press("Down");
        at = menu().focused;
    }
    ASSERT_EQ(at, preferences) << host->Console();
    host->Shot("SecondStartWithoutTray-" + mode + "-CommandMenu-Preferences");
    press("Return");
    ASSERT_TRUE(host->WaitFor("window 8", 30000)) << host->Console();
    EXPECT_EQ(count("dockmenu closed"), 2u) << host->Console();
    ServeUntil([] { return false; }, 1000);
    EXPECT_EQ(count("window 8"), 1u) << host->Console();
    host->Shot("SecondStartWithoutTray-" + mode + "-Preferences");
}

INSTANTIATE_TEST_SUITE_P(, SecondStartWithoutTray,
                         ::testing::Values(MenuMode{"QuickMenuMode", "", false}, MenuMode{"ProfileMode", "", true},
                                           MenuMode{"OverheadProfileMode", "hw400", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An unknown desktop-entry command is an error on the command line: it is named with the
// commands there are, the exit status is not 0, and nothing starts or reaches a running
// instance.
TEST_F(WithoutTray, AnUnknownMenuCommandIsAnErrorAndStartsNothing)
{
    const auto unknown = [&] {
        const CommandResult run = RunServing({Application().string(), "--menu", "nonsense"}, 30000);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("\"nonsense\""), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("scan-both-sides"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("preferences"), std::string::npos) << run.output;
    };
    // No instance running: none starts.
    unknown();
    EXPECT_FALSE(fs::exists(home.path() / ".local/state/quorvane")) << "the start-up ran";

    // With one running, it is not asked anything.
    ASSERT_NO_FATAL_FAILURE(StartHost());
    if (IsSkipped())
        return;
    const size_t from = host->Console().size();
    unknown();
    ServeUntil([] { return false; }, 2000);
    EXPECT_EQ(host->Console().find("Activated by another start", from), std::string::npos) << host->Console();
}

// Each desktop action, and what shows that it reached its window in the running instance.
struct DesktopAction {
    const char* command;
    const char* seen;          // the host's console line
    const char* model = "";    // a model that offers the action; the host's default if empty
};

class DesktopActions : public WithoutTray, public ::testing::WithParamInterface<DesktopAction> {};

TEST_P(DesktopActions, ReachItsWindowInTheRunningInstance)
{
    if (std::string(GetParam().model) == "kT900-wifi") {
        ASSERT_NO_FATAL_FAILURE(StartKeyring());
    }
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(StartHost("1024x768x24", GetParam().model));
    if (IsSkipped())
        return;
    ASSERT_TRUE(host->Load());
    ASSERT_TRUE(host->Send("profiles"));
    ASSERT_TRUE(host->WaitFor("profiles on", 10000));
    SecondStart({"--menu", GetParam().command});
    // The book scanner's page takes well over a minute under the sanitizers on a loaded machine.
    EXPECT_TRUE(host->WaitFor(GetParam().seen, 180000)) << host->Console();
    host->Shot(std::string("DesktopAction-") + GetParam().command);
    EXPECT_EQ(host->Console().find("is not offered now"), std::string::npos) << host->Console();
}

INSTANTIATE_TEST_SUITE_P(, DesktopActions,
                         ::testing::Values(DesktopAction{"scan-both-sides", "scan ended 0 0"},
                                           DesktopAction{"scan-front-side", "scan ended 0 0"},
                                           DesktopAction{"scan-overhead", "window 14", "hw400"},
                                           DesktopAction{"scan-settings", "window 19"},
                                           DesktopAction{"choose-profile", "clickmenu"},
                                           DesktopAction{"profile-management", "window 5"},
                                           DesktopAction{"consumables", "window 7"},
                                           DesktopAction{"preferences", "window 8"},
                                           DesktopAction{"wifi-scanners", "window 25", "kT900-wifi"},
                                           DesktopAction{"escan-settings", "window 27", "kT900-wifi"},
                                           DesktopAction{"about", "window 6"},
                                           DesktopAction{"version-information", "window 26"}),
                         [](const auto& info) { return ParamName(info.param.command); });

// The commands of the menu bar without a tray, from the desktop entry's actions, with the
// Quick Menu on as it is out of the box; a desktop's notification service takes what the
// application tells the user.
class DesktopCommands : public WithoutTray {
protected:
    // Whether a notice with this body came after the first `from` ones (others come too: the
    // scanner's arrival, the missing tray).
    ::testing::AssertionResult Notified(size_t from, const std::string& body, int timeoutMs = 20000)
    {
        const auto& all = notes.notices();
        if (ServeUntil([&] { return std::any_of(all.begin() + long(std::min(from, all.size())), all.end(),
                                                [&](const auto& n) { return n.body == body; }); },
                       timeoutMs))
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "no notice \"" << body << "\"; the notices:";
        for (const auto& n : all)
            failure << "\n  " << n.summary << ": " << n.body;
        return failure;
    }
    static std::string Told(const char* key, const char* titleKey)
    {
        std::string title = LocalizedString(titleKey);
        if (title.ends_with("…"))
            title.resize(title.size() - std::string_view("…").size());
        return FillFormat(LocalizedString(key), {title});
    }

    StandInNotifications notes{bus.address()};
};

// Switching eScan mode on asks first; switching it off, which no check mark can show on a
// desktop, is told.
TEST_F(DesktopCommands, TheEScanModeActionAsksBeforeSwitchingOnAndTellsWhenSwitchedOff)
{
    ASSERT_TRUE(notes.ok());
    ASSERT_NO_FATAL_FAILURE(StartHost("1024x768x24", "J2740"));
    if (IsSkipped())
        return;
    SecondStart({"--menu", "escan-mode"});
    ASSERT_TRUE(host->WaitFor("window 28", 60000)) << host->Console();
    host->Shot("DesktopAction-escan-mode-Question");
    ASSERT_TRUE(host->Send("press " + LocalizedString("SheetWindowOkText")));
    ASSERT_TRUE(host->WaitFor("pressed ", 10000)) << host->Console();
    const size_t before = notes.notices().size();
    const size_t asked = host->Console().size();
    SecondStart({"--menu", "escan-mode"});
    EXPECT_TRUE(Notified(before, LocalizedString("EScanModeOffNotice"))) << host->Console();
    EXPECT_EQ(host->Console().find("window 28", asked), std::string::npos) << "asked again to switch it off";
}

TEST_F(DesktopCommands, TheHelpActionOpensTheHelpIndexInTheBrowser)
{
    // The desktop's opener, standing in for the browser: it notes the URL it was given.
    const fs::path bin = home.path() / "bin";
    const fs::path opened = home.path() / "opened.txt";
    fs::create_directories(bin);
    WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    ScopedEnv env;
    env.Set("PATH", bin.string() + ":" + std::getenv("PATH"));
    ASSERT_NO_FATAL_FAILURE(StartHost());
    if (IsSkipped())
        return;
    SecondStart({"--menu", "help"});
    EXPECT_TRUE(ServeUntil([&] { return ReadFile(opened).find("/QuorvaneManagerHelp/index.html") != std::string::npos; },
                           30000))
        << ReadFile(opened) << "\n"
        << host->Console();
}

TEST_F(DesktopCommands, TheQuitActionEndsTheRunningInstance)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    if (IsSkipped())
        return;
    SecondStart({"--menu", "quit"});
    EXPECT_TRUE(host->WaitFor("ended", 30000)) << host->Console();
}

// With no instance running there is nothing to quit: the start ends at once and runs none of
// the application's start-up.
TEST(DesktopQuit, WithNoInstanceRunningStartsNothing)
{
    TempHome home;
    PrivateBus bus;
    const CommandResult run = RunServing({Application().string(), "--menu", "quit"}, 30000);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(fs::exists(home.path() / ".local/state/quorvane")) << "the start-up ran";
}

// A desktop action that the menu does not offer now says why, in a notice.
TEST_F(DesktopCommands, AnActionNotOfferedNowSaysWhyInANotice)
{
    ASSERT_TRUE(notes.ok());
    ASSERT_NO_FATAL_FAILURE(StartHost());
    if (IsSkipped())
        return;
    struct Case {
        const char* command;
        const char* key;
        const char* titleKey;
    };
    // The zk-7342 offers neither eScan nor an overhead scan; a new profile's Quick Menu mode
    // holds the profile choice back, and the notice says where that mode is turned off.
    for (const Case& c : {Case{"escan-mode", "MenuCommandNotOffered", "DockMenuEscanModeTitle"},
                          Case{"scan-overhead", "MenuCommandNotOffered", "DockMenuOverheadScan"},
                          Case{"choose-profile", "MenuCommandQuickMenuMode", "DockMenuSelectProfile"}}) {
        SCOPED_TRACE(c.command);
        const size_t before = notes.notices().size();
        SecondStart({"--menu", c.command});
        EXPECT_TRUE(Notified(before, Told(c.key, c.titleKey))) << host->Console();
        // From the application by its name, with its icon.
        if (notes.notices().size() > before) {
            EXPECT_EQ(notes.notices().back().app, "Quorvane Manager");
            EXPECT_EQ(notes.notices().back().icon, "com.kyr.QuorvaneManager");
        }
    }

    // While a window is open, Quit waits for it.
    SecondStart({"--menu", "preferences"});
    ASSERT_TRUE(host->WaitFor("window 8", 60000)) << host->Console();
    const size_t before = notes.notices().size();
    SecondStart({"--menu", "quit"});
    EXPECT_TRUE(Notified(before, Told("MenuCommandBusy", "BarMenuQuit"))) << host->Console();
    EXPECT_EQ(host->Console().find("\nended\n"), std::string::npos) << "it quit";
}

// The Wi-Fi scanner list opened while the Wi-Fi scanner is connected: once its search is
// over it names the scanner, which answers the search as connected to this computer.
TEST_F(WithoutTray, TheWifiListNamesTheConnectedScanner)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyring());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(StartHost("1024x768x24", "kT900-wifi"));
    if (IsSkipped())
        return;
    SecondStart({"--menu", "wifi-scanners"});
    ASSERT_TRUE(host->WaitFor("window 25", 60000)) << host->Console();
    const std::string searching = LocalizedString("PCWifiAutoScanningDeviceMSG");
    std::vector<std::string> texts;
    const bool named = ServeUntil(
        [&] {
            texts = host->Texts();
            return std::find(texts.begin(), texts.end(), searching) == texts.end() &&
                   std::any_of(texts.begin(), texts.end(),
                               [](const std::string& t) { return t.find("kT900-Sim") != std::string::npos; });
        },
        60000);
    host->Shot("WifiListOfTheConnectedScanner");
    std::string shown;
    for (const std::string& t : texts)
        shown += "\n  " + t;
    EXPECT_TRUE(named) << "the list shows:" << shown << "\n" << host->Console();
}

// Another program holds the port for scanners on the network (a UDP socket of the test's on
// loopback). The application tells the user which port and what to do, at start-up and when
// Preferences closes with that port typed in, also when the keychain that says whether a
// scanner password is kept answers late; once the alert is dismissed the Wi-Fi scanner list
// opens, and its address row still connects a scanner by its IP address.
class ReceptionPortInUse : public WithoutTray {
protected:
    // Both cases reach the list by the display's keys, with a scanner password kept before
    // the application starts.
    void SetUp() override
    {
        if (::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartKeyring());
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(KeepAScannerPassword());
    }
    void TearDown() override
    {
        if (keyring > 0)
            ::kill(keyring, SIGCONT);
        for (int fd : held)
            ::close(fd);
    }
    // A loopback UDP port of the test's among those the application takes (not the default,
    // which other runs may hold); kept bound unless keep is false.
    uint16_t LoopbackPort(bool keep = true)
    {
        int fd = -1;
        const uint16_t port = BindLoopbackReceptionPort(&fd);
        if (port == 0)
            ADD_FAILURE() << "no loopback port free";
        else
            keep ? held.push_back(fd) : void(::close(fd));
        return port;
    }
    // A scanner set up earlier: its password is in the keychain before the application starts.
    // The keyring takes calls once its daemon has its name on the bus.
    void KeepAScannerPassword()
    {
        if (::access("/usr/bin/secret-tool", X_OK) != 0)
            GTEST_SKIP() << "secret-tool is not installed";
        CommandResult stored;
        ServeUntil(
            [&] {
                stored = RunServing({"/bin/sh", "-c",
                                     "printf secret | secret-tool store --label=00:80:92:00:00:01 label "
                                     "00:80:92:00:00:01 account 00:80:92:00:00:01 description 'Quorvane Manager Password'"},
                                    20000);
                return stored.status == 0;
            },
            20000);
        ASSERT_EQ(stored.status, 0) << stored.output;
    }
    // Pauses the keyring's daemon of this test's bus, as it is while it waits for the user (a
    // locked keyring's prompt): what the keychain is asked meanwhile is answered late.
    void PauseKeyring()
    {
        const CommandResult owner =
            RunServing({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                        "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                        "org.freedesktop.secrets"},
                       10000);
        const size_t at = owner.output.find("uint32 ");
        ASSERT_TRUE(owner.status == 0 && at != std::string::npos) << owner.output;
        keyring = pid_t(std::stol(owner.output.substr(at + 7)));
        ASSERT_GT(keyring, 1);
        ASSERT_EQ(::kill(keyring, SIGSTOP), 0);
    }
    // Lets the paused keyring answer, after a while: longer than the main thread ever waits.
    void ResumeKeyringLater()
    {
        ServeUntil([] { return false; }, 2000);
        if (keyring > 0)
            ::kill(keyring, SIGCONT);
        keyring = 0;
    }
    void StorePort(uint16_t port)
    {
        settings::QVMainConfig config;
        ASSERT_EQ(config.openConfig(0), 0u);
        config.saveConfigValue(long(port), 114);
        config.closeConfig();
    }
    // The texts shown now, one a line, for a failure's message.
    std::string Shown()
    {
        std::string all;
        for (const std::string& t : host->Texts())
            all += "\n  " + t;
        return all;
    }
    bool Showing(const std::string& text, int timeoutMs)
    {
        return ServeUntil(
            [&] {
                const std::vector<std::string> texts = host->Texts();
                return std::find(texts.begin(), texts.end(), text) != texts.end();
            },
            timeoutMs);
    }
    // A key pressed once on the display, where the keyboard is, then a person's pause.
    void Press(const std::string& key)
    {
        CommandOutput("DISPLAY=" + x.display() + " xdotool key " + key + " 2>/dev/null");
        ServeUntil([] { return false; }, 2000);
    }
    // Waits for the alert that names the port and looks at it; then its OK by the keyboard
    // alone opens the Wi-Fi scanner list it names.
    void AlertNamesThePortAndItsOkOpensTheList(uint16_t port, const std::string& shot)
    {
        const std::string named = FillFormat(LocalizedString("PCWifiErrNetworkPort"), {std::to_string(port)});
        const bool shown = Showing(named, 60000);
        const std::string all = Shown();
        ASSERT_TRUE(shown) << "the texts shown:" << all << "\n" << host->Console();
        EXPECT_EQ(all.find("65538"), std::string::npos) << all;
        host->Shot(shot);
        const size_t from = host->Console().size();
        ServeUntil([] { return false; }, 2000);
        Press("Return");
        ASSERT_TRUE(ServeUntil([&] { return host->Console().find("window 25\n", from) != std::string::npos; }, 30000))
            << "the alert's OK opened no list; the texts shown:" << Shown() << "\n"
            << host->Console().substr(from);
    }
    // The name of the control that has the keys; empty when none answered.
    std::string Focus()
    {
        const size_t from = host->Console().size();
        if (!host->Send("focus") ||
            !ServeUntil([&] { return host->Console().find("\nfocus ", from - 1) != std::string::npos; }, 5000))
            return {};
        const std::string out = host->Console();
        const size_t at = out.find("\nfocus ", from - 1) + 7;
        return out.substr(at, out.find('\n', at) - at);
    }
    // The Wi-Fi scanner list the alert opened, by the display's keys as a person uses them:
    // once its search names the scanner, one Down reaches the address row, which keeps the
    // keys through the list's refreshes, and one Return there opens the sheet that asks for
    // the address.
    void TheListConnectsByAddress(const std::string& shot)
    {
        const size_t from = host->Console().size();
        const std::string searching = LocalizedString("PCWifiAutoScanningDeviceMSG");
        std::vector<std::string> texts;
        const bool named = ServeUntil(
            [&] {
                texts = host->Texts();
                return std::find(texts.begin(), texts.end(), searching) == texts.end() &&
                       std::any_of(texts.begin(), texts.end(),
                                   [](const std::string& t) { return t.find("kT900-Sim") != std::string::npos; });
            },
            60000);
        host->Shot(shot + "-List");
        ASSERT_TRUE(named) << "the list shows:" << Shown() << "\n" << host->Console().substr(from);
        // The search's waiting sheet has gone: the display hands the list its keys back, as a
        // desktop's window manager does.
        const std::string title = LocalizedString("PCWifiWindowTitle");
        const std::string id = CommandOutput("DISPLAY=" + x.display() + " xdotool search --onlyvisible --name '^" + title +
                                             "$' 2>/dev/null");
        ASSERT_TRUE(FocusXWindow(id.substr(0, id.find('\n')), x.display())) << "the list did not keep the keyboard";
        ServeUntil([] { return false; }, 2000);
        const std::string first = Focus();
        ASSERT_NE(first, "none") << "the list has not the keys";
        const std::string row =
            LocalizedString("PCWifiButtonTitleConnect") + " " + LocalizedString("PCWifiSpecifiedItemViewName");
        Press("Down");
        host->Shot(shot + "-Down");
        const std::string focus = Focus();
        ASSERT_EQ(focus, row) << "after one Down and a pause the keys are on \"" << focus
                              << "\", not on the address row (before it: \"" << first << "\")\n"
                              << host->Console().substr(from);
        Press("Return");
        const bool asked = Showing(LocalizedString("PCWifiAddressWndContext"), 30000);
        host->Shot(shot + "-AddressSheet");
        EXPECT_TRUE(asked) << "the texts shown:" << Shown() << "\n" << host->Console().substr(from);
    }

    std::vector<int> held;
    pid_t keyring = 0;
};

TEST_F(ReceptionPortInUse, AtStartUpTheAlertNamesThePortAndItsOkOpensTheList)
{
    const uint16_t port = LoopbackPort();
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(StorePort(port));
    ASSERT_NO_FATAL_FAILURE(x.Start("1024x768x24"));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(PauseKeyring());
    host.emplace(x.display(), home.path() / "console.txt", "kT900-wifi");
    ASSERT_TRUE(ServeUntil([&] { return host->Console().find("Launch finished") != std::string::npos; }, 60000))
        << host->Console();
    ASSERT_NO_FATAL_FAILURE(ResumeKeyringLater());
    // The alert comes once the keychain has answered.
    ASSERT_NO_FATAL_FAILURE(AlertNamesThePortAndItsOkOpensTheList(port, "ReceptionPortInUse-AtStartUp"));
    ASSERT_NO_FATAL_FAILURE(TheListConnectsByAddress("ReceptionPortInUse-AtStartUp"));
}

TEST_F(ReceptionPortInUse, PreferencesClosedWithThePortTypedInNamesItAndItsOkOpensTheList)
{
    // A port free at start-up, so that only the one typed in later is held.
    ASSERT_NO_FATAL_FAILURE(StorePort(LoopbackPort(false)));
    ASSERT_NO_FATAL_FAILURE(StartHost("1024x768x24", "kT900-wifi"));
    if (IsSkipped())
        return;
    const uint16_t port = LoopbackPort();
    ASSERT_NE(port, 0);
    SecondStart({"--menu", "preferences"});
    ASSERT_TRUE(host->WaitFor("window 8", 60000)) << host->Console();
    // The Network pane is the last one.
    const std::string categories = LocalizedString("PrefeCategoryListName");
    const std::string field = LocalizedString("PrefePortNumber");
    for (int i = 0; i < 4; ++i) {
        const size_t from = host->Console().size();
        ASSERT_TRUE(host->Send("key " + categories + "|Down"));
        ASSERT_TRUE(ServeUntil([&] { return host->Console().find("keyed " + categories, from) != std::string::npos; },
                               10000))
            << host->Console().substr(from);
    }
    size_t from = host->Console().size();
    ASSERT_TRUE(host->Send("type " + field + "|" + std::to_string(port)));
    ASSERT_TRUE(ServeUntil([&] { return host->Console().find("typed " + field, from) != std::string::npos; }, 10000))
        << host->Console().substr(from);
    host->Shot("ReceptionPortInUse-Preferences-PortTyped");
    ASSERT_NO_FATAL_FAILURE(PauseKeyring());
    from = host->Console().size();
    ASSERT_TRUE(host->Send("key " + field + "|Return"));
    ASSERT_TRUE(ServeUntil([&] { return host->Console().find("window 0\n", from) != std::string::npos; }, 30000))
        << "Preferences did not close\n"
        << host->Console().substr(from);
    ASSERT_NO_FATAL_FAILURE(ResumeKeyringLater());
    ASSERT_NO_FATAL_FAILURE(AlertNamesThePortAndItsOkOpensTheList(port, "ReceptionPortInUse-PreferencesClosed"));
    ASSERT_NO_FATAL_FAILURE(TheListConnectsByAddress("ReceptionPortInUse-PreferencesClosed"));
}

// A press of the scanner's button with three sheets in the hopper: while the six pages
// arrive, the scan window's strip keeps the newest page in view, also once a row of
// pages is full and the placeholder for the next page starts a new row.
TEST_F(WithoutTray, TheScanWindowKeepsTheNewestPageInView)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    if (IsSkipped())
        return;
    ASSERT_TRUE(host->Send("profiles")); // the button scans with the profile, not the Quick Menu
    ASSERT_TRUE(host->WaitFor("profiles on", 10000)) << host->Console();
    ASSERT_TRUE(host->Send("load 2"));
    ASSERT_TRUE(host->Send("button"));
    ASSERT_TRUE(host->WaitFor("window 17", 60000)) << host->Console();
    // Four pages fill the first row; the fifth page's placeholder starts the second.
    ASSERT_TRUE(host->WaitFor("strip 4 ", 180000)) << host->Console();
    ServeUntil([] { return false; }, 1000);
    host->Shot("ScanWindowOnX-NewestPageInView");
    ASSERT_TRUE(host->WaitFor("scan ended", 180000)) << host->Console();

    int most = 0;
    std::istringstream in(host->Console());
    for (std::string l; std::getline(in, l);) {
        int pages = 0, percent = 0;
        if (std::sscanf(l.c_str(), "strip %d %d", &pages, &percent) != 2)
            continue;
        most = std::max(most, pages);
        EXPECT_GE(percent, 90) << "page " << pages << " is out of view";
    }
    // The poll may miss the last pages (the window closes right after them); the file holds them.
    EXPECT_GE(most, 4) << host->Console();
    const std::optional<std::string> folder = host->WaitFor("ready ", 1000);
    ASSERT_TRUE(folder);
    std::vector<fs::path> pdfs;
    ServeUntil([&] { return !(pdfs = PdfsIn(*folder)).empty(); }, 20000);
    ASSERT_EQ(pdfs.size(), 1u) << host->Console();
    EXPECT_EQ(PdfInfo(pdfs[0])["Pages"], "6");
}

// The settings window's frame as the host lists it: the largest visible window.
std::optional<QRect> SettingsFrame(RoadHost& host, const std::string& console)
{
    const size_t from = console.size();
    host.Send("tops");
    if (!ServeUntil([&] { return host.Console().find("tops end", from) != std::string::npos; }, 10000))
        return std::nullopt;
    std::istringstream in(host.Console().substr(from));
    std::optional<QRect> best;
    for (std::string l; std::getline(in, l);) {
        int x, y, w, h;
        if (std::sscanf(l.c_str(), "top %d %d %d %d", &x, &y, &w, &h) == 4 &&
            (!best || w * h > best->width() * best->height()))
            best = QRect(x, y, w, h);
    }
    return best;
}

// Opens the settings window through its desktop action on a 1600x1000 screen, the profile
// holding the stored position if any, and checks that it opens whole and centred.
class SettingsWindowPlacement : public WithoutTray {
protected:
    // A stored position on the screen is kept; none, or one off the screen, centres it.
    void OpenAndCheck(const char* name, std::optional<std::pair<int, int>> stored, bool centred = true)
    {
        ASSERT_NO_FATAL_FAILURE(StartHost("1600x1000x24"));
        if (IsSkipped())
            return;
        if (stored) {
            ASSERT_TRUE(host->Send("place " + std::to_string(stored->first) + " " + std::to_string(stored->second)));
            ASSERT_TRUE(host->WaitFor("placed", 10000));
        }
        SecondStart({"--menu", "scan-settings"});
        ASSERT_TRUE(host->WaitFor("window 19", 60000)) << host->Console();
        const std::optional<QRect> frame = SettingsFrame(*host, host->Console());
        ASSERT_TRUE(frame) << host->Console();
        host->Shot(std::string("SettingsWindowPlacement-") + name);
        EXPECT_GE(frame->left(), 0);
        EXPECT_GE(frame->top(), 0);
        EXPECT_LE(frame->right(), 1599);
        EXPECT_LE(frame->bottom(), 999);
        if (centred) {
            EXPECT_NEAR(frame->center().x(), 800, 2);
            EXPECT_NEAR(frame->center().y(), 500, 2);
        } else {
            EXPECT_EQ(frame->topLeft(), QPoint(stored->first, stored->second));
        }
    }
};

TEST_F(SettingsWindowPlacement, AFreshProfileCentresIt)
{
    OpenAndCheck("Fresh", std::nullopt);
}

TEST_F(SettingsWindowPlacement, APositionOffTheScreenIsBroughtBackCentred)
{
    OpenAndCheck("Stored2400x1500", std::pair{2400, 1500});
}

TEST_F(SettingsWindowPlacement, APositionOnTheScreenIsKept)
{
    OpenAndCheck("Stored100x80", std::pair{100, 80}, false);
}

// eScan from the tray of a simulated scanner whose firmware offers it.
class EScanRoad : public ::testing::Test {
protected:
    void Start(const std::string& model)
    {
        ASSERT_NO_FATAL_FAILURE(x.Start("1280x1024x24"));
        if (IsSkipped())
            return;
        ASSERT_TRUE(tray.ok());
        app.emplace(x.display(), home.path() / "console.txt", model);
        folder = WaitUntilReady(home.path() / "console.txt", tray);
        ASSERT_FALSE(folder.empty()) << app->Console();
        item = tray.items().front();
    }
    std::optional<StandInTrayHost::MenuItem> MenuItem(const char* key)
    {
        const auto menu = tray.Menu(item);
        const StandInTrayHost::MenuItem* found = StandInTrayHost::Item(menu, LocalizedString(key));
        return found ? std::optional(*found) : std::nullopt;
    }
    // Sends a line to the host and waits for its answer (a console line holding it).
    void Do(const std::string& line, const std::string& answer)
    {
        const size_t from = app->Console().size();
        ASSERT_TRUE(app->Send(line));
        ASSERT_TRUE(ServeUntil([&] { return app->Console().find(answer, from) != std::string::npos; }, 10000))
            << line << "\n"
            << app->Console().substr(from);
    }
    // Walks the settings window's tabs by the keyboard to the one with this pop-up and picks
    // its item there.
    void Choose(const std::string& popUp, const std::string& text)
    {
        const std::string tabs = LocalizedString("SettingTabsAccessName");
        for (int i = 0; i < 6; ++i)
            ASSERT_NO_FATAL_FAILURE(Do("key " + tabs + "|Left", "keyed"));
        for (int i = 0; i < 6; ++i) {
            const size_t from = app->Console().size();
            ASSERT_TRUE(app->Send("choose " + popUp + "|" + text));
            ASSERT_TRUE(ServeUntil(
                [&] {
                    const std::string out = app->Console().substr(from);
                    return out.find("chose ") != std::string::npos || out.find("no choice ") != std::string::npos;
                },
                10000));
            if (app->Console().find("chose " + text, from) != std::string::npos)
                return;
            ASSERT_NO_FATAL_FAILURE(Do("key " + tabs + "|Right", "keyed"));
        }
        FAIL() << "no " << popUp << " offers " << text << "\n" << app->Console();
    }

    RoadSlot slot;
    XvfbServer x;
    TempHome home;
    PrivateBus bus;
    StandInTrayHost tray{bus.address()};
    std::optional<RoadHost> app;
    std::string folder;
    QString item;
};

// The eScan settings window from the tray: grey and the higher of its two qualities applied,
// the eScan mode switched on through its question, and the button's next scan is an eScan
// scan with those settings; its notice shows once the scan ends.
TEST_F(EScanRoad, ItsSettingsAndModeFromTheTrayReachTheNextScan)
{
    ASSERT_NO_FATAL_FAILURE(Start("J2740"));
    if (IsSkipped())
        return;
    const auto settings = MenuItem("DockMenuEScanSettings");
    ASSERT_TRUE(settings) << "no eScan settings in the tray's menu";
    auto mode = MenuItem("DockMenuEscanModeTitle");
    ASSERT_TRUE(mode) << "no eScan mode in the tray's menu";
    EXPECT_FALSE(mode->checked);

    ASSERT_TRUE(tray.Click(item, settings->id));
    ASSERT_TRUE(app->WaitFor("window 27", 60000)) << app->Console();
    app->Shot("EScanRoad-SettingsWindow");
    // The eScan settings of its own, not the Quick Menu's, and the window's details shown.
    ASSERT_NO_FATAL_FAILURE(Do("key " + LocalizedString("UseQuickMenuLabel") + "|Space", "keyed"));
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("BtnDetailLable"), "pressed"));
    ASSERT_NO_FATAL_FAILURE(Choose("m_btnColorMode", LocalizedString("ColorModeGrayItem")));
    ASSERT_NO_FATAL_FAILURE(Choose("m_btnImgQuality", LocalizedString("ResolutionsHighItem")));
    app->Shot("EScanRoad-SettingsWindow-GreyHigh");
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("BtnApplyLable"), "pressed"));
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("BtnCloseLable"), "pressed"));
    ASSERT_TRUE(app->WaitFor("window 0", 20000)) << app->Console();

    ASSERT_TRUE(tray.Click(item, mode->id));
    ASSERT_TRUE(app->WaitFor("window 28", 20000)) << app->Console();
    app->Shot("EScanRoad-ModeQuestion");
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("SheetWindowOkText"), "pressed"));
    ASSERT_TRUE(ServeUntil([&] { return MenuItem("DockMenuEscanModeTitle")->checked; }, 10000))
        << "the eScan mode did not stick";

    ASSERT_TRUE(app->Load());
    const auto scan = MenuItem("DockMenuDuplexScan");
    ASSERT_TRUE(scan);
    ASSERT_TRUE(tray.Click(item, scan->id));
    ASSERT_TRUE(app->WaitFor("window 29", 120000)) << "no eScan notice\n" << app->Console();
    app->Shot("EScanRoad-Notice");
    ASSERT_TRUE(ServeUntil([&] { return CountPdfs(folder) == 1; }, 30000)) << app->Console();
    fs::path pdf;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".pdf")
            pdf = e.path();
    const auto images = PdfImages(pdf);
    ASSERT_FALSE(images.empty());
    for (const PdfImage& image : images) {
        EXPECT_EQ(image.color, "gray") << "page " << image.page;
        // A4 across at 300 dots per inch; the eScan's other quality reads it at 200.
        EXPECT_NEAR(image.width, 2480, 40) << "page " << image.page;
    }
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("ButtonOK"), "pressed"));
    ASSERT_TRUE(app->WaitFor("scan ended 0 0", 60000)) << app->Console();

    // The notice switched off from About: the next eScan scan ends without it.
    const auto about = MenuItem("BarMenuAbout");
    ASSERT_TRUE(about);
    ASSERT_TRUE(tray.Click(item, about->id));
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("AboutEScanSetting"), "pressed"));
    ASSERT_NO_FATAL_FAILURE(Do("key Show the eScan notice|Space", "keyed"));
    app->Shot("EScanRoad-About-NoticeSettingOff");
    ASSERT_NO_FATAL_FAILURE(Do("key Show the eScan notice|Escape", "keyed"));
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("ButtonOK"), "pressed"));
    const size_t before = app->Console().size();
    ASSERT_TRUE(app->Load());
    ASSERT_TRUE(tray.Click(item, scan->id));
    ASSERT_TRUE(ServeUntil([&] { return app->Console().find("scan ended 0 0", before) != std::string::npos; }, 120000))
        << app->Console().substr(before);
    EXPECT_TRUE(ServeUntil([&] { return CountPdfs(folder) == 2; }, 30000)) << app->Console();
    EXPECT_EQ(app->Console().find("window 29", before), std::string::npos) << "the notice showed again";
}

// A scanner of an eScan-capable type whose firmware does not offer eScan: the tray shows no
// eScan item, and with the eScan mode stored on its button still scans in normal mode.
TEST_F(EScanRoad, AScannerWithoutItKeepsTheItemsHiddenAndScansInNormalMode)
{
    ASSERT_NO_FATAL_FAILURE(Start("kT300"));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(Do("main 129 1", "stored 129"));
    EXPECT_FALSE(MenuItem("DockMenuEScanSettings"));
    EXPECT_FALSE(MenuItem("DockMenuEscanModeTitle"));

    ASSERT_TRUE(app->Load());
    const auto scan = MenuItem("DockMenuScan");
    ASSERT_TRUE(scan);
    ASSERT_TRUE(tray.Click(item, scan->id));
    // The portable scanner waits for more sheets in the continue-scan window.
    ASSERT_TRUE(app->WaitFor("window 14", 120000)) << app->Console();
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("FinishScanBtnTitle"), "pressed"));
    ASSERT_TRUE(app->WaitFor("scan ended 0 0", 120000)) << app->Console();
    EXPECT_TRUE(ServeUntil([&] { return CountPdfs(folder) == 1; }, 30000)) << app->Console();
    EXPECT_EQ(app->Console().find("window 29"), std::string::npos) << "an eScan notice after a normal scan";
}

// The overhead scanner's eScan group: its settings window opens from the tray, and its own
// eScan mode item asks its question and stays on.
TEST_F(EScanRoad, TheBookScannersSettingsAndModeFromTheTray)
{
    ASSERT_NO_FATAL_FAILURE(Start("hw400"));
    if (IsSkipped())
        return;
    const auto settings = MenuItem("DockMenuEScanSettings");
    ASSERT_TRUE(settings) << "no eScan settings in the tray's menu";
    ASSERT_TRUE(tray.Click(item, settings->id));
    ASSERT_TRUE(app->WaitFor("window 27", 60000)) << app->Console();
    app->Shot("EScanRoad-BookScanner-SettingsWindow");
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("BtnCloseLable"), "pressed"));
    ASSERT_TRUE(app->WaitFor("window 0", 20000)) << app->Console();

    const auto mode = MenuItem("DockMenuEscanModeTitle");
    ASSERT_TRUE(mode) << "no eScan mode in the tray's menu";
    EXPECT_FALSE(mode->checked);
    ASSERT_TRUE(tray.Click(item, mode->id));
    ASSERT_TRUE(app->WaitFor("window 28", 20000)) << app->Console();
    app->Shot("EScanRoad-BookScanner-ModeQuestion");
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("SheetWindowOkText"), "pressed"));
    EXPECT_TRUE(ServeUntil([&] { return MenuItem("DockMenuEscanModeTitle")->checked; }, 10000))
        << "the eScan mode did not stick";
}

// A stand-in extension application of the test's own: its folder with its program, its
// information file (registered where the application looks for registrations, with the
// scan settings it wants), and a desktop entry. Started with files, it writes them to its
// launch log; "request <command> [<argument>]" sends a request and prints the answer.
class EScanExtAppRoad : public EScanRoad {
protected:
    static constexpr const char* kId = "com.example.TestExt";

    void Install(int eScanMode, int colour, int quality, int resultFileType)
    {
        const fs::path data = home.path() / ".local/share";
        folder_ = home.path() / "apps/TestExt.app";
        fs::create_directories(folder_ / "Contents/MacOS");
        fs::copy_file(QV_TEST_EXTAPP, folder_ / "Contents/MacOS/testext", fs::copy_options::overwrite_existing);
        platform::PlistDictionary bundle{{"CFBundleIdentifier", kId},
                                         {"CFBundleName", "TestExt"},
                                         {"CFBundleExecutable", "Contents/MacOS/testext"}};
        WriteFile(folder_ / "Contents/Info.plist", platform::PlistValue(bundle).toXml());
        WriteFile(data / "applications" / (std::string(kId) + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=TestExt\nExec=" + (folder_ / "Contents/MacOS/testext").string() +
                      " %F\n");
        registration_ = data / "quorvane/Application Support/KYR/Quorvane/Quorvane Manager/Extension" /
                        (std::string(kId) + ".qvext.plist");
        WriteInformation(eScanMode, colour, quality, resultFileType);
        launches_ = home.path() / "launches.log";
        env_.Set("QV_TESTEXT_LOG", launches_.string());
    }
    // The information file's scan settings (the file's own codes: colour 2 colour, 5 grey;
    // quality 3 is 300 dots per inch, 4 is 600) and how it wants its files.
    void WriteInformation(int eScanMode, int colour, int quality, int resultFileType)
    {
        using platform::PlistDictionary;
        PlistDictionary info{
            {"Launch", PlistDictionary{{"AppPath", folder_.string()}, {"Label", "TestExt"},
                                       {"ResultFileType", resultFileType}}},
            {"Application", PlistDictionary{{"Wait", 0}}},
            {"Info", PlistDictionary{{"FileVersion", 1}}},
            {"Scanning", PlistDictionary{{"eScanMode", eScanMode}, {"ColorMode", colour}, {"ScanMode", quality}}}};
        WriteFile(registration_, platform::PlistValue(info).toXml());
    }
    // The stand-in installed without eScan, the application started on this model, and
    // the stand-in registered with it.
    void StartRegistered(const char* model)
    {
        Install(0, 5, 3, 0);
        ASSERT_NO_FATAL_FAILURE(Start(model));
        if (IsSkipped())
            return;
        ASSERT_EQ(Request("256"), "0") << app->Console();
    }
    // The stand-in's request to the running application; its answer code.
    std::string Request(const std::string& command, const std::string& argument = "0")
    {
        const CommandResult r =
            RunServing({(folder_ / "Contents/MacOS/testext").string(), "request", command, argument}, 90000);
        std::string out = r.output;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out.substr(out.rfind('\n') + 1);
    }
    // The arguments of the stand-in's n-th start (from 1); empty when it was not started.
    std::vector<std::string> Launched(int n, int timeoutMs = 60000)
    {
        std::vector<std::string> args;
        ServeUntil(
            [&] {
                args.clear();
                std::istringstream in(ReadFile(launches_));
                int seen = 0;
                for (std::string l; std::getline(in, l);)
                    if (l.rfind("launched ", 0) == 0 && ++seen == n) {
                        const int count = std::stoi(l.substr(9));
                        for (int i = 0; i < count && std::getline(in, l); ++i)
                            args.push_back(l);
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return args;
    }
    int LaunchCount() const
    {
        const std::string log = ReadFile(launches_);
        int n = 0;
        for (size_t at = log.find("launched "); at != std::string::npos; at = log.find("launched ", at + 1))
            ++n;
        return n;
    }
    // Every page of the PDF is whole and an image of this colour and width.
    static void ExpectPages(const fs::path& pdf, const std::string& colour, int width)
    {
        std::string report;
        EXPECT_TRUE(QpdfCheckClean(pdf, &report)) << pdf << "\n" << report;
        const auto images = PdfImages(pdf);
        ASSERT_FALSE(images.empty()) << pdf;
        for (const PdfImage& image : images) {
            EXPECT_EQ(image.color, colour) << pdf << " page " << image.page;
            EXPECT_NEAR(image.width, width, 40) << pdf << " page " << image.page;
        }
    }
    // The notice after the eScan scan asked for when the console was this long, before
    // anything is handed over; then its OK.
    void AnswerNotice(size_t from, const std::string& shot, int launchesBefore)
    {
        ASSERT_TRUE(ServeUntil([&] { return app->Console().find("window 29", from) != std::string::npos; }, 180000))
            << "no eScan notice\n" << app->Console().substr(from);
        app->Shot(shot);
        const auto texts = app->Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), LocalizedString("EScanAbout_Content_No_Blank_Excluded")),
                  texts.end());
        EXPECT_EQ(LaunchCount(), launchesBefore) << "the files went out before the notice was answered";
        ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("ButtonOK"), "pressed"));
    }

    ScopedEnv env_;
    fs::path folder_, registration_, launches_;
};

// The registered stand-in asks for eScan scans: an application whose information file does
// not offer eScan is refused; once it does, the scan runs in eScan mode with the stand-in's
// own settings (grey at 300 dots per inch; 600 is no eScan quality, so the eScan profile's
// 200 applies), the eScan notice shows first, and its OK hands the stand-in the files, or
// the one scan-result file it asks for that describes the eScan scan.
TEST_F(EScanExtAppRoad, AnEScanRequestOfTheRegisteredApplicationHandsItTheFiles)
{
    ASSERT_NO_FATAL_FAILURE(StartRegistered("J2740"));
    if (IsSkipped())
        return;
    EXPECT_EQ(Request("784"), "8") << "an application without eScan was given an eScan scan";
    EXPECT_EQ(app->Console().find("scan started"), std::string::npos);

    WriteInformation(2, 5, 3, 0);
    ASSERT_TRUE(app->Load());
    size_t from = app->Console().size();
    ASSERT_EQ(Request("784"), "0") << app->Console();
    ASSERT_NO_FATAL_FAILURE(AnswerNotice(from, "EScanRoad-ExtApp-Notice", 0));
    ASSERT_TRUE(app->WaitFor("scan ended 0 0", 60000)) << app->Console();
    const auto files = Launched(1);
    ASSERT_FALSE(files.empty()) << "the stand-in was not started\n" << app->Console();
    for (const std::string& file : files) {
        ASSERT_EQ(fs::path(file).extension(), ".pdf") << file;
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        // Grey, A4 across at 300 dots per inch.
        ASSERT_NO_FATAL_FAILURE(ExpectPages(file, "gray", 2480));
    }

    // A scan-result file in place of the files; one side, colour, and a quality that eScan
    // does not offer.
    WriteInformation(2, 2, 4, 1);
    ASSERT_TRUE(app->Load());
    from = app->Console().size();
    ASSERT_EQ(Request("784", "1"), "0") << app->Console();
    ASSERT_NO_FATAL_FAILURE(AnswerNotice(from, "EScanRoad-ExtApp-Notice-Second", 1));
    const auto handed = Launched(2);
    ASSERT_EQ(handed.size(), 1u) << app->Console();
    EXPECT_EQ(fs::path(handed[0]).filename().string().rfind("ScanResult_", 0), 0u) << handed[0];
    platform::PlistValue result;
    ASSERT_EQ(platform::ReadPlistFile(handed[0], result), platform::PlistFileError::None) << handed[0];
    const platform::PlistValue* scan = result.find("SCAN");
    const platform::PlistValue* listed = result.find("FILES");
    ASSERT_TRUE(scan && listed && listed->array() && !listed->array()->empty()) << result.toXml();
    EXPECT_EQ(scan->find("ColorMode")->integer(), 2) << result.toXml();
    EXPECT_EQ(scan->find("ScanMode")->integer(), 2) << result.toXml();
    EXPECT_EQ(scan->find("Duplex")->integer(), 0) << result.toXml();
    for (const platform::PlistValue& f : *listed->array()) {
        ASSERT_TRUE(f.string() && fs::is_regular_file(*f.string())) << result.toXml();
        ASSERT_NO_FATAL_FAILURE(ExpectPages(*f.string(), "rgb", 1654));
    }
    EXPECT_TRUE(ServeUntil([&] { return app->Console().find("scan ended 0 0", from) != std::string::npos; }, 60000))
        << app->Console().substr(from);
}

// The same request with the overhead scanner: its book page is scanned in eScan mode with
// the stand-in's settings, the notice follows the crop-mode choice, and its OK hands the
// stand-in the file.
TEST_F(EScanExtAppRoad, AnEScanRequestOnTheBookScannerHandsItTheFile)
{
    // eScan turned on in the stand-in after the application started.
    ASSERT_NO_FATAL_FAILURE(StartRegistered("hw400"));
    if (IsSkipped())
        return;
    WriteInformation(2, 5, 3, 0);
    ASSERT_EQ(Request("784"), "0") << app->Console();
    // The book page waits in the continue-scan window for more; the user finishes there and
    // in the crop-mode choice.
    ASSERT_TRUE(app->WaitFor("window 14", 180000)) << app->Console();
    app->Shot("EScanRoad-ExtApp-BookScanner-ContinueScan");
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("FinishScanBtnTitle"), "pressed"));
    ASSERT_TRUE(app->WaitFor("window 23", 60000)) << app->Console();
    app->Shot("EScanRoad-ExtApp-BookScanner-CropModeChoice");
    const size_t from = app->Console().size();
    ASSERT_NO_FATAL_FAILURE(Do("press " + LocalizedString("CropSelectFinish"), "pressed"));
    ASSERT_NO_FATAL_FAILURE(AnswerNotice(from, "EScanRoad-ExtApp-BookScanner-Notice", 0));
    ASSERT_TRUE(app->WaitFor("scan ended 0 0", 60000)) << app->Console();
    const auto files = Launched(1);
    ASSERT_FALSE(files.empty()) << "the stand-in was not started\n" << app->Console();
    for (const std::string& file : files) {
        ASSERT_EQ(fs::path(file).extension(), ".pdf") << file;
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        std::string report;
        EXPECT_TRUE(QpdfCheckClean(file, &report)) << file << "\n" << report;
        const auto images = PdfImages(file);
        ASSERT_FALSE(images.empty()) << file;
        for (const PdfImage& image : images)
            EXPECT_EQ(image.color, "gray") << file << " page " << image.page;
    }
}

// The Wi-Fi scanner list from the tray of the connected Wi-Fi scanner, driven by the display's
// keys alone as a person presses them (each key once, a pause after it), opened twice: each
// time the connected scanner's row has the keys once the search is over, Tab goes round every
// control in the screen's order and back to it, Down reaches the address row and stays there
// through the list's refreshes, Up comes back; Return on the highlighted row disconnects the
// scanner.
class WifiListFromTheTray : public EScanRoad {
protected:
    std::string X(const std::string& command) { return CommandOutput("DISPLAY=" + x.display() + " " + command); }
    // The list window's X id; empty while it is not shown.
    std::string ListWindow()
    {
        const std::string title = LocalizedString("PCWifiWindowTitle");
        const std::string out = X("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
        return out.substr(0, out.find('\n'));
    }
    // A key pressed once where the display has the keyboard, then a person's pause.
    void Key(const std::string& key)
    {
        X("xdotool key " + key + " 2>/dev/null");
        ServeUntil([] { return false; }, 2000);
    }
    // The name of the control that has the keys now.
    std::string Focus()
    {
        const size_t from = app->Console().size();
        if (!app->Send("focus") ||
            !ServeUntil([&] { return app->Console().find("\nfocus ", from - 1) != std::string::npos; }, 5000))
            return {};
        const std::string out = app->Console();
        const size_t at = out.find("\nfocus ", from - 1) + 7;
        return out.substr(at, out.find('\n', at) - at);
    }
    // Waits, pressing nothing, until the list's search is over and its waiting sheet gone; the
    // display then hands the list its keys back, as a desktop's window manager does, and the
    // control that has them bears this name.
    void FocusComes(const std::string& name)
    {
        const std::string searching = LocalizedString("PCWifiAutoScanningDeviceMSG");
        ASSERT_TRUE(ServeUntil(
            [&] {
                const std::vector<std::string> texts = app->Texts();
                return std::find(texts.begin(), texts.end(), searching) == texts.end() &&
                       std::any_of(texts.begin(), texts.end(),
                                   [](const std::string& t) { return t.find("kT900-Sim") != std::string::npos; });
            },
            60000));
        const std::string id = ListWindow();
        ASSERT_FALSE(id.empty()) << "the list is not shown";
        ASSERT_TRUE(FocusXWindow(id, x.display())) << "the list did not keep the keyboard";
        std::string now;
        ASSERT_TRUE(ServeUntil([&] { return (now = Focus()) == name; }, 10000))
            << "the keys are on \"" << now << "\", not on \"" << name << "\"";
    }
    void WaitForWindow(const std::string& type, size_t from)
    {
        ASSERT_TRUE(ServeUntil([&] { return app->Console().find("window " + type + "\n", from) != std::string::npos; },
                               60000))
            << app->Console().substr(from);
    }
};

TEST_F(WifiListFromTheTray, TheKeysAloneReachEveryRowAndControlOnEveryOpening)
{
    if (::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_NO_FATAL_FAILURE(StartSessionKeyring());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(Start("kT900-wifi"));
    if (IsSkipped())
        return;
    const auto list = MenuItem("DockMenuWifiList");
    ASSERT_TRUE(list) << "no Wi-Fi list in the tray's menu";
    const std::string disconnect = LocalizedString("PCWifiButtonTitleDisonnect") + " kT900-Sim";
    const std::string address =
        LocalizedString("PCWifiButtonTitleConnect") + " " + LocalizedString("PCWifiSpecifiedItemViewName");
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        const std::string shot = "WifiListFromTheTray-" + std::to_string(opening) + "-";
        const size_t from = app->Console().size();
        ASSERT_TRUE(tray.Click(item, list->id));
        ASSERT_NO_FATAL_FAILURE(WaitForWindow("25", from));
        ASSERT_TRUE(ServeUntil([&] { return !ListWindow().empty(); }, 30000));
        ASSERT_NO_FATAL_FAILURE(FocusComes(disconnect));
        app->Shot(shot + "Opened");
        int step = 0;
        for (const std::string next : {"Connect automatically", "Help", "Search again", "Close", disconnect.c_str()}) {
            Key("Tab");
            app->Shot(shot + "Tab" + std::to_string(++step));
            ASSERT_EQ(Focus(), next);
        }
        Key("Down");
        app->Shot(shot + "AddressRow");
        ASSERT_EQ(Focus(), address) << "the keys went back from the address row";
        // A second Down stays on the last row: the Up after it goes back to the scanner's row.
        Key("Down");
        app->Shot(shot + "AddressRowAgain");
        ASSERT_EQ(Focus(), address);
        Key("Up");
        app->Shot(shot + "ScannerRow");
        ASSERT_EQ(Focus(), disconnect);
        if (opening == 1) {
            const size_t closing = app->Console().size();
            Key("Escape");
            ASSERT_NO_FATAL_FAILURE(WaitForWindow("0", closing));
        }
    }
    Key("Return");
    // Disconnected, the list is searched again: the scanner's row offers to connect it.
    ASSERT_NO_FATAL_FAILURE(FocusComes(LocalizedString("PCWifiButtonTitleConnect") + " kT900-Sim"));
    app->Shot("WifiListFromTheTray-Disconnected");
}

} // namespace
} // namespace qv::test
