// The longest main-loop stall, per phase, of the application's own wiring on each family's
// simulated scanner: start (the main controller built and its launch finished, as main()
// does it), connect (the scanner plugged in until the application has it; a Wi-Fi model's
// connect and key derivation), scan (the button press to the files named), and the settings
// window opened and closed. A 5 ms probe timer on the main loop records the widest gap between
// its ticks; a bare Qt event loop with the same probe runs in the same process as the yardstick.
// Prints one table at the end (QV_STALL_MODELS: a comma-separated list of models to run).
// "kT900-wifi+silent-keyring" runs the Wi-Fi model with a keyring on the session bus that
// never answers, as one waiting for the user's password; "+locked-keyring" with a locked
// keyring, whose every store puts up a prompt for the keyring's password that nobody answers
// (the Wi-Fi connect looks the scanner's key up and keeps it meanwhile). "+searchable" scans into a searchable
// PDF (English, every page recognised, no quick menu): its scan phase runs to the end of the
// OCR side, the coordinator idle again. "hw400+second-connect" measures the book scanner's
// second run in the same home, whose connect finds the shading cache the first run wrote.
// "+busy-disk" runs a writer beside the application that keeps the disk of its home busy
// (64 MB written and flushed, over and over, in a file of 256 MB).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/shell/QVMainController.h"
#include "app/shell/QtPlatformChoice.h"
#include "app/shell/SimulatedScannerRun.h"
#include "app/windows/WindowFactory.h"
#include "core/apps/BundlePaths.h"
#include "core/log/TraceRing.h"
#include "core/services/ShellGlobals.h"
#include "scan/controller/QVScanController.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "sim/demo/SimulatedRun.h"
#include "support/PromptingSecretService.h"
#include "support/SilentSecretService.h"
#include "ui/WindowRegistration.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Owned by main(): a function-local static QApplication would be destroyed among the exit
// handlers, after Qt's own globals (the input devices) it still refers to.
QApplication* g_app = nullptr;

QApplication& App()
{
    return *g_app;
}

// A home of its own for each run, so no run sees another's settings.
fs::path FreshHome()
{
    char pattern[] = "/tmp/qv-stall-bench-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    ::setenv("HOME", home.c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(v, (home / v).c_str(), 1);
    fs::create_directories(home / "Pictures");
    return home;
}

// The widest gap between two ticks of a 5 ms timer, less the 5 ms.
class Probe {
public:
    Probe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_worst = std::max(m_worst, std::chrono::duration<double, std::milli>(now - m_last).count() - 5.0);
            m_last = now;
        });
    }
    void Start()
    {
        m_last = Clock::now();
        m_worst = 0;
        m_timer.start();
    }
    // The worst gap since Start or the last Take; a call on the main thread that blocked
    // the loop shows as the gap after it.
    double Take()
    {
        Turn(20);
        const double w = m_worst;
        m_worst = 0;
        return w;
    }
    void Stop() { m_timer.stop(); }

    static void Turn(int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    double m_worst = 0;
};

template <class Done>
bool TurnUntil(Done done, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Row {
    double start = -1, connect = -1, scan = -1, settings = -1;
    double startMs = -1; // the start's own length: construct and the finished launch
    std::string note;
};
std::map<std::string, Row> g_rows;
double g_bare = -1;

const char* kFamilies[] = {"zk-7342", "zk-7342+busy-disk", "J840", "J2740", "kT300", "kT300+searchable",
                           "kT900-wifi", "kT900-wifi+busy-disk", "kT900-wifi+silent-keyring",
                           "kT900-wifi+locked-keyring", "j620", "j2180i", "j2180i+searchable", "hw400",
                           "hw400+second-connect"};
constexpr const char* kSilentKeyring = "+silent-keyring";
constexpr const char* kLockedKeyring = "+locked-keyring";
constexpr const char* kSearchable = "+searchable";
constexpr const char* kSecondConnect = "+second-connect";
constexpr const char* kBusyDisk = "+busy-disk";

// A writer that keeps the disk busy while it lives: 64 MB written and flushed, over and over,
// through a file of 256 MB in folder.
class BusyDisk {
public:
    explicit BusyDisk(const fs::path& folder) : m_file(folder / "busy-disk.bin")
    {
        m_thread = std::thread([this] {
            const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            std::vector<char> block(64 << 20, 'x');
            off_t at = 0;
            while (!m_stop.load()) {
                if (::pwrite(fd, block.data(), block.size(), at) < 0)
                    break;
                ::fsync(fd);
                at = (at + off_t(block.size())) % (off_t(256) << 20);
            }
            ::close(fd);
        });
    }
    ~BusyDisk()
    {
        m_stop.store(true);
        m_thread.join();
        std::error_code ec;
        fs::remove(m_file, ec);
    }
    BusyDisk(const BusyDisk&) = delete;
    BusyDisk& operator=(const BusyDisk&) = delete;

private:
    fs::path m_file;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// What the settings window's Apply stores for a searchable PDF of the connected model.
bool ChooseSearchablePdf(qv::app::QVUIController& ui, uint8_t deviceType)
{
    using qv::settings::NConfigMethods;
    if (NConfigMethods::OpenConfig(deviceType, false) != 0)
        return false;
    long preset = 0;
    NConfigMethods::GetConfig(qv::settings::kQuickmenuModeIndex, &preset);
    ui.setQuickMenu(false, int(preset));
    NConfigMethods::SetConfig(qv::settings::kQuickmenuMode, 0L);
    NConfigMethods::SetConfig(23, 1L);                              // "PDFSearchable"
    NConfigMethods::SetConfig(qv::settings::kPDFLagOcr, 10L);      // English
    NConfigMethods::SetConfig(24, 0L);                              // every page recognised
    const bool saved = NConfigMethods::SaveConfig() == 0;
    NConfigMethods::CloseConfig();
    return saved;
}

std::vector<std::string> Models()
{
    const char* only = std::getenv("QV_STALL_MODELS");
    if (!only || !*only)
        return {std::begin(kFamilies), std::end(kFamilies)};
    std::vector<std::string> out;
    std::stringstream in(only);
    for (std::string m; std::getline(in, m, ',');)
        if (!m.empty())
            out.push_back(m);
    return out;
}

void BM_BareQtEventLoop(benchmark::State& state)
{
    App();
    for (auto _ : state) {
        Probe probe;
        probe.Start();
        Probe::Turn(2000);
        g_bare = probe.Take();
        state.counters["stall_ms"] = g_bare;
    }
}

// One run of the application on the model's simulated scanner in the current home.
bool RunPass(benchmark::State& state, const std::string& model, bool searchable, Row* out)
{
    qv::app::WindowFactory::Clear();
    qv::ui::RegisterWindows();
    Row row;
    {
        qv::app::ApplicationWiring wiring;
        std::string error;
        auto run = qv::app::SimulatedScannerRun::Create(model, &error, 2);
        if (!run || !run->Install(&error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        // A book's page cut short, as the tests do: the stalls are the same, the page quicker.
        if (run->Run().IsBook())
            run->Run().SetBookLines(1000);
        Probe probe;
        probe.Start();
        const auto t0 = Clock::now();
        auto controller = std::make_unique<qv::app::QVMainController>(wiring.queue());
        controller->setLaunchOptions({"-skip", {}});
        const bool built = controller->construct() == 0;
        controller->applicationDidFinishLaunching();
        row.startMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        row.start = probe.Take();
        if (!built || controller->errCode() != 0) {
            row.note = "start-up failed";
        } else {
            std::fflush(stdout);
            run->Start(controller->road());
            qv::QVScanController& scan = controller->road().scan();
            if (!TurnUntil([&] { return scan.isAnyDeviceConnecting(); }, std::chrono::seconds(120)))
                row.note = "never connected";
            qv::app::QVUIController& coordinator = controller->road().ui();
            if (row.note.empty() && searchable && !ChooseSearchablePdf(coordinator, uint8_t(scan.hardWareType())))
                row.note = "searchable PDF not chosen";
            row.connect = probe.Take();
            if (row.note.empty() && !TurnUntil([&] { return run->Finished(); }, std::chrono::seconds(300)))
                row.note = "the scan did not end";
            // The OCR side ends after the scan: the job is over when the coordinator is idle.
            if (row.note.empty() && searchable &&
                !TurnUntil([&] { return !scan.m_bScanOrProcessing && coordinator.monitorStatus() == 0; },
                           std::chrono::seconds(300)))
                row.note = "the searchable job did not end";
            row.scan = probe.Take();
            qv::app::QVUIController& ui = controller->road().ui();
            ui.openMainWindow();
            Probe::Turn(300);
            ui.closeMainWindow();
            row.settings = probe.Take();
        }
        probe.Stop();
        controller->applicationWillTerminate();
        controller->teardown();
        controller.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        run.reset();
    }
    qv::app::WindowFactory::Clear();
    *out = row;
    return true;
}

void RunModelOnce(benchmark::State& state, const std::string& name)
{
    App();
    const std::string model = name.substr(0, name.find('+'));
    const bool searchable = name.find(kSearchable) != std::string::npos;
    std::optional<qv::test::SilentSecretService> silent;
    if (name.find(kSilentKeyring) != std::string::npos)
        silent.emplace();
    std::optional<qv::test::PromptingSecretService> locked;
    if (name.find(kLockedKeyring) != std::string::npos)
        locked.emplace(qv::test::PromptingSecretService::Prompt::Never);
    InitLog();
    if (!qv::gIPPDylib_MiniDriver)
        qv::gIPPDylib_MiniDriver =
            ::dlopen(qv::BundleFile("Contents/PlugIns/libIPP_dlib_ext_v7_0.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    const fs::path home = FreshHome();
    std::optional<BusyDisk> busy;
    if (name.find(kBusyDisk) != std::string::npos)
        busy.emplace(home);
    Row row;
    bool ran = true;
    if (name.find(kSecondConnect) != std::string::npos)
        ran = RunPass(state, model, searchable, &row); // the first run leaves the cache behind; its figures are not kept
    if (ran)
        ran = RunPass(state, model, searchable, &row);
    busy.reset();
    TerminateLog();
    std::error_code ec;
    fs::remove_all(home, ec);
    if (!ran)
        return;
    g_rows[name] = row;
    state.counters["start_ms"] = row.startMs;
    state.counters["start_stall_ms"] = row.start;
    state.counters["connect_stall_ms"] = row.connect;
    state.counters["scan_stall_ms"] = row.scan;
    state.counters["settings_stall_ms"] = row.settings;
}

void RunModel(benchmark::State& state, const std::string& model)
{
    for (auto _ : state)
        RunModelOnce(state, model);
}

void PrintTable()
{
    std::printf("\nLongest main-loop stall per phase (ms); the bare Qt event loop: %.1f ms\n", g_bare);
    std::printf("%-26s %10s %10s %10s %10s %10s  %s\n", "model", "start", "(length)", "connect", "scan", "settings",
                "");
    for (const auto& [model, r] : g_rows)
        std::printf("%-26s %10.1f %10.1f %10.1f %10.1f %10.1f  %s\n", model.c_str(), r.start, r.startMs, r.connect,
                    r.scan, r.settings, r.note.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qv::app::ChooseQtPlatform();
    int qtArgc = 1;
    char name[] = "MainLoopStall_bench";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    g_app = &app;
    benchmark::RegisterBenchmark("BM_BareQtEventLoop", BM_BareQtEventLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
    for (const std::string& model : Models())
        benchmark::RegisterBenchmark(("BM_Stalls/" + model).c_str(),
                                     [model](benchmark::State& s) { RunModel(s, model); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    benchmark::Shutdown();
    g_app = nullptr;
    return 0;
}
