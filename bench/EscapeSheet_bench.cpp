// A duplex A4 300 dpi sheet through the J620 page threads (the device-reading thread and
// both imaging threads, JPEG strips out) against the peer of the strip-encoder benchmark,
// libjpeg-turbo encoding the A4 page in one call, run on the front and then on the back.
// The scanner's side is a replay of the transfers the simulated scanner made for the same
// sheet, recorded once, so only the driver is measured. Each iteration runs the two in turn;
// the counter is the ratio of their times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "EscapeBenchSupport.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/escape/PageLineGeometry.h"
#include "drivers/escape/QVDevCtlJ620.h"
#include "drivers/escape/StripJpeg.h"
#include "sim/escape/SimEscapeScanner.h"
#include "sim/render/PageRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kA4Width = 2480, kA4Height = 3508;
constexpr uint16_t kDpi = 300, kDma = 64;
constexpr uint16_t kProduct = 0x1156;

using qv::bench::PlugIn;

size_t PeerEncode(const uint8_t* px, uint32_t stride) { return qv::bench::PeerEncode(px, kA4Width, kA4Height, stride); }

// Answers every read with the next one the simulated scanner delivered.
class ReplayScanner : public qv::sim::SimDevice {
public:
    explicit ReplayScanner(std::vector<std::vector<uint8_t>> reads) : SimDevice(kProduct), m_reads(std::move(reads)) {}
    void Rewind()
    {
        std::lock_guard l(m_lock);
        m_next = 0;
    }
    uint32_t OnBulkWrite(uint8_t, const uint8_t*, uint32_t length, uint32_t* transferred, uint32_t) override
    {
        *transferred = length;
        return 0;
    }
    uint32_t OnBulkRead(uint8_t, uint8_t* buffer, uint32_t capacity, uint32_t* transferred, uint32_t) override
    {
        std::lock_guard l(m_lock);
        if (m_next >= m_reads.size()) {
            *transferred = 0;
            return 0;
        }
        const std::vector<uint8_t>& r = m_reads[m_next++];
        const uint32_t n = std::min<uint32_t>(capacity, uint32_t(r.size()));
        std::memcpy(buffer, r.data(), n);
        *transferred = n;
        return 0;
    }

private:
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_reads;
    size_t m_next = 0;
};

// A J620 object on a device of the bus, with the sheet's windows.
struct Rig {
    qv::platform::usb::VirtualUsbBus bus;
    std::shared_ptr<qv::sim::SimDevice> device;
    std::unique_ptr<qv::QVUSBDriver> driver;
    std::unique_ptr<qv::QVDevCtlJ620> dev;

    Rig(std::shared_ptr<qv::sim::SimDevice> d, uint32_t sheetLines) : device(std::move(d))
    {
        const uint32_t location = device->PlugInto(bus, 1, {3});
        driver = std::make_unique<qv::QVUSBDriver>(0, &bus);
        driver->m_usProductID = kProduct;
        driver->m_ulLocationID = location;
        driver->OpenDevice();
        dev = std::make_unique<qv::QVDevCtlJ620>();
        dev->m_pobjQVUSBDriver = driver.get();
        dev->m_ucHardWareType = 20;
        dev->m_bDeviceCreated = true;
        dev->m_stUSBInfo.USBPower = 0;
        dev->m_stProp.SCAN_FACE = 3;
        const auto g = qv::escape::PageLineGeometryOf(kDpi, false, 20);
        J620_WINDOW_INFO& w = dev->m_stWindowInfo;
        w.ucImageComposition = 5;
        w.uiXRes = w.uiYRes = kDpi;
        w.ulWidth = kA4Width;
        w.ulLength = kA4Height;
        w.ulPaperWidth = 9920;
        w.ulPaperLength = 14032;
        w.ulBytesPerLine = kA4Width * 3;
        for (int side = 0; side < 2; ++side) {
            J620_WINDOW_INFO& raw = dev->m_stRawWindowInfo[side];
            raw = w;
            raw.ulWidth = g.pixels;
            raw.ulSkipLine = side == 0 ? kDpi / 2 : 0;
            raw.ulLength = sheetLines + kDpi / 2;
            raw.ulBytesPerLine = g.sourceBytes;
            raw.uiDMALines = kDma;
        }
        dev->m_stControlPara = {false, 0x81, 5};
    }

    // One sheet: the threads started, both pages taken, the threads joined.
    bool Sheet()
    {
        dev->m_ulImageLines[0] = dev->m_ulImageLines[1] = 0;
        if (dev->BeginScanningThread() != 0)
            return false;
        bool ok = true;
        for (auto& page : dev->m_ImgAutoBuf) {
            uint8_t* bytes = nullptr;
            uint32_t size = 0;
            ok = page.OutputPtr(&bytes, &size) == 0 && ok;
            std::free(bytes);
        }
        dev->EndScanningThread();
        return ok && dev->m_ulImageProcessError == 0;
    }
};

struct Recording {
    std::vector<std::vector<uint8_t>> reads;
    cv::Mat front, back;
    uint32_t lines = 0;
    bool ok = false;
};

// The sheet on the simulated scanner once: calibrated, then the page's transfers kept.
const Recording& Recorded()
{
    static const Recording rec = [] {
        Recording r;
        qv::sim::PageLayout layout;
        layout.dpi = kDpi;
        layout.areaWidthMm = 2592 * 25.4 / kDpi - 0.5;
        layout.areaHeightMm = 300;
        layout.documents[0] = {210, 297, 4.5, 1, 0.0, 40, 2, 0};
        r.front = qv::sim::PageRenderer::Render(layout).pixels;
        layout.seed = 9;
        r.back = qv::sim::PageRenderer::Render(layout).pixels;
        r.lines = uint32_t(r.front.rows);
        auto scanner = std::make_shared<qv::sim::SimEscapeScanner>(kProduct);
        scanner->Model().SetMainFirmware(true);
        scanner->Model().SetUsbBits(false, true);
        scanner->Model().SetPage(r.front, r.back);
        Rig rig(scanner, r.lines);
        if (rig.dev->DoAGC() != 0 || rig.dev->DoShading() != 0)
            return r;
        scanner->Model().ClearTranscript();
        r.ok = rig.Sheet();
        for (const auto& t : scanner->Model().Transcript())
            if (!t.toDevice)
                r.reads.push_back(t.bytes);
        return r;
    }();
    return rec;
}

void SheetOverPeer(benchmark::State& state)
{
    if (!PlugIn()) {
        state.SkipWithError("the image plug-in is not built");
        return;
    }
    const Recording& rec = Recorded();
    if (!rec.ok) {
        state.SkipWithError("the simulated sheet failed");
        return;
    }
    auto replay = std::make_shared<ReplayScanner>(rec.reads);
    Rig rig(replay, rec.lines);
    // 1: JPEG strips as a scan makes them; 0: raw lines, the threads and the correction alone.
    rig.dev->m_stControlPara.ucCompType = state.range(0) ? 0x81 : 0x01;
    const uint32_t stride = uint32_t(rec.front.step[0]);
    Clock::duration sheet{}, peer{};
    for (auto _ : state) {
        replay->Rewind();
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(PeerEncode(rec.front.ptr<uint8_t>(0), stride));
        benchmark::DoNotOptimize(PeerEncode(rec.back.ptr<uint8_t>(0), stride));
        const auto t1 = Clock::now();
        if (!rig.Sheet()) {
            state.SkipWithError("the sheet failed");
            break;
        }
        sheet += Clock::now() - t1;
        peer += t1 - t0;
    }
    if (peer.count() > 0)
        state.counters["sheet_over_peer"] = double(sheet.count()) / double(peer.count());
}
BENCHMARK(SheetOverPeer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
