// One A4 300 dpi page side through the J2180's image correction as its imaging thread runs
// it: a feeder thread fills the line ring with the sensor's lines in transfer blocks while
// the side is corrected band by band (valid area, fringe limit, bilinear resample with the
// EEPROM magnifications, the window) and written as JPEG strips. The peer, in the same
// iteration: OpenCV's bilinear cv::remap of the same page by the same positions (maps made
// once, outside the timing, on one thread as an imaging thread runs) and libjpeg-turbo
// encoding the result in one call. Arg 0
// compares the correction with raw output against cv::remap alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "EscapeBenchSupport.h"
#include "drivers/escape/FirmImageJ2180.h"
#include "sim/render/PageRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kSensorWidth = 2592, kA4Width = 2480, kA4Height = 3508;
constexpr uint16_t kDpi = 300, kDma = 64, kRingBlocks = 16;
constexpr int8_t kXOffset = 4, kXMag = 2, kYMag = 4;

struct Page {
    cv::Mat sensor; // the side as the sensor sees it, RGB
    cv::Mat xMap, yMap;
};

// The page, and the positions the correction samples for each output pixel.
const Page& TheSide()
{
    static const Page page = [] {
        Page p;
        qv::sim::PageLayout layout;
        layout.dpi = kDpi;
        layout.areaWidthMm = kSensorWidth * 25.4 / kDpi - 0.5;
        layout.areaHeightMm = 302;
        layout.documents[0] = {210, 297, 4.5, 1, 0.0, 40, 2, 0};
        cv::Mat rendered = qv::sim::PageRenderer::Render(layout).pixels;
        p.sensor = cv::Mat::zeros(rendered.rows, int(kSensorWidth), CV_8UC3);
        rendered(cv::Rect(0, 0, std::min(rendered.cols, int(kSensorWidth)), rendered.rows))
            .copyTo(p.sensor(cv::Rect(0, 0, std::min(rendered.cols, int(kSensorWidth)), rendered.rows)));
        // The valid area starts at the offset less half the widening; a whole source line
        // (the extraction's edge repeat aside) maps as the correction maps it.
        const double rx = 1.0 + kXMag / 1000.0, ry = 1.0 + kYMag / 2000.0;
        const int start = (kXOffset >> 1) - kXMag * int(kSensorWidth) / 2000;
        const int margin = int(kDpi * qv::FirmImage::kFixedMarginMm / 25.4);
        p.xMap.create(int(kA4Height), int(kA4Width), CV_32F);
        p.yMap.create(int(kA4Height), int(kA4Width), CV_32F);
        for (int y = 0; y < int(kA4Height); ++y)
            for (int x = 0; x < int(kA4Width); ++x) {
                p.xMap.at<float>(y, x) = float((x + margin) * rx + start);
                p.yMap.at<float>(y, x) = float(y * ry);
            }
        return p;
    }();
    return page;
}

// The side through the correction: true when the page came out whole.
bool CorrectSide(qv::FirmImageJ2180& fi, const cv::Mat& sensor, bool jpeg)
{
    const uint32_t bpl = kSensorWidth * 3;
    J620_PARA_FROM_EEPROM e{};
    e.s8XOffset[0] = kXOffset;
    e.s8XMagnification[0] = kXMag;
    e.s8YMagnification[0] = kYMag;
    const J620_CONTROL_PARA control{false, uint8_t(jpeg ? 0x81 : 0x01), 5};
    _larch_image_info src;
    src.byImageComposition = 5;
    src.wXResolution = src.wYResolution = kDpi;
    src.dwWidth = kSensorWidth;
    src.dwBytePerLine = bpl;
    _larch_image_info page = src;
    page.dwWidth = kA4Width;
    page.dwBytePerLine = kA4Width * 3;
    page.dwLength = kA4Height;
    _larch_image_info band = page;
    band.dwULY = 0;

    qv::QVDevCtlJ620_LoopBuffer ring;
    if (ring.ResetBuffer(bpl, kDma, kRingBlocks) != 0)
        return false;
    // The reading thread's part: the sensor's lines in transfer blocks, as fast as they are taken.
    std::thread feeder([&] {
        const uint32_t lines = uint32_t(sensor.rows);
        for (uint32_t y = 0; y < lines; y += kDma) {
            uint8_t* block = nullptr;
            if (ring.GetBlockPtrToWrite(&block, qv::QVDevCtlJ620_LoopBuffer::kNoTimeout) != 0)
                return;
            const uint32_t n = std::min<uint32_t>(kDma, lines - y);
            std::memcpy(block, sensor.ptr<uint8_t>(int(y)), size_t(n) * bpl);
            ring.EndWriteBlock(n * bpl, y + n >= lines);
        }
    });
    qv::QVDevCtlJ620_AutoBuffer out;
    uint32_t done = 0;
    int rc = 0;
    while (rc == 0) {
        uint32_t h = 2 * kDma;
        const bool last = done + h >= kA4Height;
        if (last)
            h = kA4Height - done;
        band.dwLength = h;
        rc = fi.ExecImageProc(0, &ring, &src, &e, &out, h * bpl, &band, &control, 0, &page, nullptr, last);
        if (rc == 0 || rc == 3) {
            done += std::min(h, band.dwLength);
            band.dwULY = done;
        }
    }
    ring.Cancel();
    feeder.join();
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    const bool ok = rc == 3 && out.OutputPtr(&bytes, &size) == 0 && done == kA4Height;
    std::free(bytes);
    return ok;
}

void SideOverPeer(benchmark::State& state)
{
    if (!qv::bench::PlugIn()) {
        state.SkipWithError("the image plug-in is not built");
        return;
    }
    const bool jpeg = state.range(0) != 0;
    const Page& p = TheSide();
    // One thread each: a side's imaging thread works alone (the other side has its own).
    cv::setNumThreads(1);
    cv::Mat remapped;
    Clock::duration ours{}, peer{};
    // The device class keeps its correction (and the side's work rows) from page to page.
    qv::FirmImageJ2180 fi;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        cv::remap(p.sensor, remapped, p.xMap, p.yMap, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        if (jpeg)
            benchmark::DoNotOptimize(
                qv::bench::PeerEncode(remapped.ptr<uint8_t>(0), kA4Width, kA4Height, uint32_t(remapped.step[0])));
        const auto t1 = Clock::now();
        if (!CorrectSide(fi, p.sensor, jpeg)) {
            state.SkipWithError("the side failed");
            break;
        }
        ours += Clock::now() - t1;
        peer += t1 - t0;
    }
    const double mp = double(kA4Width) * kA4Height * 1e-6 * double(state.iterations());
    if (ours.count() > 0 && peer.count() > 0) {
        state.counters["ours_MPps"] = mp / std::chrono::duration<double>(ours).count();
        state.counters["peer_MPps"] = mp / std::chrono::duration<double>(peer).count();
        state.counters["ours_over_peer"] = double(ours.count()) / double(peer.count());
    }
}
BENCHMARK(SideOverPeer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
