// The scan button of the simulated first-generation scanner, as the application sees it:
// from the press on the device to the 'sclk' notification delivered on the Qt main loop
// (button poll, device class, command bridge, main-thread queue); from the press to the
// first commands of the scan at the scanner through the application's whole wiring (the
// coordinator's doScanClick:, doScan, the device class's Start); and the CPU the button
// thread uses while it polls an idle scanner, beside the same thread with no scanner. The
// simulated J620 beside them: its press to the first page start, and a three-sheet duplex
// job to its PDF on both scanners.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/shell/ApplicationWiring.h"
#include "core/apps/BundlePaths.h"
#include "core/services/ShellGlobals.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/bridge/MainThreadBridge.h"
#include "app/bridge/MainThreadQueue.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/QtPlatformChoice.h"
#include "platform/usb/VirtualUsbBus.h"
#include "scan/controller/QVScanController.h"
#include "sim/cmdblock/SimCmdBlockScanner.h"
#include "sim/demo/SimulatedRun.h"

namespace {

// A widgets application (the coordinator owns the tray icon), offscreen without a display.
QApplication& App()
{
    static const bool offscreen = qv::app::ChooseQtPlatform();
    (void)offscreen;
    static int argc = 1;
    static char name[] = "ScanButton_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The image plug-in, opened as start-up opens it: the escape-code scanners need it.
void LoadImagePlugIn()
{
    if (!qv::gIPPDylib_MiniDriver)
        qv::gIPPDylib_MiniDriver =
            ::dlopen(qv::BundleFile("Contents/PlugIns/libIPP_dlib_ext_v7_0.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
}

// A fresh home so the controller reads and writes nothing of the user's.
void FreshHome()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char pattern[] = "/tmp/qv-scanbutton-XXXXXX";
    const std::filesystem::path home = mkdtemp(pattern);
    setenv("HOME", home.c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(v, (home / v).c_str(), 1);
    // The default profile's save folder.
    std::filesystem::create_directories(home / "Pictures");
}

// Turns the main loop until done() or the time is up.
template <class Done>
bool TurnUntil(Done done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The controller on a virtual bus, with the application's command bridge and queue.
struct Rig {
    explicit Rig(bool withScanner)
    {
        App();
        FreshHome();
        qv::SetMonitorBridge(&bridge);
        queue.SetHandler([this](const qv::app::QVNotification& n) {
            if (n.name == "ScanClick")
                delivered = true;
        });
        if (withScanner)
            scanner->PlugInto(bus, 1, {2});
        qv::QVScanControllerEnvironment env;
        env.bus = &bus;
        env.watchSessionAndNetwork = false;
        controller = std::make_unique<qv::QVScanController>(env);
        ok = controller->construct() == 0 && (!withScanner || controller->m_DeviceCtl.load());
    }
    ~Rig()
    {
        controller.reset();
        qv::SetMonitorBridge(nullptr);
    }

    qv::platform::usb::VirtualUsbBus bus;
    std::shared_ptr<qv::sim::SimCmdBlockScanner> scanner = std::make_shared<qv::sim::SimCmdBlockScanner>(1);
    qv::app::MainThreadQueue queue;
    qv::app::MainThreadBridge bridge{queue, this};
    std::unique_ptr<qv::QVScanController> controller;
    bool delivered = false;
    bool ok = false;
};

// The simulated run's scanner of a model under the application's own wiring.
struct RunRig {
    // The application object and the home come first: the wiring below makes widgets.
    explicit RunRig(const char* model) : prepared(Prepare()), run(Installed(model)) {}
    static bool Prepare()
    {
        App();
        FreshHome();
        LoadImagePlugIn();
        return true;
    }
    static std::unique_ptr<qv::sim::SimulatedRun> Installed(const char* model)
    {
        std::string why;
        auto r = qv::sim::SimulatedRun::Create(model, &why, {.count = 0});
        r->Install();
        return r;
    }
    // Starts the wiring and attaches the scanner; the reason when it fails.
    const char* Attach()
    {
        if (road.construct() != 0)
            return "the application's wiring did not start";
        run->Plug();
        if (!TurnUntil([&] { return road.scan().isAnyDeviceConnecting(); }, std::chrono::seconds(20)))
            return "the simulated scanner did not attach";
        return nullptr;
    }
    bool Running() { return road.scan().m_bScanOrProcessing.load() || road.ui().m_bIsScanning; }
    ~RunRig() { QCoreApplication::removePostedEvents(QCoreApplication::instance()); }

    bool prepared;
    std::unique_ptr<qv::sim::SimulatedRun> run;
    qv::app::ApplicationWiring wiring;
    qv::app::CoordinatorWiring road{wiring.queue()};
};

void BM_ButtonPressToScanClickOnMainLoop(benchmark::State& state)
{
    Rig rig(true);
    if (!rig.ok) {
        state.SkipWithError("the simulated scanner did not attach");
        return;
    }
    unsigned phase = 17;
    for (auto _ : state) {
        // Each press lands at another moment of the 100 ms poll period, as a user's would.
        state.PauseTiming();
        phase = (phase * 37 + 11) % 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(phase));
        state.ResumeTiming();
        rig.delivered = false;
        const auto start = std::chrono::steady_clock::now();
        rig.scanner->Model().PressButton();
        while (!rig.delivered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ButtonPressToScanClickOnMainLoop)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The press to the first commands of the job at the scanner, through the application's
// own wiring on the simulated run's scanner: each iteration scans one duplex A4 sheet.
void BM_ButtonPressToFirstScanCommand(benchmark::State& state)
{
    // A press scans the whole hopper: one sheet is put in before each press.
    RunRig rig("zk-7342");
    auto& run = rig.run;
    const std::vector<qv::sim::SimSheet> sheet = qv::sim::SimulatedRun::RenderSheets({.count = 1, .dpi = 300});
    using Clock = std::chrono::steady_clock;
    std::atomic<int64_t> firstJobCommand{0}, firstScan{0};
    run->Scanner().SetCommandHook([&](uint8_t op) {
        const int64_t now = Clock::now().time_since_epoch().count();
        int64_t none = 0;
        if (op != 0xC2) // the button poll's hardware status is not the job's
            firstJobCommand.compare_exchange_strong(none, now);
        none = 0;
        if (op == 0x1B)
            firstScan.compare_exchange_strong(none, now);
    });
    if (const char* why = rig.Attach()) {
        state.SkipWithError(why);
        return;
    }
    auto running = [&] { return rig.Running(); };
    double toFirstCommand = 0;
    unsigned phase = 17;
    for (auto _ : state) {
        state.PauseTiming();
        phase = (phase * 37 + 11) % 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(phase));
        run->Scanner().LoadSheets(sheet);
        firstJobCommand = 0;
        firstScan = 0;
        state.ResumeTiming();
        const int64_t start = Clock::now().time_since_epoch().count();
        run->PressButton();
        if (!TurnUntil([&] { return firstScan.load() != 0; }, std::chrono::seconds(20))) {
            state.SkipWithError("the press reached no SCAN command");
            return;
        }
        const Clock::duration scan(firstScan.load() - start), first(firstJobCommand.load() - start);
        state.SetIterationTime(std::chrono::duration<double>(scan).count());
        toFirstCommand += std::chrono::duration<double>(first).count();
        // The job ends (its sheet read and finished) before the next press.
        state.PauseTiming();
        TurnUntil([&] { return !running(); }, std::chrono::seconds(60));
        state.ResumeTiming();
    }
    state.counters["first_job_command_ms"] = 1e3 * toFirstCommand / double(state.iterations());
}
BENCHMARK(BM_ButtonPressToFirstScanCommand)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// The same press on the simulated J620: the press to its first page start (D6) at the
// scanner, beside the first generation's press to its first SCAN command above.
void BM_ButtonPressToFirstPageStart_J620(benchmark::State& state)
{
    RunRig rig("j620");
    auto& run = rig.run;
    using Clock = std::chrono::steady_clock;
    std::atomic<int64_t> firstStart{0};
    run->EscapeScanner()->SetCommandHook([&](uint8_t op) {
        int64_t none = 0;
        if (op == 0xD6)
            firstStart.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    });
    if (const char* why = rig.Attach()) {
        state.SkipWithError(why);
        return;
    }
    auto running = [&] { return rig.Running(); };
    unsigned phase = 17;
    for (auto _ : state) {
        state.PauseTiming();
        phase = (phase * 37 + 11) % 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(phase));
        run->LoadSheets({.count = 1, .dpi = 150});
        firstStart = 0;
        state.ResumeTiming();
        const int64_t start = Clock::now().time_since_epoch().count();
        run->PressButton();
        if (!TurnUntil([&] { return firstStart.load() != 0; }, std::chrono::seconds(30))) {
            state.SkipWithError("the press reached no page start");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::duration(firstStart.load() - start)).count());
        state.PauseTiming();
        TurnUntil([&] { return !running(); }, std::chrono::seconds(120));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ButtonPressToFirstPageStart_J620)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A three-sheet duplex job from the press to its PDF in the save folder, on the first
// generation and on the J620 side by side (both at the run's 150 dpi).
void ThreeSheetJobToPdf(benchmark::State& state, const char* model)
{
    RunRig rig(model);
    auto& run = rig.run;
    if (const char* why = rig.Attach()) {
        state.SkipWithError(why);
        return;
    }
    const std::filesystem::path pictures = std::filesystem::path(getenv("HOME")) / "Pictures";
    auto pdfs = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(pictures))
            n += e.path().extension() == ".pdf";
        return n;
    };
    auto running = [&] { return rig.Running(); };
    for (auto _ : state) {
        state.PauseTiming();
        run->LoadSheets({.count = 3, .dpi = 150});
        const size_t before = pdfs();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        run->PressButton();
        if (!TurnUntil([&] { return pdfs() > before && !running(); }, std::chrono::seconds(300))) {
            state.SkipWithError("the job wrote no PDF");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
void BM_ThreeSheetDuplexJobToPdf_FirstGeneration(benchmark::State& state) { ThreeSheetJobToPdf(state, "zk-7342"); }
void BM_ThreeSheetDuplexJobToPdf_J620(benchmark::State& state) { ThreeSheetJobToPdf(state, "j620"); }
BENCHMARK(BM_ThreeSheetDuplexJobToPdf_FirstGeneration)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeSheetDuplexJobToPdf_J620)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// CPU of the whole process over a window in which only the button thread works.
void IdleCpu(benchmark::State& state, bool withScanner)
{
    Rig rig(withScanner);
    if (!rig.ok) {
        state.SkipWithError("the controller did not start");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = CpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpu += CpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["cpu_us_per_poll"] = 1e6 * cpu / (wall / 0.1);
}
void BM_ButtonThreadIdleCpu_Scanner(benchmark::State& state) { IdleCpu(state, true); }
void BM_ButtonThreadIdleCpu_NoScanner(benchmark::State& state) { IdleCpu(state, false); }
BENCHMARK(BM_ButtonThreadIdleCpu_Scanner)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ButtonThreadIdleCpu_NoScanner)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
