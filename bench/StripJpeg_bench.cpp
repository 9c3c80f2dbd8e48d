// The strip encoder and one side's whole band pipeline against libjpeg-turbo encoding the
// same A4 300 dpi page in one call (same quality, every component at full resolution). Each
// iteration runs the two in turn, so a busy machine slows both alike; the counter is the
// ratio of their times.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/apps/BundlePaths.h"
#include "core/services/ShellGlobals.h"
#include "EscapeBenchSupport.h"
#include "drivers/escape/FirmImage.h"
#include "drivers/escape/StripJpeg.h"
#include "platform/imaging/QvJpeg.h"
#include "sim/render/PageRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kA4Width = 2480, kA4Height = 3508;

// The rendered scan area (a little wider and longer than A4) as RGB rows.
struct Area {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

const Area& ScanArea()
{
    static const Area area = [] {
        qv::sim::PageLayout layout;
        layout.dpi = 300;
        layout.documents[0] = {210, 297, 4, 6, 0.0, 40, 2, 0};
        const qv::sim::RenderedPage page = qv::sim::PageRenderer::Render(layout);
        Area a;
        a.width = uint32_t(page.pixels.cols);
        a.height = uint32_t(page.pixels.rows);
        a.rgb.resize(size_t(a.width) * a.height * 3);
        for (uint32_t y = 0; y < a.height; ++y)
            std::memcpy(a.rgb.data() + size_t(y) * a.width * 3, page.pixels.ptr(int(y)), size_t(a.width) * 3);
        return a;
    }();
    return area;
}

// The A4 page cut from the area's top left.
const std::vector<uint8_t>& A4Pixels()
{
    static const std::vector<uint8_t> px = [] {
        const Area& a = ScanArea();
        std::vector<uint8_t> out(size_t(kA4Width) * kA4Height * 3);
        for (uint32_t y = 0; y < kA4Height; ++y)
            std::memcpy(out.data() + size_t(y) * kA4Width * 3, a.rgb.data() + size_t(y) * a.width * 3,
                        size_t(kA4Width) * 3);
        return out;
    }();
    return px;
}

using qv::bench::PlugIn;

size_t PeerEncode(const std::vector<uint8_t>& px, uint32_t width, uint32_t height)
{
    return qv::bench::PeerEncode(px.data(), width, height, width * 3);
}

// All strips of the page through the strip encoder.
bool Strips(const std::vector<uint8_t>& px, uint32_t width, uint32_t height, uint32_t stripLines,
            std::vector<uint8_t>& out)
{
    qv::JPGCONV_INIT_PARA request;
    request.uiQuality = 5;
    int error = 0;
    qv::JPGCONV_HANDLE* h = qv::zkJpgConvInit(&request, 1, &error);
    bool ok = h != nullptr;
    for (uint32_t top = 0; ok && top < height; top += stripLines) {
        const uint32_t lines = std::min(stripLines, height - top);
        const bool first = top == 0, last = top + lines >= height;
        const uint32_t mode = first ? qv::kJpgStripFirst : last ? qv::kJpgStripLast : qv::kJpgStripMiddle;
        uint32_t size = 0;
        ok = qv::zkJpgConvExec(h, height, width, lines, mode, px.data() + size_t(top) * width * 3,
                               {0, 0, uint16_t(lines), uint16_t(width)}, out.data(), uint32_t(out.size()), &size,
                               &error, 300);
        benchmark::DoNotOptimize(out.data());
    }
    qv::zkJpgConvTerm(h, &error);
    return ok;
}

void StripsOverPeer(benchmark::State& state)
{
    if (!PlugIn()) {
        state.SkipWithError("the image plug-in is not built");
        return;
    }
    const std::vector<uint8_t>& px = A4Pixels();
    const uint32_t stripLines = uint32_t(state.range(0));
    std::vector<uint8_t> out(size_t(kA4Width) * stripLines * 3 + 4096);
    Clock::duration strips{}, peer{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(PeerEncode(px, kA4Width, kA4Height));
        const auto t1 = Clock::now();
        if (!Strips(px, kA4Width, kA4Height, stripLines, out)) {
            state.SkipWithError("a strip failed");
            break;
        }
        strips += Clock::now() - t1;
        peer += t1 - t0;
    }
    if (peer.count() > 0)
        state.counters["strips_over_peer"] = double(strips.count()) / double(peer.count());
}
BENCHMARK(StripsOverPeer)->Arg(32)->Arg(80)->Unit(benchmark::kMillisecond);

// One side's band pipeline (valid area, fringe limit, resample, crop, strips) over the
// whole scan area fed through a line ring, against the peer encoding the A4 page it yields.
void PipelineOverPeer(benchmark::State& state)
{
    if (!PlugIn()) {
        state.SkipWithError("the image plug-in is not built");
        return;
    }
    const Area& area = ScanArea();
    const std::vector<uint8_t>& a4 = A4Pixels();
    J620_PARA_FROM_EEPROM eeprom{};
    eeprom.s8XOffset[0] = 3;
    eeprom.s8XMagnification[0] = 4;
    eeprom.s8YMagnification[0] = 6;
    const J620_CONTROL_PARA control{false, 0x81, 5};
    _larch_image_info src;
    src.byImageComposition = 5;
    src.wXResolution = src.wYResolution = 300;
    src.dwWidth = area.width;
    src.dwBytePerLine = area.width * 3;
    src.dwPaperWidth = 9920; // A4 across the feed
    qv::QVDevCtlJ620_LoopBuffer ring;
    qv::QVDevCtlJ620_AutoBuffer page;
    constexpr uint16_t kDma = 40;
    Clock::duration pipeline{}, peer{};
    for (auto _ : state) {
        // The reading thread's part, outside the measurement: the ring holds the whole area.
        ring.ResetBuffer(src.dwBytePerLine, kDma, uint16_t(area.height / kDma + 2));
        page.ResetBuffer();
        for (uint32_t y = 0; y < area.height; y += kDma) {
            uint8_t* block = nullptr;
            ring.GetBlockPtrToWrite(&block, 1);
            const uint32_t n = std::min<uint32_t>(kDma, area.height - y);
            std::memcpy(block, area.rgb.data() + size_t(y) * src.dwBytePerLine, size_t(n) * src.dwBytePerLine);
            ring.EndWriteBlock(n * src.dwBytePerLine, y + n >= area.height);
        }
        qv::FirmImage fi;
        _larch_image_info pageInfo = src;
        pageInfo.dwWidth = kA4Width;
        pageInfo.dwBytePerLine = kA4Width * 3;
        pageInfo.dwLength = kA4Height;
        _larch_image_info band = pageInfo;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(PeerEncode(a4, kA4Width, kA4Height));
        const auto t1 = Clock::now();
        uint32_t lines = 0, h = 80;
        int rc = 0;
        while (rc == 0) {
            bool last = false;
            if (lines + h >= kA4Height) {
                h = kA4Height - lines;
                last = true;
            }
            band.dwULY = lines;
            band.dwLength = h;
            rc = fi.ExecImageProc(0, &ring, &src, &eeprom, &page, 0, &band, &control, 0, &pageInfo, nullptr, last);
            lines += std::min(h, band.dwLength);
        }
        pipeline += Clock::now() - t1;
        peer += t1 - t0;
        if (rc != 3) {
            state.SkipWithError("a band failed");
            break;
        }
    }
    if (peer.count() > 0)
        state.counters["pipeline_over_peer"] = double(pipeline.count()) / double(peer.count());
}
BENCHMARK(PipelineOverPeer)->Unit(benchmark::kMillisecond);

} // namespace
