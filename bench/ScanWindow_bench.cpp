// The scan window while a scan runs: the time from a device thread's page preview to the
// page view that shows it in the strip (median and 95th percentile over the window's own
// 0.1 s tick); the main-thread time of one tick, idle and with a duplex sheet's two
// previews; and the pages per minute of a whole job on the simulated first-generation
// scanner through the application's wiring, with the window shown and, side by side, with
// "Show Scan Window" (setting 75) off.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/shell/QtPlatformChoice.h"
#include "app/windows/WindowFactory.h"
#include "scan/controller/QVScanController.h"
#include "settings/NConfigMethods.h"
#include "sim/demo/SimulatedRun.h"
#include "ui/WindowRegistration.h"
#include "ui/scan/FakeScanWindowHost.h"
#include "ui/scan/QVScanImagePreviewW730.h"
#include "ui/scan/QVScanWindowScrollerViewW730.h"
#include "ui/scan/QVScanWndControllerW730.h"
#include "ui/scan/ScanWindowW730Form.h"

namespace {

using Clock = std::chrono::steady_clock;
using qv::ui::QVScanWndControllerW730;

QApplication& App()
{
    static const bool offscreen = qv::app::ChooseQtPlatform();
    (void)offscreen;
    static int argc = 1;
    static char name[] = "ScanWindow_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A fresh home so nothing of the user's is read or written.
std::filesystem::path FreshHome()
{
    static std::filesystem::path home;
    if (!home.empty())
        return home;
    char pattern[] = "/tmp/qv-scanwindow-XXXXXX";
    home = mkdtemp(pattern);
    setenv("HOME", home.c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(v, (home / v).c_str(), 1);
    std::filesystem::create_directories(home / "Pictures");
    return home;
}

template <class Done>
bool TurnUntil(Done done, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// A page preview as the device classes make it: a small JPEG of an A4 page.
std::vector<uint8_t> PreviewJpeg()
{
    QImage image(210, 297, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 245));
    for (int y = 20; y < 280; y += 8)
        for (int x = 20; x < 190; ++x)
            image.setPixel(x, y, qRgb(40, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 75);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::unique_ptr<qv::QVScanPreview> Preview(const std::vector<uint8_t>& jpeg)
{
    auto p = std::make_unique<qv::QVScanPreview>();
    p->data = jpeg;
    p->size = long(jpeg.size());
    p->type = 1;
    return p;
}

// The scan window over a recording host, open in its scanning layout.
struct Window {
    Window()
    {
        App();
        QVScanWndControllerW730::RegisterForm();
        host.summary.profileName = "Standard";
        host.summary.resolution = 2;
        w = std::make_unique<QVScanWndControllerW730>([this] { return &host; }, [this] { return &lock; });
        ok = w->openWndNibFile() == 0 && w->openWnd(1, true) == 0;
    }
    int Pages() const
    {
        int n = 0;
        for (int i = 0; i < w->strip()->subviewsCount(); ++i)
            n += w->strip()->viewStateOfIndexView(i) == qv::ui::kViewPage;
        return n;
    }
    std::mutex lock;
    qv::test::FakeScanWindowHost host;
    std::unique_ptr<QVScanWndControllerW730> w;
    bool ok = false;
};

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// A device thread hands a preview over at a random moment of the tick; the time runs until
// the strip holds it as a page view and the main loop has painted.
void BM_PreviewToDrawnPageView(benchmark::State& state)
{
    Window win;
    if (!win.ok) {
        state.SkipWithError("the scan window did not open");
        return;
    }
    const std::vector<uint8_t> jpeg = PreviewJpeg();
    std::vector<double> ms;
    unsigned phase = 17;
    for (auto _ : state) {
        state.PauseTiming();
        phase = (phase * 37 + 11) % 100;
        TurnUntil([&, until = Clock::now() + std::chrono::milliseconds(phase)] { return Clock::now() >= until; },
                  std::chrono::seconds(1));
        const int before = win.Pages();
        state.ResumeTiming();
        const auto start = Clock::now();
        std::thread device([&] { win.w->setScanningPreview(Preview(jpeg)); });
        device.join();
        TurnUntil([&] { return win.Pages() > before; }, std::chrono::seconds(5));
        QCoreApplication::processEvents();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        ms.push_back(1e3 * took);
    }
    state.counters["median_ms"] = Percentile(ms, 0.5);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
}
BENCHMARK(BM_PreviewToDrawnPageView)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// One tick of the window's timer on the main thread: idle (the placeholder stays), and
// with the two previews of a duplex sheet to decode, fit and place.
void Tick(benchmark::State& state, int previews)
{
    Window win;
    if (!win.ok) {
        state.SkipWithError("the scan window did not open");
        return;
    }
    const std::vector<uint8_t> jpeg = PreviewJpeg();
    for (auto _ : state) {
        state.PauseTiming();
        // The strip keeps at most 150 views: start again well before.
        if (win.w->strip()->subviewsCount() > 120)
            win.w->resetScanWindowWhenStartScan();
        for (int i = 0; i < previews; ++i)
            win.w->setScanningPreview(Preview(jpeg));
        state.ResumeTiming();
        win.w->timerAction();
    }
}
void BM_MainThreadTick_Idle(benchmark::State& state) { Tick(state, 0); }
void BM_MainThreadTick_DuplexSheet(benchmark::State& state) { Tick(state, 2); }
BENCHMARK(BM_MainThreadTick_Idle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainThreadTick_DuplexSheet)->Unit(benchmark::kMicrosecond);

// A whole job of five duplex sheets through the application's own wiring and windows.
void PagesPerMinute(benchmark::State& state, bool showWindow)
{
    App();
    const std::filesystem::path home = FreshHome();
    qv::app::WindowFactory::Clear();
    qv::ui::RegisterWindows();
    std::string why;
    auto run = qv::sim::SimulatedRun::Create("zk-7342", &why, {.count = 0});
    if (!run) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::vector<qv::sim::SimSheet> sheets = qv::sim::SimulatedRun::RenderSheets({.count = 5});
    run->Install();
    qv::app::ApplicationWiring wiring;
    auto road = std::make_unique<qv::app::CoordinatorWiring>(wiring.queue());
    if (road->construct() != 0) {
        state.SkipWithError("the application's wiring did not start");
        return;
    }
    run->Plug();
    if (!TurnUntil([&] { return road->scan().isAnyDeviceConnecting(); }, std::chrono::seconds(20))) {
        state.SkipWithError("the simulated scanner did not attach");
        return;
    }
    using qv::settings::NConfigMethods;
    if (NConfigMethods::OpenConfig(uint8_t(road->ui().getScanIntValueWithType(0)), false) == 0) {
        NConfigMethods::SetConfig(75, showWindow ? 1L : 0L);
        NConfigMethods::SaveConfig();
        NConfigMethods::CloseConfig();
    }
    auto running = [&] { return road->scan().m_bScanOrProcessing.load() || road->ui().m_bIsScanning; };
    auto shown = [&] {
        auto* w = dynamic_cast<QVScanWndControllerW730*>(road->ui().getWindowController(17));
        return w && w->form() && w->form()->isVisible();
    };
    double pages = 0, seconds = 0;
    bool sawWindow = false;
    for (auto _ : state) {
        state.PauseTiming();
        run->Scanner().LoadSheets(sheets);
        state.ResumeTiming();
        const auto start = Clock::now();
        run->PressButton();
        if (!TurnUntil([&] { return running(); }, std::chrono::seconds(20)) ||
            !TurnUntil(
                [&] {
                    sawWindow = sawWindow || shown();
                    return !running();
                },
                std::chrono::seconds(300))) {
            state.SkipWithError("the job did not end");
            break;
        }
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
        pages += 10;
    }
    if (sawWindow != showWindow)
        state.SkipWithError(showWindow ? "the scan window was not shown" : "the scan window was shown");
    state.counters["pages_per_minute"] = seconds > 0 ? 60.0 * pages / seconds : 0;
    road.reset();
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
    run.reset();
    qv::app::WindowFactory::Clear();
    std::filesystem::remove_all(home / "Pictures");
    std::filesystem::create_directories(home / "Pictures");
}
void BM_PagesPerMinute_WindowShown(benchmark::State& state) { PagesPerMinute(state, true); }
void BM_PagesPerMinute_WindowOff(benchmark::State& state) { PagesPerMinute(state, false); }
BENCHMARK(BM_PagesPerMinute_WindowShown)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagesPerMinute_WindowOff)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
