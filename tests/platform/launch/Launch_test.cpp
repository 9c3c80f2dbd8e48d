#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include <signal.h>

#include "platform/launch/ApplicationFinder.h"
#include "platform/launch/ApplicationScanBatch.h"
#include "platform/launch/ExecLine.h"
#include "platform/launch/LoginItems.h"
#include "platform/launch/DocumentHandOff.h"
#include "platform/launch/ProcessLauncher.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::platform;
using Args = std::vector<std::string>;

TEST(ExecLine, SplitsAsTheDesktopsQuote)
{
    struct Case {
        const char* exec;
        std::optional<Args> want;
    };
    const Case cases[] = {
        {"viewer %F", Args{"viewer", "%F"}},
        {"  /opt/a\\ b/viewer   --x  ", Args{"/opt/a b/viewer", "--x"}},
        {"\"/opt/My App/run\" \"a \\\"q\\\" \\$HOME \\\\ \\`x\\`\"", Args{"/opt/My App/run", "a \"q\" $HOME \\ `x`"}},
        {"run 'single quoted' \"\"", Args{"run", "single quoted", ""}},
        {"run \"open", std::nullopt},
        {"", Args{}},
        {" \t", Args{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitExecLine(c.exec), c.want) << c.exec;
}

// A temporary home with a stand-in program (and a stand-in terminal) that records each
// run's arguments in a file of its own in bin/, and desktop entries written into the
// user's applications folder.
class Desktop : public qv::test::TempHomeTest {
protected:
    void SetUp() override
    {
        apps = home.path() / ".local/share/applications";
        stub = Recorder(home.path() / "bin/stand in");
        Recorder(home.path() / "terminal/xterm");
        env.Set("PATH", (home.path() / "bin").string() + ":/usr/bin:/bin");
    }

    fs::path Recorder(const fs::path& program)
    {
        std::string run = "\"" + (home.path() / "bin" / program.filename()).string() + ".run.$$\"";
        qv::test::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp.$$\" && /bin/mv \"$0.tmp.$$\" " + run + "\n");
        ::chmod(program.c_str(), 0700);
        return program;
    }

    fs::path Entry(const std::string& id, const std::string& keys, const fs::path& folder = {})
    {
        fs::path file = (folder.empty() ? apps : folder) / (id + ".desktop");
        qv::test::WriteFile(file, "[Desktop Entry]\n" + keys);
        return file;
    }

    // The argument lists of the runs recorded so far, once count of them are there.
    std::vector<std::string> Runs(size_t count)
    {
        std::vector<std::string> runs;
        for (int i = 0; i < 2000; ++i) {
            runs.clear();
            std::error_code ec;
            for (auto& e : fs::directory_iterator(stub.parent_path(), ec))
                if (e.path().filename().string().find(".run.") != std::string::npos)
                    runs.push_back(qv::test::ReadFile(e.path()));
            if (runs.size() >= count)
                break;
            ::usleep(5000);
        }
        std::sort(runs.begin(), runs.end());
        return runs;
    }

    void ForgetRuns()
    {
        for (auto& e : fs::directory_iterator(stub.parent_path()))
            if (e.path().filename().string().find(".run.") != std::string::npos)
                fs::remove(e.path());
    }

    qv::test::ScopedEnv env;
    fs::path apps, stub;
};

TEST_F(Desktop, EntriesReadAsTheDesktopsReadThem)
{
    const std::string exec = "Exec=\"" + stub.string() + "\" %U\n";
    fs::path system = home.path() / "usr/share/applications";
    struct Case {
        const char* id;
        std::string keys;
        bool found;
        std::string name;
        bool busOnly = false; // only the session bus starts it: no command of its own
    };
    const Case cases[] = {
        {"com.example.Plain", "Type=Application\nName=A\\sB\n" + exec + "[Desktop Action new]\nName=Other\nExec=other\n", true, "A B"},
        {"com.example.Local", "Type=Application\nName=Viewer\nName[de]=Betrachter\n" + exec, true, "Betrachter"},
        {"com.example.Hidden", "Type=Application\nName=Hidden\nHidden=true\n" + exec, false, ""},
        {"com.example.TryMissing", "Type=Application\nName=T\nTryExec=no-such-program-here\n" + exec, false, ""},
        {"com.example.TryThere", "Type=Application\nName=T\nTryExec=stand in\n" + exec, true, "T"},
        {"com.example.Link", "Type=Link\nName=L\nURL=https://example.com/\n", false, ""},
        {"com.example.NoProgram", "Type=Application\nName=N\nExec=no-such-program-here %F\n", false, ""},
        {"com.example.BusOnly", "Type=Application\nName=Bus\nDBusActivatable=true\n", true, "Bus", true},
    };
    env.Set("LANGUAGE", "de");
    // The same id lower in the search order: a hidden user entry masks it.
    Entry("com.example.Hidden", "Type=Application\nName=System\n" + exec, system);
    for (const auto& c : cases)
        Entry(c.id, c.keys);
    for (const auto& c : cases) {
        ApplicationRecord r;
        ASSERT_EQ(FindApplicationById(c.id, r), c.found ? 0 : kLaunchApplicationNotFound) << c.id;
        if (!c.found)
            continue;
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.name, c.name) << c.id;
        EXPECT_EQ(r.desktopFile, apps / (std::string(c.id) + ".desktop"));
        if (c.busOnly) {
            EXPECT_EQ(r.path, r.desktopFile);
            EXPECT_TRUE(r.exec.empty());
        } else {
            EXPECT_EQ(r.path, stub) << c.id;
            EXPECT_EQ(r.exec, (Args{stub.string(), "%U"})) << c.id;
        }
    }
    // By the name the user sees or by the entry's own.
    ApplicationRecord r;
    EXPECT_EQ(FindApplicationByName("Betrachter", r), 0);
    EXPECT_EQ(r.id, "com.example.Local");
    EXPECT_EQ(FindApplicationByName("Viewer", r), 0);
    EXPECT_EQ(r.id, "com.example.Local");
    EXPECT_EQ(FindApplicationByName("Hidden", r), kLaunchApplicationNotFound);
}

// Within a batch the applications folders are listed once, at its first look-up: an entry
// written later is found only after the outermost batch has ended; a user entry written
// meanwhile over a system one is likewise seen after it.
TEST_F(Desktop, ABatchListsTheFoldersOnce)
{
    const std::string exec = "Type=Application\nName=N\nExec=\"" + stub.string() + "\" %F\n";
    const fs::path system = home.path() / "usr/share/applications";
    Entry("com.example.First", exec);
    Entry("com.example.Shared", exec, system);
    ApplicationRecord r;
    {
        ApplicationScanBatch outer;
        ASSERT_EQ(FindApplicationById("com.example.First", r), 0);
        Entry("com.example.Later", exec);
        Entry("com.example.Shared", exec);
        {
            ApplicationScanBatch inner;
            EXPECT_EQ(FindApplicationById("com.example.Later", r), kLaunchApplicationNotFound);
        }
        EXPECT_EQ(FindApplicationById("com.example.Later", r), kLaunchApplicationNotFound);
        ASSERT_EQ(FindApplicationById("com.example.Shared", r), 0);
        EXPECT_EQ(r.desktopFile, system / "com.example.Shared.desktop");
    }
    EXPECT_EQ(FindApplicationById("com.example.Later", r), 0);
    ASSERT_EQ(FindApplicationById("com.example.Shared", r), 0);
    EXPECT_EQ(r.desktopFile, apps / "com.example.Shared.desktop");
}

TEST_F(Desktop, LaunchFillsTheExecLineAsItsFieldCodesSay)
{
    const std::string a = (home.path() / "a.pdf").string(), bc = (home.path() / "b c.pdf").string();
    const std::string quoted = "\"" + stub.string() + "\"";
    struct Case {
        std::string exec;
        std::vector<std::string> docs;
        std::vector<std::string> runs; // each run's arguments, one per line, sorted
        bool terminal = false;         // Terminal=true, with only the stand-in terminal on PATH
        bool once = false;             // handed on as one (LaunchApplicationOnceWithDocuments)
    };
    const bool one = true;
    const Case cases[] = {
        {quoted + " %F", {a, bc}, {a + "\n" + bc + "\n"}},
        {quoted + " %f", {a, bc}, {a + "\n", bc + "\n"}},
        {quoted + " %u", {a}, {a + "\n"}},
        {quoted + " --title \"two words\" %U", {a, bc}, {"--title\ntwo words\n" + a + "\n" + bc + "\n"}},
        {quoted + " %i %c %k --n=%%1 %d", {}, {"--icon\nviewer-icon\nViewer\n" + (apps / "com.example.Run.desktop").string() + "\n--n=%1\n"}},
        // No file code: one run per document, each given the file.
        {quoted, {a, bc}, {a + "\n", bc + "\n"}},
        {quoted + " %F", {}, {"\n"}}, // printf's one empty line: no arguments
        {quoted + " %f", {a}, {"-e\n" + stub.string() + "\n" + a + "\n"}, true},
        // Handed on as one: one run with every document, whichever code takes them.
        {quoted + " %f", {a, bc}, {a + "\n" + bc + "\n"}, false, one},
        {quoted + " %u", {a, bc}, {a + "\n" + bc + "\n"}, false, one},
        {quoted, {a, bc}, {a + "\n" + bc + "\n"}, false, one},
        {quoted + " %F", {a, bc}, {a + "\n" + bc + "\n"}, false, one},
        {quoted + " --n=%%f %f", {a, bc}, {"--n=%f\n" + a + "\n" + bc + "\n"}, false, one},
        {quoted + " %f", {a}, {a + "\n"}, false, one},
        {quoted + " %f", {a, bc}, {"-e\n" + stub.string() + "\n" + a + "\n" + bc + "\n"}, true, one},
    };
    for (const auto& c : cases) {
        ForgetRuns();
        fs::path file = Entry("com.example.Run", "Type=Application\nName=Viewer\nIcon=viewer-icon\nExec=" + c.exec +
                                                     (c.terminal ? "\nTerminal=true\n" : "\n"));
        qv::test::ScopedEnv path;
        if (c.terminal)
            path.Set("PATH", (home.path() / "terminal").string());
        ApplicationRecord app;
        ASSERT_EQ(ApplicationAtPath(file, app), 0) << c.exec;
        pid_t pid = 0;
        ASSERT_EQ(c.once ? LaunchApplicationOnceWithDocuments(app, c.docs, &pid)
                         : LaunchApplicationWithDocuments(app, c.docs, &pid),
                  0)
            << c.exec;
        // The child is ours to watch, whatever GIO started it through.
        int status = -1;
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForProcessExit(pid, 10000, &status)) << c.exec;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::vector<std::string> want = c.runs;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Runs(want.size()), want) << c.exec;
    }
    // A program without an entry takes the documents after its command, in one run.
    ForgetRuns();
    ApplicationRecord plain;
    ASSERT_EQ(ApplicationAtPath(stub, plain), 0);
    ASSERT_EQ(LaunchApplicationWithDocuments(plain, {a, bc}), 0);
    EXPECT_EQ(Runs(1), (std::vector<std::string>{a + "\n" + bc + "\n"}));

    // An entry whose program went away after the look-up launches nothing and says so.
    ForgetRuns();
    fs::path file = Entry("com.example.Gone", "Type=Application\nName=Gone\nExec=" + quoted + " %F\n");
    ApplicationRecord gone;
    ASSERT_EQ(ApplicationAtPath(file, gone), 0);
    fs::remove(stub);
    pid_t pid = 0;
    EXPECT_EQ(LaunchApplicationWithDocuments(gone, {a}, &pid), kLaunchApplicationNotFound);
    EXPECT_EQ(pid, 0);
    EXPECT_TRUE(Runs(0).empty());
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

namespace {

size_t ThreadsOfThisProcess()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace

// However many programs run, one thread watches them all: each end is recorded and what
// waits for it runs, and the watcher can be stopped (and started again).
TEST(ChildWatcher, OneThreadWatchesEveryChildAndStops)
{
    using namespace qv::platform;
    std::vector<pid_t> children(12);
    ASSERT_EQ(SpawnProcess({"sleep", "30"}, &children[0]), 0);
    const size_t withOne = ThreadsOfThisProcess();
    for (size_t i = 1; i < children.size(); ++i)
        ASSERT_EQ(SpawnProcess({"sleep", "30"}, &children[i]), 0);
    EXPECT_EQ(ThreadsOfThisProcess(), withOne) << "a thread per launched program";

    std::atomic<int> ends{0};
    for (pid_t pid : children)
        ASSERT_TRUE(WhenChildEnds(pid, [&] { ++ends; }));
    for (pid_t pid : children)
        ::kill(pid, SIGTERM);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_TRUE(WaitForProcessExit(pid, 10000, &status)) << pid;
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_FALSE(IsProcessRunning(pid));
        EXPECT_FALSE(WhenChildEnds(pid, [] {})) << "an ended child is not waited for";
    }
    for (int i = 0; i < 200 && ends < int(children.size()); ++i)
        ::usleep(10000);
    EXPECT_EQ(ends.load(), int(children.size()));

    StopChildWatcher();
    EXPECT_EQ(ThreadsOfThisProcess(), withOne - 1);
    StartChildWatcher();
    pid_t again = 0;
    ASSERT_EQ(SpawnProcess({"true"}, &again), 0);
    EXPECT_TRUE(WaitForProcessExit(again, 10000));
    StopChildWatcher();
    StartChildWatcher();
}

// A program started while the watcher stops: the stop is final, so it neither waits for a
// watcher that the start revived nor leaves one running after it.
TEST(ChildWatcher, AStartDuringTheStopLeavesNoWatcher)
{
    using namespace qv::platform;
    StopChildWatcher();
    const size_t without = ThreadsOfThisProcess();
    for (int round = 0; round < 100; ++round) {
        StartChildWatcher();
        pid_t first = 0, racing = 0;
        ASSERT_EQ(SpawnProcess({"true"}, &first), 0); // the watcher runs
        auto stopped = std::make_shared<std::promise<void>>();
        std::future<void> done = stopped->get_future();
        std::thread racer([&] { SpawnProcess({"true"}, &racing); });
        std::thread([stopped] {
            StopChildWatcher();
            stopped->set_value();
        }).detach();
        racer.join();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "the stop waits for a watcher a start revived (round " << round << ")";
        // The detached stopper has ended once its thread is gone from the list.
        size_t threads = 0;
        for (int i = 0; i < 200 && (threads = ThreadsOfThisProcess()) != without; ++i)
            ::usleep(5000);
        ASSERT_EQ(threads, without) << "a watcher outlived the stop (round " << round << ")";
    }
    StartChildWatcher();
}
