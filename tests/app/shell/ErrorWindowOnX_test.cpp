// The built application's run command on a private X server, driven with real key events
// as a user would: Escape in the scan window once the first page is in stops the scan, the
// error window tells it as a stop, Escape there asks the delete question, and No (Tab, then
// Space) keeps the pages: the PDF is written and the window goes with its question; Yes
// (Shift+Tab, then Space) throws them away, and after Quit no page of the job is left. The
// application runs on a session bus of its own, so it is alone on it whatever else runs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/CommandOutput.h"
#include "support/RoadTurns.h"
#include "support/ScopedEnv.h"
#include "support/SocketReady.h"
#include "support/TempHome.h"
#include "support/XFocus.h"
#include "support/XvfbServer.h"

extern char** environ;

namespace qv::test {
namespace {

namespace fs = std::filesystem;


// A child process ended with SIGTERM when the test ends.
struct Child {
    pid_t pid = 0;
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

pid_t Spawn(const std::vector<std::string>& args, const fs::path& output)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms; waited += 100) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

class ErrorWindowOnX : public ::testing::Test {
protected:
    // The first visible window whose name matches the pattern; empty when none.
    std::string Window(const std::string& pattern)
    {
        const std::string out = CommandOutput("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null");
        return out.substr(0, out.find('\n'));
    }
    void Key(const std::string& window, const std::string& keys)
    {
        EXPECT_TRUE(FocusXWindow(window)) << "window " << window << " did not keep the keyboard";
        CommandOutput("xdotool key --window " + window + " " + keys);
    }
    std::string Log() { return ReadFile(console); }
    // The job's page and result files in the temporary folder.
    std::vector<fs::path> CachedScanFiles()
    {
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(cache, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            const fs::path ext = it->path().extension();
            if (it->is_regular_file(ec) && (ext == ".pdf" || ext == ".jpg" || ext == ".jpeg"))
                files.push_back(it->path());
        }
        return files;
    }

    // Starts the application on the simulated scanner, stops its scan by Escape once the
    // first page is in, and answers the error window's Escape; false when a step failed.
    void StopAtTheDeleteQuestion()
    {
        for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/dbus-daemon"})
            if (access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_NO_FATAL_FAILURE(x.Start());
        if (IsSkipped())
            return;
        fs::create_directories(pictures);
        const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "quorvane-manager";
        ASSERT_TRUE(fs::exists(exe)) << exe;

        // A bus with nothing to start on demand: the application is alone on it.
        const fs::path busConfig = home.path() / "bus.conf";
        const fs::path socket = home.path() / "bus";
        WriteFile(busConfig, "<busconfig><type>session</type><listen>unix:path=" + socket.string() +
                                 "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                                 "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
        bus.pid = Spawn({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + busConfig.string()}, console);
        ASSERT_GT(bus.pid, 0);
        ASSERT_TRUE(AcceptsConnectionsWithin(socket, 10000));

        env.Set("DISPLAY", x.display());
        env.Set("QT_QPA_PLATFORM", "xcb");
        env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.string());
        app.pid = Spawn({exe.string(), "--simulated", "zk-7342"}, console);
        ASSERT_GT(app.pid, 0);

        // The first page is in once a page file of the job is in the temporary folder (the
        // result PDF itself appears only when it is saved).
        ASSERT_TRUE(WaitFor([&] { return !Window("Scanning").empty() && !CachedScanFiles().empty(); }, 120000))
            << Log();
        Key(Window("Scanning"), "Escape");
        // The stop is seen once the pages on their way are in: on a busy machine that is the
        // whole hopper.
        std::string error;
        ASSERT_TRUE(WaitFor([&] { return !(error = Window("^Scanning was stopped.$")).empty(); }, 120000)) << Log();
        Key(error, "Escape");
        ASSERT_TRUE(WaitFor([&] { return !(question = Window("^Quorvane Manager$")).empty(); }, 10000)) << Log();
    }
    // The question and the error window went.
    bool QuestionAndWindowGone()
    {
        return WaitFor([&] { return Window("^Scanning was stopped.$").empty() && Window("^Quorvane Manager$").empty(); },
                       30000);
    }
    // Quits the application as the desktop's session end does, and waits for it to end.
    bool Quit()
    {
        kill(app.pid, SIGTERM);
        const bool ended = WaitFor([&] { return waitpid(app.pid, nullptr, WNOHANG) == app.pid; }, 30000);
        if (ended)
            app.pid = 0;
        return ended;
    }

    XvfbServer x;
    TempHome home;
    const fs::path pictures = home.path() / "Pictures";
    const fs::path console = home.path() / "console.txt";
    const fs::path cache = home.path() / ".cache";
    ScopedEnv env;
    // The bus goes after the application that uses it.
    Child bus;
    Child app;
    std::string question;
};

TEST_F(ErrorWindowOnX, NoToTheDeleteQuestionKeepsThePdfAndClosesTheWindowWithItsQuestion)
{
    ASSERT_NO_FATAL_FAILURE(StopAtTheDeleteQuestion());
    if (IsSkipped())
        return;
    Key(question, "Tab space");

    EXPECT_TRUE(QuestionAndWindowGone()) << Log();
    EXPECT_TRUE(WaitFor([&] { return PdfsIn(pictures).size() == 1; }, 60000)) << Log();
    // A second Escape has no window to reach: nothing asks again.
    EXPECT_TRUE(Window("^Quorvane Manager$").empty());
}

TEST_F(ErrorWindowOnX, YesToTheDeleteQuestionLeavesNoFileOfTheJobBehindAfterQuit)
{
    ASSERT_NO_FATAL_FAILURE(StopAtTheDeleteQuestion());
    if (IsSkipped())
        return;
    ASSERT_FALSE(CachedScanFiles().empty());
    Key(question, "Tab Tab space");

    EXPECT_TRUE(QuestionAndWindowGone()) << Log();
    ASSERT_TRUE(Quit()) << Log();
    EXPECT_TRUE(PdfsIn(pictures).empty());
    std::string left;
    for (const fs::path& f : CachedScanFiles())
        left += f.string() + "\n";
    EXPECT_EQ(left, "") << Log();
}

} // namespace
} // namespace qv::test
