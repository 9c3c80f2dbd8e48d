// What the resident application costs, as a user starts it: the time from the process start
// to the ready tray icon (the launch finished), with and without a simulated scanner, beside
// a bare Qt tray application (this program with "--bare-tray") as the yardstick; the CPU and
// the wake-ups of the idle process without any scanner; its memory at rest, after a
// three-sheet job and a while after it; and one open of the settings store. The idle spans
// last one minute (QV_BENCH_IDLE_SECONDS shortens them). Runs the built quorvane-manager (or
// the one QV_BENCH_APP names) in a fresh home, without a display or a session bus.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "core/log/TraceRing.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PlistValue.h"
#include "settings/NConfigMethods.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Child = qv::bench::OutputChild;

// User and system CPU ticks of a process.
long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// A figure of /proc/<pid>/status ("VmRSS", kB) or 0.
long StatusField(const std::string& file, const std::string& name)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    return 0;
}

long RssKb(pid_t pid) { return StatusField("/proc/" + std::to_string(pid) + "/status", "VmRSS"); }

// How often the threads of a process have gone to sleep and been woken, all together.
long Wakeups(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long sum = 0;
    if (DIR* d = ::opendir(tasks.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                sum += StatusField(tasks + "/" + e->d_name + "/status", "voluntary_ctxt_switches");
        ::closedir(d);
    }
    return sum;
}

int IdleSeconds()
{
    const char* idleEnv = std::getenv("QV_BENCH_IDLE_SECONDS");
    return idleEnv ? std::max(1, std::atoi(idleEnv)) : 60;
}

// Lets the child run for seconds without blocking it on a full pipe.
void Idle(Child& c, double seconds)
{
    ::fcntl(c.out, F_SETFL, O_NONBLOCK);
    const auto i0 = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - i0).count() < seconds) {
        ::usleep(200000);
        c.Drain();
    }
}

bool Start(Child& c, const fs::path& home, bool simulated = true, bool bareTray = false)
{
    // QV_BENCH_APP: another build's application (the optimised one of the run command).
    const char* app = std::getenv("QV_BENCH_APP");
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path exe = bareTray ? self : app ? fs::path(app) : self.parent_path() / "quorvane-manager";
    if (!fs::exists(exe))
        return false;
    fs::create_directories(home / "Pictures");
    std::vector<std::string> argv{exe.string()};
    if (bareTray)
        argv.push_back("--bare-tray");
    else if (simulated)
        argv.insert(argv.end(), {"--simulated", "zk-7342"});
    return qv::bench::SpawnWithOutput(c, argv,
                                      {"HOME=" + home.string(), "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"});
}

void Stop(Child& c)
{
    if (c.pid > 0) {
        ::kill(c.pid, SIGINT);
        ::waitpid(c.pid, nullptr, 0);
    }
    if (c.out >= 0)
        ::close(c.out);
}

void BM_StartupToReadyTrayIconAndIdleCpu(benchmark::State& state)
{
    const int idleSeconds = IdleSeconds();
    for (auto _ : state) {
        char pattern[] = "/tmp/qv-startup-bench-XXXXXX";
        const fs::path home = ::mkdtemp(pattern);
        Child c;
        const auto t0 = Clock::now();
        if (!Start(c, home)) {
            state.SkipWithError("quorvane-manager could not be started");
            break;
        }
        if (!c.WaitFor("Launch finished", std::chrono::seconds(120))) {
            Stop(c);
            state.SkipWithError("the launch did not finish");
            break;
        }
        const double startup = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(startup);
        state.counters["startup_ms"] = startup * 1000;
        state.counters["rss_launch_mb"] = double(RssKb(c.pid)) / 1024;
        // Idle: after the simulated scan, with the scanner still attached.
        if (!c.WaitFor("Still running", std::chrono::seconds(300))) {
            Stop(c);
            state.SkipWithError("the simulated scan did not end");
            break;
        }
        state.counters["rss_job_end_mb"] = double(RssKb(c.pid)) / 1024;
        const long before = CpuTicks(c.pid);
        const auto i0 = Clock::now();
        Idle(c, idleSeconds);
        const long ticks = CpuTicks(c.pid) - before;
        const double seconds = std::chrono::duration<double>(Clock::now() - i0).count();
        state.counters["idle_cpu_percent"] = 100.0 * double(ticks) / double(::sysconf(_SC_CLK_TCK)) / seconds;
        state.counters["rss_after_idle_mb"] = double(RssKb(c.pid)) / 1024;
        Stop(c);
        std::error_code ec;
        fs::remove_all(home, ec);
    }
}
// Times each start until the started program says "Launch finished", in a fresh home.
void TimeEachStartUntilLaunched(benchmark::State& state, bool bareTray, std::chrono::seconds limit,
                                const char* failure)
{
    for (auto _ : state) {
        char pattern[] = "/tmp/qv-startup-bench-XXXXXX";
        const fs::path home = ::mkdtemp(pattern);
        Child c;
        const auto t0 = Clock::now();
        if (!Start(c, home, false, bareTray) || !c.WaitFor("Launch finished", limit)) {
            Stop(c);
            state.SkipWithError(failure);
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        Stop(c);
        std::error_code ec;
        fs::remove_all(home, ec);
    }
}
// The same start without a scanner: the application's own share of the start-up (the
// simulated scanner renders its sheets before the application starts).
void BM_StartupToReadyTrayIconWithoutScanner(benchmark::State& state)
{
    TimeEachStartUntilLaunched(state, false, std::chrono::seconds(120), "the launch did not finish");
}
// The yardstick: a bare Qt application that shows a tray icon with a menu and says so once
// its loop runs, started the same way.
void BM_BareQtTrayApplication(benchmark::State& state)
{
    TimeEachStartUntilLaunched(state, true, std::chrono::seconds(60), "the bare tray application did not start");
}

// No scanner at all: what the resident process costs while it waits for one.
void BM_IdleWithoutScanner(benchmark::State& state)
{
    for (auto _ : state) {
        char pattern[] = "/tmp/qv-startup-bench-XXXXXX";
        const fs::path home = ::mkdtemp(pattern);
        Child c;
        if (!Start(c, home, false) || !c.WaitFor("Launch finished", std::chrono::seconds(120))) {
            Stop(c);
            state.SkipWithError("the launch did not finish");
            break;
        }
        Idle(c, 2); // the launch's own tail
        const long ticks0 = CpuTicks(c.pid), wakes0 = Wakeups(c.pid);
        const auto i0 = Clock::now();
        Idle(c, IdleSeconds());
        const double seconds = std::chrono::duration<double>(Clock::now() - i0).count();
        state.SetIterationTime(seconds);
        state.counters["idle_cpu_percent"] =
            100.0 * double(CpuTicks(c.pid) - ticks0) / double(::sysconf(_SC_CLK_TCK)) / seconds;
        state.counters["wakeups_per_s"] = double(Wakeups(c.pid) - wakes0) / seconds;
        state.counters["rss_idle_mb"] = double(RssKb(c.pid)) / 1024;
        Stop(c);
        std::error_code ec;
        fs::remove_all(home, ec);
    }
}
BENCHMARK(BM_IdleWithoutScanner)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One open and close of the settings store on a small stored domain, as every settings
// window and every scan start does it.
void BM_SettingsOpen(benchmark::State& state)
{
    char pattern[] = "/tmp/qv-settings-bench-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    fs::create_directories(qv::platform::PreferencesFolder());
    // A 46-byte domain: the store fills in everything else at its first open.
    std::ofstream(qv::platform::PreferencesFile(qv::platform::kApplicationId))
        << "<plist><dict><key>Device Type</key><integer>32</integer></dict></plist>";
    dwTrcOnOffFlg = 0; // no trace ring in this process
    for (auto _ : state) {
        if (qv::settings::NConfigMethods::OpenConfig(32, false) != 0) {
            state.SkipWithError("the settings did not open");
            break;
        }
        qv::settings::NConfigMethods::CloseConfig();
    }
    std::error_code ec;
    fs::remove_all(home, ec);
}
BENCHMARK(BM_SettingsOpen)->Unit(benchmark::kMillisecond);

// Single starts, repeated: the median and the best of seven.
double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
void SevenSingleStarts(benchmark::internal::Benchmark* b)
{
    b->Iterations(1)
        ->Repetitions(7)
        ->ComputeStatistics("best", Best)
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_StartupToReadyTrayIconWithoutScanner)->Apply(SevenSingleStarts);
BENCHMARK(BM_BareQtTrayApplication)->Apply(SevenSingleStarts);

BENCHMARK(BM_StartupToReadyTrayIconAndIdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// "--bare-tray": the yardstick application itself; otherwise the benchmarks.
int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare-tray") == 0) {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QPixmap pixmap(22, 22);
        pixmap.fill(Qt::darkBlue);
        QMenu menu;
        menu.addAction(QStringLiteral("Quit"), &app, &QApplication::quit);
        QSystemTrayIcon tray{QIcon(pixmap)};
        tray.setContextMenu(&menu);
        if (QSystemTrayIcon::isSystemTrayAvailable())
            tray.show();
        QTimer::singleShot(0, [] {
            std::puts("Launch finished");
            std::fflush(stdout);
        });
        return QApplication::exec();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
