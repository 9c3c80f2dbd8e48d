// The scan button of the simulated first-generation scanner, as the application sees it:
// from the press on the device to the 'sclk' notification delivered on the Qt main loop
// (button poll, device class, command bridge, main-thread queue), and the CPU the button
// thread uses while it polls an idle scanner, beside the same thread with no scanner.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/MainThreadBridge.h"
#include "app/MainThreadQueue.h"
#include "platform/usb/VirtualUsbBus.h"
#include "scan/QVScanController.h"
#include "sim/cmdblock/SimCmdBlockScanner.h"

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "ScanButton_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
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
