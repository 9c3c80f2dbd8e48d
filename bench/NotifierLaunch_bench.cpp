// What starting the two notifier helpers costs the start-up: the time from the process
// start to the ready tray icon of the built quorvane-manager with its helper programs
// beside it, and beside that the same start of a copy that has no helpers to start; and
// the time the coordinator's main thread spends in the two bridges' launch calls. The
// helpers need a session bus to come up: run it under dbus-run-session. Each start gets a
// fresh home.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "ui/scan/QVCheckScanMessageController.h"
#include "ui/scan/QVDevChangeMessageController.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kBin = fs::read_symlink("/proc/self/exe").parent_path();

// A second copy of the application in a folder without the helper programs (a hard link,
// so that it is the same binary and its own path names that folder).
fs::path CopyWithoutHelpers()
{
    const fs::path dir = kBin.parent_path() / "bench-no-helpers" / "bin";
    fs::create_directories(dir);
    std::error_code ec;
    fs::remove(dir / "quorvane-manager", ec);
    fs::create_hard_link(kBin / "quorvane-manager", dir / "quorvane-manager", ec);
    return ec ? fs::path() : dir / "quorvane-manager";
}

// Starts exe in a fresh home and answers the seconds to "Launch finished"; negative on failure.
double StartToTrayIcon(const fs::path& exe)
{
    char pattern[] = "/tmp/qv-notifier-bench-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    std::vector<std::string> env{"HOME=" + home.string(), "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0",
                                 "QV_RESOURCES_DIR=" + (kBin.parent_path() / "share/quorvane-manager").string()};
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        env.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + bus);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    double seconds = -1;
    std::string text;
    const auto end = t0 + std::chrono::seconds(120);
    while (rc == 0 && text.find("Launch finished") == std::string::npos && Clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    if (text.find("Launch finished") != std::string::npos)
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (pid > 0) {
        ::kill(pid, SIGINT);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(fds[0]);
    std::error_code ec;
    fs::remove_all(home, ec);
    return seconds;
}

void Run(benchmark::State& state, const fs::path& exe)
{
    for (auto _ : state) {
        const double s = exe.empty() ? -1 : StartToTrayIcon(exe);
        if (s < 0) {
            state.SkipWithError("the launch did not finish");
            break;
        }
        state.SetIterationTime(s);
    }
}

void BM_StartWithBothHelpersLaunching(benchmark::State& state) { Run(state, kBin / "quorvane-manager"); }
void BM_StartWithNoHelperInstalled(benchmark::State& state) { Run(state, CopyWithoutHelpers()); }

// The two launch calls as the coordinator's construction makes them (until the helpers are
// up, they run on; their ends are not timed).
void BM_BridgeLaunchCalls(benchmark::State& state)
{
    for (auto _ : state) {
        qv::ui::QVDevChangeMessageController devices;
        qv::ui::QVCheckScanMessageController checkScan;
        const auto t0 = Clock::now();
        devices.launch();
        checkScan.launch();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        QElapsedTimer up;
        up.start();
        while (!(devices.helper().isReady() && checkScan.helper().isReady()) && up.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!devices.helper().isReady() || !checkScan.helper().isReady()) {
            state.SkipWithError("the helpers did not come up (no session bus?)");
            break;
        }
        devices.close();
        checkScan.close();
    }
}

BENCHMARK(BM_BridgeLaunchCalls)->Iterations(10)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartWithBothHelpersLaunching)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartWithNoHelperInstalled)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
