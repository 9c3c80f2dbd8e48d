// The whole application's start and scan beside the size of its settings file: a usual one
// of 21 KB and a valid one of 50 MB (entries of another version or tool make it so). Each
// run starts the built quorvane-manager (or QV_BENCH_APP) on the simulated zk-7342 in a home
// whose settings file is padded to the size, and times the button's press and the scan's end
// from the process start; the bytes the process read (rchar of /proc/<pid>/io) are taken at
// the scan's end and given as a multiple of the file's size.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildRun.h"
#include "platform/folders/Folders.h"
#include "support/BytesRead.h"

namespace {

namespace fs = std::filesystem;

// Starts the application on the simulated zk-7342 in home.
bool Start(qv::bench::OutputChild& r, const fs::path& home)
{
    const char* app = std::getenv("QV_BENCH_APP");
    const fs::path exe = app ? fs::path(app) : fs::read_symlink("/proc/self/exe").parent_path() / "quorvane-manager";
    if (!fs::exists(exe))
        return false;
    fs::create_directories(home / "Pictures");
    return qv::bench::SpawnWithOutput(r, {exe.string(), "--simulated", "zk-7342"},
                                      {"HOME=" + home.string(), "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0",
                                       "QT_QPA_PLATFORM=offscreen"});
}

// The seconds from the start until the output holds line; negative when it never came.
double SecondsUntil(qv::bench::OutputChild& r, const std::string& line, std::chrono::seconds limit)
{
    return r.WaitFor(line, limit) ? r.Seconds() : -1;
}

void Stop(qv::bench::OutputChild& r)
{
    if (r.pid > 0) {
        ::kill(r.pid, SIGTERM);
        ::waitpid(r.pid, nullptr, 0);
    }
    if (r.out >= 0)
        ::close(r.out);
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
        qv::bench::OutputChild first;
        const bool scanned = Start(first, home) && first.WaitFor("Scanned into", std::chrono::seconds(180));
        Stop(first);
        if (!scanned) {
            state.SkipWithError("the first start did not scan");
            return;
        }
    }
    const fs::path file = SettingsFile(home);
    if (!PadTo(file, size)) {
        state.SkipWithError("the settings file could not be padded");
        return;
    }
    // A user's file was written by an earlier run, not a moment ago: one changed within the
    // last two seconds is rightly read again, as its stamp may not yet show a further change.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double fileBytes = double(fs::file_size(file));
    double press = 0, end = 0, readBytes = 0;
    for (auto _ : state) {
        qv::bench::OutputChild r;
        if (!Start(r, home)) {
            state.SkipWithError("the application did not start");
            break;
        }
        press = SecondsUntil(r, "Pressing the scanner's button", std::chrono::seconds(300));
        end = press < 0 ? -1 : SecondsUntil(r, "Scanned into", std::chrono::seconds(300));
        readBytes = double(qv::test::BytesRead(r.pid));
        Stop(r);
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
