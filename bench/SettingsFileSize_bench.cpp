// The whole application's start and scan beside the size of its settings file: a usual one
// of 21 KB and a valid one of 50 MB (entries of another version or tool make it so). Each
// run starts the built quorvane-manager (or QV_BENCH_APP) on the simulated zk-7342 in a home
// whose settings file is padded to the size, and times the button's press and the scan's end
// from the process start; the bytes the process read (rchar of /proc/<pid>/io) are taken at
// the scan's end and given as a multiple of the file's size.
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
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders/Folders.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
    pid_t pid = 0;
    int out = -1;
    std::string text;
    Clock::time_point started;

    // Reads the child's output until it holds line; the time it came, or a negative one.
    double SecondsUntil(const std::string& line, std::chrono::seconds limit)
    {
        const auto end = Clock::now() + limit;
        while (text.find(line) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                return -1;
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0)
                return -1;
            text.append(buf, size_t(n));
        }
        return std::chrono::duration<double>(Clock::now() - started).count();
    }

    void Stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }
};

bool Start(Run& r, const fs::path& home)
{
    const char* app = std::getenv("QV_BENCH_APP");
    const fs::path exe = app ? fs::path(app) : fs::read_symlink("/proc/self/exe").parent_path() / "quorvane-manager";
    if (!fs::exists(exe))
        return false;
    fs::create_directories(home / "Pictures");
    std::vector<std::string> env{"HOME=" + home.string(), "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0",
                                 "QT_QPA_PLATFORM=offscreen"};
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::string simulated = "--simulated", model = "zk-7342";
    char* argv[] = {const_cast<char*>(exe.c_str()), simulated.data(), model.data(), nullptr};
    r.started = Clock::now();
    const int rc = posix_spawn(&r.pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    r.out = fds[0];
    return rc == 0;
}

// The bytes a process has read through read(2) and its kind so far.
double ReadBytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    double value = 0;
    while (in >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// The application's settings file in home, as the application finds it there.
fs::path SettingsFile(const fs::path& home)
{
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    return qv::platform::PreferencesFile(qv::platform::kApplicationId);
}

// Pads the settings file's top dictionary with entries of no meaning to us until the file
// holds about size bytes; true when it did.
bool PadTo(const fs::path& file, size_t size)
{
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind("</dict>");
    if (end == std::string::npos || text.size() >= size)
        return false;
    const std::string value(960, 'x');
    std::string padding;
    for (int i = 0; text.size() + padding.size() < size; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "BenchPadding%07d", i);
        padding += std::string("\t<key>") + key + "</key>\n\t<string>" + value + "</string>\n";
    }
    text.insert(end, padding);
    std::ofstream(file, std::ios::trunc) << text;
    return true;
}

void BM_StartAndScanBesideTheSettingsFile(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    char pattern[] = "/tmp/qv-settings-size-bench-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    // A first start makes the settings a user has; the padding goes into them.
    {
        Run first;
        if (!Start(first, home) || first.SecondsUntil("Scanned into", std::chrono::seconds(180)) < 0) {
            first.Stop();
            state.SkipWithError("the first start did not scan");
            return;
        }
        first.Stop();
    }
    const fs::path file = SettingsFile(home);
    if (!PadTo(file, size)) {
        state.SkipWithError("the settings file could not be padded");
        return;
    }
    const double fileBytes = double(fs::file_size(file));
    double press = 0, end = 0, readBytes = 0;
    for (auto _ : state) {
        Run r;
        if (!Start(r, home)) {
            state.SkipWithError("the application did not start");
            break;
        }
        press = r.SecondsUntil("Pressing the scanner's button", std::chrono::seconds(300));
        end = press < 0 ? -1 : r.SecondsUntil("Scanned into", std::chrono::seconds(300));
        readBytes = ReadBytes(r.pid);
        r.Stop();
        if (end < 0) {
            state.SkipWithError("the scan did not end");
            break;
        }
        state.SetIterationTime(end);
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["press_s"] = press;
    state.counters["end_s"] = end;
    state.counters["read_MB"] = readBytes / 1e6;
    state.counters["read_x_file"] = readBytes / fileBytes;
    std::error_code ec;
    fs::remove_all(home, ec);
}
BENCHMARK(BM_StartAndScanBesideTheSettingsFile)
    ->Arg(21 * 1024)
    ->Arg(50 * 1024 * 1024)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
