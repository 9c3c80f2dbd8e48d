// Starts the built application in an empty home and checks what it leaves on disk, and
// what a second start rewrites.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <thread>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <map>

#include <gtest/gtest.h>

#include "ApplicationProcess.h"

#include "app/shell/WizardFile.h"
#include "platform/events/PrivateBus.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PlistValue.h"
#include "settings/QVMainConfig.h"
#include "support/ReceptionPort.h"
#include "support/SessionKeyring.h"
#include "support/SilentSecretService.h"
#include "support/PdfTools.h"
#include "support/TempHome.h"

extern char** environ;

namespace {

uint32_t U32At(const std::string& b, size_t off)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + off, 4);
    return v;
}

TEST(Application, StartsLoggingAndEndsCleanlyOnSigterm)
{
    qv::test::TempHome home;
    // A bus of its own: another start on a shared bus would be taken for the running instance.
    qv::test::PrivateBus bus;
    std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;

    std::filesystem::path logs = home.path() / ".local/state/quorvane/Logs";
    std::filesystem::path ring = logs / ".qvlogbuf.sharemem0001";
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    // Its console lines, to see that it says which Qt platform it runs on.
    const std::filesystem::path console = home.path() / "console.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The child runs on real time; poll briefly for its ring.
    std::string file;
    for (int i = 0; i < 1000 && file.size() != 1048892; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        file = qv::test::ReadFile(ring);
        if (file.size() == 1048892 && U32At(file, 0) != 0x100000)
            file.clear(); // created but not yet filled in
    }
    ASSERT_EQ(file.size(), 1048892u);
    EXPECT_EQ(U32At(file, 0), 0x100000u);
    EXPECT_EQ(U32At(file, 4), 0u);
    EXPECT_EQ(U32At(file, 8), 0u);
    uint16_t year = 0, month = 0;
    std::memcpy(&year, file.data() + 20, 2);
    std::memcpy(&month, file.data() + 22, 2);
    EXPECT_GE(year, 2024);
    EXPECT_TRUE(month >= 1 && month <= 12);
    EXPECT_GE(U32At(file, 300), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(logs / "Quorvane"));

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(ring));
    // The suite runs it without a display, on Qt's offscreen platform.
    EXPECT_NE(qv::test::ReadFile(console).find("No display: using Qt's offscreen platform"), std::string::npos);
}

// One run of the application in the test's home until its launch has finished and what
// waits for the launch (the notifier helpers it starts) is under way; then SIGTERM. False
// when it did not get there or did not end cleanly.
bool RunOnce(const std::filesystem::path& exe, const std::filesystem::path& console)
{
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned)
        return false;
    const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    bool launched = false, helpers = false;
    int status = 0;
    for (int i = 0; i < 3000 && !(launched && helpers); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false; // ended on its own
        launched = launched || qv::test::ReadFile(console).find("Launch finished") != std::string::npos;
        helpers = launched && !qv::test::ReadFile(children).empty();
    }
    kill(pid, SIGTERM);
    return waitpid(pid, &status, 0) == pid && launched && helpers && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ino_t Inode(const std::filesystem::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
}

// A start whose settings are already as the start-up leaves them rewrites no settings file,
// from the start to the end of the run.
TEST(Application, StartWithSettingsInPlaceWritesNoSettingsFile)
{
    qv::test::TempHome home;
    // A bus of its own: the one instance per user is claimed there, and the helpers run.
    qv::test::PrivateBus bus;
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    const std::filesystem::path console = home.path() / "console.txt";
    ASSERT_TRUE(RunOnce(exe, console)) << qv::test::ReadFile(console);
    const std::filesystem::path prefs = qv::platform::PreferencesFile(qv::platform::kApplicationId);
    const std::filesystem::path wizard = qv::app::WizardFolder() / "KyrQvWizard.plist";
    const ino_t prefsBefore = Inode(prefs), wizardBefore = Inode(wizard);
    ASSERT_NE(prefsBefore, ino_t(0));
    ASSERT_NE(wizardBefore, ino_t(0));
    const std::string stored = qv::test::ReadFile(prefs);

    ASSERT_TRUE(RunOnce(exe, console)) << qv::test::ReadFile(console);
    EXPECT_EQ(Inode(prefs), prefsBefore);
    EXPECT_EQ(Inode(wizard), wizardBefore);
    EXPECT_EQ(qv::test::ReadFile(prefs), stored);
}

// The time the process's main thread spent ready to run with no core free for it, as the
// kernel counts it; readable until the process is reaped.
std::chrono::nanoseconds QueuedTime(pid_t pid)
{
    std::ifstream stats("/proc/" + std::to_string(pid) + "/schedstat");
    uint64_t running = 0, queued = 0;
    stats >> running >> queued;
    return std::chrono::nanoseconds(queued);
}

// Sends SIGTERM to the running application and waits up to 30 s for its end (then kills
// it); how long it took, nothing when it did not end. *status is its exit status. The time
// the application's main thread, which runs the end, waited for a core on a busy machine is
// not the application's: it is left out (and the whole span printed beside it).
std::optional<std::chrono::milliseconds> TimeSigterm(pid_t pid, int* status)
{
    const auto queuedBefore = QueuedTime(pid);
    if (kill(pid, SIGTERM) != 0)
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        siginfo_t info{};
        ended = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
    const auto wall = std::chrono::steady_clock::now() - start;
    const auto queued = ended ? QueuedTime(pid) - queuedBefore : std::chrono::nanoseconds(0);
    if (!ended)
        kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    if (!ended)
        return std::nullopt;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(queued < wall ? wall - queued : wall * 0);
    std::printf("SIGTERM to exit: %lld ms, of which %lld ms waiting for a core\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(queued).count()));
    return took;
}

// Another process holds the settings lock through a first start: the start's settings are
// kept and reach the file once the lock is free, with nothing more done; a SIGTERM while the
// lock is held again still ends the application promptly.
TEST(Application, SettingsOfAStartUnderAnotherProcesssLockReachTheFileWhenItIsFree)
{
    qv::test::TempHome home;
    qv::test::PrivateBus bus;
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    const std::filesystem::path prefs = qv::platform::PreferencesFile(qv::platform::kApplicationId);
    std::filesystem::create_directories(prefs.parent_path());
    const std::string lockFile = prefs.string() + ".lock";
    // The other process: it takes the lock, says so, and lets go when told (or when it ends).
    auto holdLock = [&](int* release) {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return pid_t(-1);
        const pid_t holder = ::fork();
        if (holder == 0) {
            const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(go[0], &c, 1);
            ::_exit(0);
        }
        char ok = 'n';
        const bool held = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(go[0]);
        *release = go[1];
        return held ? holder : pid_t(-1);
    };
    auto letGo = [](pid_t holder, int release) {
        (void)!::write(release, "x", 1);
        ::close(release);
        ::waitpid(holder, nullptr, 0);
    };

    int release = -1;
    pid_t holder = holdLock(&release);
    ASSERT_GT(holder, 0);
    const std::filesystem::path out = home.path() / "out.txt", console = home.path() / "console.txt";
    const pid_t pid = qv::test::StartApplication(exe, {}, out, console, qv::test::ExitCheck::NoneTimed);
    ASSERT_GT(pid, 0);
    int status = 0;
    bool launched = false, ended = false;
    for (int i = 0; i < 3000 && !launched && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = waitpid(pid, &status, WNOHANG) == pid;
        launched = qv::test::ReadFile(console).find("Launch finished") != std::string::npos;
    }
    ASSERT_FALSE(ended) << qv::test::ReadFile(console);
    EXPECT_TRUE(launched) << qv::test::ReadFile(console);
    EXPECT_FALSE(std::filesystem::exists(prefs));

    letGo(holder, release);
    qv::platform::PlistValue stored;
    bool written = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         !written && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        written = qv::platform::ReadPlistFile(prefs, stored) == qv::platform::PlistFileError::None &&
                  stored.dictionary() && !stored.dictionary()->empty();
    }
    EXPECT_TRUE(written) << qv::test::ReadFile(console);

    holder = holdLock(&release);
    ASSERT_GT(holder, 0);
    const auto took = TimeSigterm(pid, &status);
    letGo(holder, release);
    ASSERT_TRUE(took) << qv::test::ReadFile(console);
    std::printf("SIGTERM to exit with the settings lock held: %lld ms\n", static_cast<long long>(took->count()));
    EXPECT_LT(*took, std::chrono::seconds(2));
    EXPECT_TRUE(WIFEXITED(status));
}

// The settings folder cannot take the settings at the first start: read-only, or on a full
// disk. One message names the folder and the cause (its text goes to the console too), and
// one SIGTERM while it is up ends the application.
TEST(Application, AnUnusableSettingsFolderIsToldOnceAndOneSigtermEndsTheStart)
{
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    struct Case {
        const char* name;
        const char* cause;
    };
    for (const Case& c : {Case{"read-only", "the folder cannot be written to"}, Case{"full", "the disk is full"}}) {
        SCOPED_TRACE(c.name);
        qv::test::TempHome home;
        qv::test::PrivateBus bus;
        const std::filesystem::path prefs = qv::platform::PreferencesFolder();
        std::filesystem::create_directories(prefs);
        struct Unmount {
            std::filesystem::path at;
            bool mounted = false;
            ~Unmount()
            {
                if (mounted)
                    umount2(at.c_str(), MNT_DETACH);
            }
        } unmount{prefs};
        if (std::string(c.name) == "read-only") {
            if (mount(prefs.c_str(), prefs.c_str(), nullptr, MS_BIND, nullptr) != 0)
                GTEST_SKIP() << "cannot mount here";
            unmount.mounted = true;
            if (mount(nullptr, prefs.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                GTEST_SKIP() << "cannot make a mount read-only here";
        } else {
            if (mount("tmpfs", prefs.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
                GTEST_SKIP() << "cannot mount a tmpfs here";
            unmount.mounted = true;
            const int fd = ::open((prefs / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(fd, 0);
            std::string block(4096, 'x');
            for (size_t size = block.size(); size > 0; size /= 2)
                while (::write(fd, block.data(), size) == ssize_t(size)) {
                }
            ::close(fd);
        }
        const std::filesystem::path console = home.path() / "console.txt";
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        const std::string told = "The settings cannot be kept in \"" + prefs.string() + "\": " + c.cause;
        bool shown = false;
        int status = 0;
        for (int i = 0; i < 3000 && !shown; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            shown = qv::test::ReadFile(console).find(told) != std::string::npos;
            if (waitpid(pid, &status, WNOHANG) == pid)
                break;
        }
        EXPECT_TRUE(shown) << qv::test::ReadFile(console);
        // The box is up now (it opens right after the line).
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGTERM);
        bool ended = false;
        const auto start = std::chrono::steady_clock::now();
        while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ended) << "one SIGTERM did not end the start";
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        } else {
            EXPECT_TRUE(WIFEXITED(status));
        }
        // Told once: the start-up's own alert about the scan settings did not follow.
        const std::string out = qv::test::ReadFile(console);
        EXPECT_EQ(out.find(told), out.rfind(told)) << out;
    }
}

// The run command on the Wi-Fi model with a keyring that asks for a password nobody gives:
// the scanner still scans, and SIGTERM ends the application at once.
TEST(Application, ALockedKeyringHoldsNeitherTheScanNorSigterm)
{
    qv::test::TempHome home;
    qv::test::PrivateBus bus;
    qv::test::SilentSecretService silent; // on the private bus; the child is pointed at it
    ASSERT_TRUE(silent.ok());
    ASSERT_TRUE(qv::test::KeepOwnReceptionPort());
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    std::filesystem::create_directories(home.path() / "Pictures");
    const std::filesystem::path out = home.path() / "out.txt", console = home.path() / "console.txt";
    const pid_t pid = qv::test::StartApplication(exe, {"--simulated", "kT900-wifi"}, out, console,
                                                 qv::test::ExitCheck::NoneTimed);
    ASSERT_GT(pid, 0);

    int status = 0;
    bool scanned = false, ended = false;
    for (int i = 0; i < 18000 && !scanned && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = waitpid(pid, &status, WNOHANG) == pid;
        scanned = qv::test::ReadFile(out).find("Scanned into ") != std::string::npos;
    }
    EXPECT_TRUE(scanned) << qv::test::ReadFile(out) << qv::test::ReadFile(console);
    ASSERT_FALSE(ended) << qv::test::ReadFile(console);

    const auto took = TimeSigterm(pid, &status);
    ASSERT_TRUE(took) << qv::test::ReadFile(console);
    std::printf("SIGTERM to exit: %lld ms\n", static_cast<long long>(took->count()));
    EXPECT_LT(*took, std::chrono::seconds(2));
    EXPECT_TRUE(WIFEXITED(status));
}

// Ctrl-C in the terminal of the run command goes to its whole process group: on the Wi-Fi
// model the application still ends by itself, says how far the simulated scanner got (not
// "-1 sheets", as when the scanner had gone first) and ends the scanner's program.
TEST(Application, CtrlCOnTheWifiRunSaysTheSheetsLeftAndEndsTheScanner)
{
    qv::test::TempHome home;
    qv::test::PrivateBus bus;
    ASSERT_NO_FATAL_FAILURE(qv::test::StartSessionKeyring());
    if (::testing::Test::IsSkipped())
        return;
    ASSERT_TRUE(qv::test::KeepOwnReceptionPort());
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    std::filesystem::create_directories(home.path() / "Pictures");
    const std::filesystem::path out = home.path() / "out.txt", console = home.path() / "console.txt";
    // setsid makes the application lead a process group of its own, as a terminal's job does.
    const pid_t pid = qv::test::StartApplication("/usr/bin/setsid", {exe.string(), "--simulated", "kT900-wifi"}, out,
                                                 console, qv::test::ExitCheck::NoneTimed);
    ASSERT_GT(pid, 0);
    qv::test::KillUnlessEnded reap{pid};
    int status = 0;
    bool running = false, ended = false;
    for (int i = 0; i < 18000 && !running && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = waitpid(pid, &status, WNOHANG) == pid;
        running = qv::test::ReadFile(out).find("Still running") != std::string::npos;
    }
    ASSERT_TRUE(running && !ended) << qv::test::ReadFile(out) << qv::test::ReadFile(console);
    ASSERT_EQ(::kill(-pid, SIGINT), 0);
    for (int i = 0; i < 6000 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    reap.done = ended;
    ASSERT_TRUE(ended) << qv::test::ReadFile(console);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qv::test::ReadFile(console);
    EXPECT_NE(qv::test::ReadFile(out).find("ended with 0 sheets in its hopper"), std::string::npos)
        << qv::test::ReadFile(out);
}

// SIGTERM while the Wi-Fi model's scanner is still starting (it stretches its key for seconds
// before it listens): the start ends there, without waiting for the scanner, cleanly, and the
// scanner's program goes with it.
TEST(Application, SigtermWhileTheWifiScannerStartsEndsTheStartThere)
{
    qv::test::TempHome home;
    qv::test::PrivateBus bus;
    ASSERT_TRUE(qv::test::KeepOwnReceptionPort());
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    const std::filesystem::path out = home.path() / "out.txt", console = home.path() / "console.txt";
    const std::filesystem::path ring = home.path() / ".local/state/quorvane/Logs/.qvlogbuf.sharemem0001";
    const pid_t pid = qv::test::StartApplication(exe, {"--simulated", "kT900-wifi"}, out, console,
                                                 qv::test::ExitCheck::NoneTimed);
    ASSERT_GT(pid, 0);
    qv::test::KillUnlessEnded reap{pid};
    // Its log starts once it owns its name on the bus, as the scanner is started.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 6000 && !ended && qv::test::ReadFile(ring).size() != 1048892; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    ASSERT_FALSE(ended) << qv::test::ReadFile(console);
    ASSERT_EQ(qv::test::ReadFile(ring).size(), 1048892u) << qv::test::ReadFile(console);
    // The scanner's program, by the address of this start's own.
    const std::string address = "127.77." + std::to_string((unsigned(pid) >> 8) & 0xFF) + "." +
                                std::to_string((pid & 0xFF) == 0 || (pid & 0xFF) == 0xFF ? 1 : pid & 0xFF);
    auto scannerRuns = [&] {
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
            std::string line = qv::test::ReadFile(it->path() / "cmdline");
            std::replace(line.begin(), line.end(), '\0', ' ');
            if (line.find("qv-sim-wifi") != std::string::npos && line.find(" " + address + " ") != std::string::npos)
                return true;
        }
        return false;
    };

    const auto took = TimeSigterm(pid, &status);
    reap.done = true; // ended or killed and reaped there
    ASSERT_TRUE(took) << qv::test::ReadFile(console);
    std::printf("[ measure ] SIGTERM to exit while the Wi-Fi scanner starts: %lld ms\n",
                static_cast<long long>(took->count()));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qv::test::ReadFile(console);
    EXPECT_EQ(qv::test::ReadFile(out).find("Simulated Wi-Fi scanner"), std::string::npos)
        << "the start waited for the scanner\n"
        << qv::test::ReadFile(out);
    EXPECT_FALSE(scannerRuns()) << "the scanner's program outlived the application";
}

// The inodes of the sockets the process holds ("socket:[N]" links among its descriptors).
std::set<std::string> SocketInodes(pid_t pid)
{
    std::set<std::string> inodes;
    std::error_code ec;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string target = std::filesystem::read_symlink(it->path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
        ec.clear();
    }
    return inodes;
}

// Whether the process holds a UDP socket bound to the port: a line of its network's UDP
// tables with that local port and the inode of one of its own sockets.
bool HoldsUdpPort(pid_t pid, uint16_t port)
{
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, "%04X", unsigned(port));
    const std::set<std::string> own = SocketInodes(pid);
    for (const char* table : {"udp", "udp6"}) {
        std::istringstream in(qv::test::ReadFile("/proc/" + std::to_string(pid) + "/net/" + table));
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            for (std::string x; fields >> x;)
                f.push_back(x);
            if (f.size() < 10)
                continue;
            const std::string& local = f[1];
            if (local.substr(local.find(':') + 1) == hexPort && own.count(f[9]))
                return true;
        }
    }
    return false;
}

// The run command's Wi-Fi model started afresh twenty times, each in a new home whose
// set-up wizard's file names the scanner with its password, with a new unlocked keyring:
// every start opens its reception port, whichever of the keychain's answers comes first
// while the password moves into the keychain. Each start ends once its socket is seen.
TEST(Application, TheWifiModelsFirstStartOpensItsReceptionPortEachTime)
{
    if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0)
        GTEST_SKIP() << "gnome-keyring is not installed";
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    constexpr int kStarts = 20;
    int bound = 0;
    std::string missed;
    for (int start = 1; start <= kStarts; ++start) {
        qv::test::TempHome home;
        qv::test::PrivateBus bus;
        const qv::test::CommandResult keyring = qv::test::RunServing(
            {"/bin/sh", "-c", "printf quorvane-test | /usr/bin/gnome-keyring-daemon --unlock --components=secrets"},
            20000);
        ASSERT_EQ(keyring.status, 0) << keyring.output;
        ASSERT_TRUE(qv::test::KeepOwnReceptionPort());
        long port = 0;
        {
            qv::settings::QVMainConfig config;
            ASSERT_EQ(config.openConfig(0), 0u);
            port = config.readIntValueForKey(114);
            config.closeConfig();
        }
        std::filesystem::create_directories(home.path() / "Pictures");
        const std::filesystem::path out = home.path() / "out.txt", console = home.path() / "console.txt";
        pid_t pid = 0;
        char model[] = "kT900-wifi", option[] = "--simulated";
        char* argv[] = {const_cast<char*>(exe.c_str()), option, model, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The port opens as the wizard's password, once in the keychain, leaves the file; a
        // start that has not opened it some seconds after that never does.
        const auto passwordStored = [] {
            const auto file = qv::app::getWizardPlistPath();
            const auto wizard = file ? qv::app::ReadWizardFile(*file) : std::nullopt;
            return wizard && wizard->count("Wifi_MACaddr") && !wizard->count("Wifi_Password");
        };
        bool holds = false, ended = false;
        int status = 0;
        const auto begun = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> stored;
        while (!holds && !ended && std::chrono::steady_clock::now() - begun < std::chrono::seconds(60) &&
               !(stored && std::chrono::steady_clock::now() - *stored > std::chrono::seconds(5))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            holds = HoldsUdpPort(pid, uint16_t(port));
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!stored && passwordStored())
                stored = std::chrono::steady_clock::now();
        }
        if (!ended) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
        }
        bound += holds;
        if (!holds) {
            const std::string log = qv::test::ReadFile(console);
            missed += "\nstart " + std::to_string(start) + (ended ? " ended on its own" : " held no socket on port ") +
                      std::to_string(port) + (stored ? " (the password was stored)" : "") + ":\n" +
                      log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
        }
    }
    std::printf("The reception port was open in %d of %d first starts\n", bound, kStarts);
    EXPECT_EQ(bound, kStarts) << missed;
}

// The PDFs of a folder, and the pages of each.
std::map<std::filesystem::path, std::string> PdfPages(const std::filesystem::path& folder)
{
    std::map<std::filesystem::path, std::string> pages;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".pdf")
            pages[it->path()] = qv::test::PdfInfo(it->path())["Pages"];
    return pages;
}

size_t PdfCount(const std::filesystem::path& folder)
{
    size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        n += it->path().extension() == ".pdf";
    return n;
}

// The run command scans; its save folder is removed once the first page is in. The error
// window holds the job, and SIGTERM ends the application: every page scanned is in a PDF in
// the save folder (made again, the place the window named), and the next start leaves it.
TEST(Application, SigtermWithTheSaveFolderGoneKeepsEveryPageScanned)
{
    qv::test::TempHome home;
    qv::test::PrivateBus bus;
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    const std::filesystem::path pictures = home.path() / "Pictures";
    std::filesystem::create_directories(pictures);
    const std::filesystem::path pageFiles = qv::platform::TempFolder() / "ResultFiles";
    const std::filesystem::path out = home.path() / "out.txt", console = home.path() / "console.txt";
    const pid_t pid = qv::test::StartApplication(exe, {"--simulated", "zk-7342"}, out, console);
    ASSERT_GT(pid, 0);
    struct Reap {
        pid_t pid;
        ~Reap()
        {
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
    } reap{pid};

    // The user removes the folder as soon as a page is in.
    int status = 0;
    bool ended = false, removed = false;
    for (int i = 0; i < 120000 && !removed && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (PdfCount(pageFiles) > 0) {
            std::filesystem::remove_all(pictures);
            removed = true;
        }
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    ASSERT_TRUE(removed) << qv::test::ReadFile(out) << qv::test::ReadFile(console);
    bool stopped = false;
    for (int i = 0; i < 12000 && !stopped && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stopped = qv::test::ReadFile(out).find("The scan stopped with error 22") != std::string::npos;
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    ASSERT_TRUE(stopped) << qv::test::ReadFile(out);
    const size_t scanned = PdfCount(pageFiles);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    for (int i = 0; i < 3000 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    ASSERT_TRUE(ended) << qv::test::ReadFile(console);
    reap.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto kept = PdfPages(pictures);
    ASSERT_EQ(kept.size(), 1u) << qv::test::ReadFile(out);
    EXPECT_EQ(kept.begin()->second, std::to_string(scanned));

    // The next start leaves the pages where they are.
    ASSERT_TRUE(RunOnce(exe, console)) << qv::test::ReadFile(console);
    EXPECT_EQ(PdfPages(pictures), kept);
}

} // namespace
