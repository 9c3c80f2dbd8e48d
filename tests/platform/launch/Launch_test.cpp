#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/launch/ApplicationFinder.h"
#include "platform/launch/DesktopEntry.h"
#include "platform/launch/LoginItems.h"
#include "platform/launch/ProcessLauncher.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::platform;
using Args = std::vector<std::string>;

TEST(DesktopEntry, SplitsExecLinesAsQuoted)
{
    struct Case {
        const char* exec;
        std::optional<Args> want;
    };
    const Case cases[] = {
        {"viewer %F", Args{"viewer", "%F"}},
        {"  /opt/a\\sb/viewer   --x  ", Args{"/opt/a\\sb/viewer", "--x"}},
        {"\"/opt/My App/run\" \"a \\\"q\\\" \\$HOME \\\\ `x`\"", Args{"/opt/My App/run", "a \"q\" $HOME \\ `x`"}},
        {"run \"\"", Args{"run", ""}},
        {"run \"open", std::nullopt},
        {"", Args{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitExecLine(c.exec), c.want) << c.exec;
}

TEST(DesktopEntry, ReadsOnlyTheMainGroup)
{
    auto e = DesktopEntry::Parse("# c\n[Desktop Entry]\nName=A\\sB\nName[de]=X\nExec=run\\\\x %U\n"
                                 "Hidden=true\n[Desktop Action new]\nName=Other\nExec=other\n");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->value("Name"), "A B");
    EXPECT_EQ(e->value("Name[de]"), "X");
    EXPECT_TRUE(e->boolean("Hidden"));
    EXPECT_EQ(e->execArguments(), (Args{"run\\x", "%U"}));
    EXPECT_FALSE(DesktopEntry::Parse("[Other]\nName=A\n"));
}

TEST(Versions, ComparedComponentByComponent)
{
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    const Case cases[] = {
        {"10.0", "2.0", 1}, {"2.0", "10.0", -1}, {"1.2", "1.2.0", 0}, {"1.2.1", "1.2", 1}, {"01.5", "1.5", 0},
        {"1.10", "1.9", 1}, {"1.0b2", "1.0b1", 1}, {"", "0", 0},     {"3", "3", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(ExecLine, FillsDocumentsAndFieldCodes)
{
    ApplicationRecord app;
    app.name = "Viewer";
    app.icon = "viewer-icon";
    app.desktopFile = "/apps/viewer.desktop";
    struct Case {
        Args exec;
        Args docs;
        std::vector<Args> want;
    };
    const Case cases[] = {
        {{"/bin/v", "%F"}, {"a", "b c"}, {{"/bin/v", "a", "b c"}}},
        {{"/bin/v", "%f"}, {"a", "b"}, {{"/bin/v", "a"}, {"/bin/v", "b"}}},
        {{"/bin/v", "%u"}, {"a"}, {{"/bin/v", "a"}}},
        {{"/bin/v", "%i", "%c", "%k", "--n=%%1", "%d"}, {}, {{"/bin/v", "--icon", "viewer-icon", "Viewer", "/apps/viewer.desktop", "--n=%1"}}},
        {{"/bin/v"}, {"a"}, {{"/bin/v", "a"}}}, // no file code: documents follow the command
        {{"/bin/v", "%F"}, {}, {{"/bin/v"}}},
    };
    for (const auto& c : cases) {
        app.exec = c.exec;
        EXPECT_EQ(ExpandExecLine(app, c.docs), c.want) << c.exec.back();
    }
}

TEST(Finder, TrashAndPath)
{
    qv::test::TempHome home;
    qv::test::ScopedEnv env;
    fs::path bin = home.path() / "bin";
    qv::test::WriteFile(bin / "tool", "#!/bin/sh\nexit 3\n");
    ::chmod((bin / "tool").c_str(), 0700);
    qv::test::WriteFile(bin / "plain", "not executable");
    env.Set("PATH", bin.string() + ":/usr/bin:/bin");

    EXPECT_EQ(FindExecutable("tool"), bin / "tool");
    EXPECT_EQ(FindExecutable("plain"), fs::path());
    ApplicationRecord r;
    EXPECT_EQ(FindApplicationByName("tool", r), 0);
    EXPECT_EQ(r.path, bin / "tool");
    EXPECT_EQ(FindApplicationByName("nope-no-such-tool", r), kLaunchApplicationNotFound);

    EXPECT_TRUE(IsInTrash(home.path() / ".local/share/Trash/files/x"));
    EXPECT_TRUE(IsInTrash("/media/usb/.Trash-" + std::to_string(::getuid()) + "/files/x"));
    EXPECT_TRUE(IsInTrash("/media/usb/.Trash/x"));
    EXPECT_FALSE(IsInTrash(home.path() / ".local/share/TrashCan/x"));
    EXPECT_FALSE(IsInTrash(bin / "tool"));

    pid_t pid = 0;
    ASSERT_EQ(SpawnProcess({(bin / "tool").string()}, &pid), 0);
    int status = 0;
    ASSERT_TRUE(WaitForProcessExit(pid, 10000, &status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_FALSE(IsProcessRunning(pid));
    EXPECT_NE(SpawnProcess({(bin / "plain").string()}, &pid), 0);
    EXPECT_EQ(SpawnProcess({}, &pid), kLaunchParamErr);
}

TEST(LoginItems, AutostartEntriesRoundTrip)
{
    qv::test::TempHome home;
    std::vector<LoginItem> items;
    ASSERT_TRUE(ReadLoginItems(items));
    EXPECT_TRUE(items.empty());
    ASSERT_TRUE(AddLoginItem("/opt/My \"App\"/run", "../My App", true));
    ASSERT_TRUE(ReadLoginItems(items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, "/opt/My \"App\"/run");
    EXPECT_TRUE(items[0].hide);
    EXPECT_EQ(items[0].file, AutostartFolder() / ".._My_App.desktop"); // stays inside the folder
    EXPECT_FALSE(AddLoginItem("/x", "..", false));
    ASSERT_TRUE(RemoveLoginItem(items[0]));
    ASSERT_TRUE(ReadLoginItems(items));
    EXPECT_TRUE(items.empty());

    // Every character the entry's two escaping layers treat specially reads back as written.
    for (std::string path : {"/opt/a\\new\\s", "/opt/$HOME/`x`", "/opt/100%/\\\"q\\\"", "/opt/tab\tsep"}) {
        ASSERT_TRUE(AddLoginItem(path, "Escapes", false)) << path;
        ASSERT_TRUE(ReadLoginItems(items));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].path, path);
        ASSERT_TRUE(RemoveLoginItem(items[0]));
    }
}

} // namespace
