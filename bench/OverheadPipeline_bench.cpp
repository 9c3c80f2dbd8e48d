// The overhead scanner's middle stages on one rendered book page (5832 pixels wide), each
// beside OpenCV doing the same work in the same run: shading against subtract and multiply,
// distortion against remap, noise against a 5 x 5 bilateral filter per plane, sharpening
// against filter2D and a blend, colour shift against the YUV conversion and a 7 x 7 median
// of U and V, flicker against 1 x 9 and 1 x 11 erosion and dilation of the luminance; the
// whole band pipeline against the sum of those. Counters: MP/s of the page. OpenCV runs on
// one thread, as each stage of ours does (one per page side and middle thread); the shading
// cache pair the set-up writes goes into a private folder, removed at the end.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/apps/BundlePaths.h"
#include "core/services/ShellGlobals.h"
#include "drivers/overhead/FirmImageW730.h"
#include "sim/render/PageRenderer.h"

namespace {

using namespace qv;
using namespace qv::overhead;

constexpr int kWidth = 5832;
constexpr int kLines = 1200; // a band of the page, a quarter of its height

// The white map a calibrated device holds: a lamp that falls off towards the edges.
class BenchShadingSource : public W730ShadingSource {
public:
    // Answers by kind: the header kind fills only w, the white kind only dest. Other kinds also
    // return 0 but leave the buffers untouched.
    uint32_t GetShadingDataW730(int kind, CLBMAP_W730SHD* w, CLBMAP_W730SHD*, CLBMAP_W730SHD*, uint8_t* dest,
                                size_t) override
    {
        if (kind == kShadingKindHeader) {
            *w = {};
            w->wYear = 2026;
            w->byMonth = 1;
            // The first two numbers are the map's width and height and must match the loops below,
            // which write 366 x 279 x 3 = 306,342 bytes.
            w->stInfo = {366, 279, 16, 16};
        } else if (kind == kShadingKindWhiteData) {
            // A horizontal tent, the same on every line. In the first channel the middle column, x
            // = 183, gets 200 + 40 = 240 and x = 0 gets 200; each further channel is 4 lower, so
            // the third runs from 192 to 232.
            for (int y = 0; y < 279; ++y)
                for (int x = 0; x < 366; ++x)
                    for (int c = 0; c < 3; ++c)
                        dest[(size_t(y) * 366 + size_t(x)) * 3 + size_t(c)] =
                            uint8_t(200 + 40 * (1 - std::abs(x - 183) / 183.0) - c * 4);
        }
        return 0;
    }
    // 612,684 bytes, twice what the white map above fills.
    uint32_t GetShadingLenW730(uint32_t* length) override
    {
        *length = 366 * 279 * 6;
        return 0;
    }
    uint32_t SetClbKavikCameraAGCInfo(const CAMERA_AGC_INFO*) override { return 0; }
    void SetCameraAGCRequest(uint16_t) override {}
};

// Rendered on the first call and then shared by all benchmarks, which must not write to it; a
// stage that changes its input works on a Band's copy.
const cv::Mat& BookPage()
{
    static const cv::Mat page = [] {
        sim::PageLayout layout;
        layout.dpi = 300;
        layout.areaWidthMm = kWidth * 25.4 / 300;
        // 1200 lines are 101.6 mm at 300 dpi. The extra millimetre, about 12 lines, keeps rounding
        // in the renderer from leaving fewer lines than the crop below asks for.
        layout.areaHeightMm = kLines * 25.4 / 300 + 1;
        layout.documents = {{210, 95, 20, 2, 0.4, 18, 1, 0}, {210, 95, 262, 2, -0.3, 18, 1, 0}};
        const cv::Mat rendered = sim::PageRenderer::Render(layout).pixels;
        // A crop is only a view with its parent's line stride. The clone packs the lines without
        // gaps, which Band and the whole-pipeline run rely on when they copy the page as one block
        // of bytes.
        return rendered(cv::Rect(0, 0, kWidth, kLines)).clone();
    }();
    return page;
}

// The cache pair of the shading load goes into a folder of the run's own.
void PrivateDataFolder()
{
    // Static, so the captureless exit handler can reach it, and never deleted, so the path is
    // still valid when that handler runs.
    static const std::filesystem::path* folder = [] {
        char tmpl[] = "/tmp/qv-overhead-bench-XXXXXX";
        if (!::mkdtemp(tmpl))
            std::abort();
        auto* p = new std::filesystem::path(tmpl);
        ::setenv("XDG_DATA_HOME", (*p / "data").c_str(), 1);
        ::setenv("QV_LOCAL_APP_SUPPORT", (*p / "local").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
        return p;
    }();
    (void)folder;
}

// Built once, on the first call, and never destroyed, so the shading and distortion tables are
// made only once and every benchmark works with the same parameters. A change one benchmark makes
// to this object is seen by those after it.
FirmImageW730& Pipeline()
{
    static FirmImageW730* img = [] {
        // Has to come before LoadW730Shading, because the environment must already name the
        // private folder when the cache pair is written.
        PrivateDataFolder();
        // This setting holds for the whole process. The OpenCV benchmarks get it through Ready, so
        // one that skipped Ready and ran first would use several threads.
        cv::setNumThreads(1);
        if (!gIPPDylib_MiniDriver)
            gIPPDylib_MiniDriver = ::dlopen(BundleFile("Contents/PlugIns/libIPP_dlib_ext_v7_0.so").c_str(), RTLD_NOW);
        // Static because the pipeline is handed its address and lives until the process ends.
        static BenchShadingSource source;
        auto* p = new FirmImageW730();
        p->SetShadingSource(&source);
        const uint8_t id[4] = {1, 2, 3, 4};
        // Tested from left to right, so the shading load is not tried without the library. Any
        // failure ends the run, as figures from a half-built pipeline would mean nothing.
        if (!gIPPDylib_MiniDriver || !p->LoadW730Shading(id) || !p->AllocateDistortionArrays())
            std::abort();
        p->MakeHorizonDistortionValue(0, 0);
        p->m_stDeos = {2, 0, 2, 45, 2, 45, 2, 45, 3};
        p->m_stDeosNr = {2, 0, 2, 1, 2, 1, 2, 1, 1};
        p->DeosSharpnessInit();
        p->SetFuncDeosSub();
        p->m_stFlicker = {5, 20, 0, {210, 1, 25, 30, 35, 20, 23}, 3};
        p->m_nMidMaxImgPlus[0] = 30;
        p->m_nMidMaxImgPlus[1] = 8;
        p->m_nOtherImgCorrectLine[0] = 10;
        return p;
    }();
    return *img;
}

struct Band {
    std::vector<uint8_t> in, out;
    _R7QIMG im, om;
    Band() : in(BookPage().data, BookPage().data + BookPage().total() * 3), out(in.size())
    {
        for (_R7QIMG* r : {&im, &om}) {
            r->nWidth = kWidth;
            r->nHeight = kLines;
            r->nBytesPerLine = kWidth * 3;
            r->nImageSize = uint32_t(in.size());
            r->nXResolution = r->nYResolution = 300;
        }
        im.pbyImage = in.data();
        om.pbyImage = out.data();
    }
};

// Every benchmark sets up the page and the pipeline before it starts its clock.
void Ready()
{
    BookPage();
    Pipeline();
}

// Call it after the timing loop, when the iteration count is final. One iteration is 5832 x 1200 =
// 6.9984 MP; ten of them in half a second of measured time give about 140 MP/s.
void Rate(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kLines * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// --- ours ---

void BM_Shading(benchmark::State& state)
{
    Ready();
    Band b;
    for (auto _ : state) {
        // Shading works in place, so the page is put back before each round; otherwise the second
        // round would shade pixels already shaded. The copy stays outside the clock.
        state.PauseTiming();
        std::memcpy(b.in.data(), BookPage().data, b.in.size());
        state.ResumeTiming();
        Pipeline().W730Shading(0, &b.im, 1, 1000, 0, true, true, nullptr);
        benchmark::DoNotOptimize(b.in.data());
    }
    Rate(state);
}

void BM_Distortion(benchmark::State& state)
{
    Ready();
    Band b;
    for (auto _ : state) {
        Pipeline().ImageCorrection6(&b.im, &b.om, 1, 1000, 0, 0, true, true, 0, nullptr);
        benchmark::DoNotOptimize(b.out.data());
    }
    Rate(state);
}

void BM_Noise(benchmark::State& state)
{
    Ready();
    Band b;
    for (auto _ : state)
        benchmark::DoNotOptimize(Pipeline().DeosNrRGBCustum(&b.im, &b.om, &Pipeline().m_stDeosNr, nullptr));
    Rate(state);
}

void BM_Sharpening(benchmark::State& state)
{
    Ready();
    Band b;
    for (auto _ : state) {
        // Both calls together make up the stage, as filter2D and addWeighted do in the OpenCV
        // benchmark.
        Pipeline().DeosConv(&b.im, &b.om, &Pipeline().m_stDeos, nullptr, true, true, 0, Pipeline().m_fDeosPara, 0);
        Pipeline().DeosSharpness(&b.im, &b.om, 1000, true, true, 0);
        benchmark::DoNotOptimize(b.out.data());
    }
    Rate(state);
}

void BM_ColourShift(benchmark::State& state)
{
    Ready();
    Band b;
    for (auto _ : state)
        benchmark::DoNotOptimize(Pipeline().KavikIrozureHosei(&b.im, &b.om, 3, 3, false, true, true, 0, 0));
    Rate(state);
}

void BM_Flicker(benchmark::State& state)
{
    Ready();
    Band b;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Pipeline().FlickerFilter7(&b.im, &Pipeline().m_stFlicker, &b.om, false, nullptr, true, true, 0));
    Rate(state);
}

// The page through both middle threads in bands of 200 lines between rings.
void BM_WholePipeline(benchmark::State& state)
{
    Ready();
    const uint32_t B = kWidth * 3;
    const uint8_t* page = BookPage().data;
    _larch_image_info info;
    info.dwWidth = kWidth;
    info.dwBytePerLine = B;
    info.wXResolution = info.wYResolution = 300;
    _larch_image_info band = info;
    band.dwLength = 200;
    const J620_PARA_FROM_EEPROM eeprom{};
    for (auto _ : state) {
        // Each ring gets 1200 / 29 + 3 = 44 blocks of 29 lines, room for 1276 lines. The whole
        // page has to fit, because every ring is filled completely before anything reads it, and
        // nothing here reads out.
        QVDevCtlJ620_LoopBuffer in, middle, out;
        in.ResetBuffer(B, 29, kLines / 29 + 3);
        middle.ResetBuffer(B, 29, kLines / 29 + 3);
        out.ResetBuffer(B, 29, kLines / 29 + 3);
        for (size_t at = 0, total = size_t(B) * kLines; at < total;) {
            uint8_t* block = nullptr;
            in.GetBlockPtrToWrite(&block, 1);
            // 1200 lines are 41 full blocks and a last one of 11 lines. Only that short block is
            // written with the end flag, since at reaches total there.
            const size_t n = std::min<size_t>(in.m_ulBlockSize, total - at);
            std::memcpy(block, page + at, n);
            at += n;
            in.EndWriteBlock(uint32_t(n), at == total);
        }
        // The two middle threads' work runs here one after the other on the benchmark's own
        // thread, so the time is the sum of both and can be set beside the summed single stages.
        for (int thread = 0; thread < 2; ++thread) {
            QVDevCtlJ620_LoopBuffer& from = thread ? middle : in;
            QVDevCtlJ620_LoopBuffer& to = thread ? out : middle;
            // The carry buffer, held and counter pass state from one call to the next within a
            // pass, so they are made anew for each pass but not for each band.
            std::vector<char> carry(to.m_ulBlockSize);
            int32_t held = 0, counter = 0;
            // Only the first call of a pass is told that it is the first; the pass goes on until a
            // call answers non-zero.
            for (bool first = true;; first = false)
                if (Pipeline().ExecMiddleImageProc(0, &from, &info, &eeprom, &to, &band, nullptr, nullptr, false,
                                                   first, &counter, thread, nullptr, carry.data(), &held) != 0)
                    break;
        }
    }
    Rate(state);
}

// --- OpenCV doing the same ---

void BM_Shading_OpenCV(benchmark::State& state)
{
    Ready();
    // Gains are in 1/256, so 320 means 1.25. The product is kept in 16 bits because 255 x 1.25 is
    // about 319; the last conversion clips that to 255. A black level of 0 changes no pixel, but
    // the subtraction still costs its time.
    cv::Mat gain(kLines, kWidth, CV_16UC3, cv::Scalar(300, 310, 320)), black(kLines, kWidth, CV_8UC3, cv::Scalar(0));
    cv::Mat img, wide;
    for (auto _ : state) {
        cv::subtract(BookPage(), black, img);
        img.convertTo(wide, CV_16UC3);
        cv::multiply(wide, gain, wide, 1.0 / 256);
        wide.convertTo(img, CV_8UC3);
        benchmark::DoNotOptimize(img.data);
    }
    Rate(state);
}

void BM_Distortion_OpenCV(benchmark::State& state)
{
    Ready();
    cv::Mat mapX(kLines, kWidth, CV_32FC1), mapY(kLines, kWidth, CV_32FC1), out;
    for (int y = 0; y < kLines; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Shrinks the source step to 0.94 around the middle: column 0 reads from 174.93. The
            // 0.7 line offset makes every pixel a true blend of two lines. The maps are filled
            // before the clock starts, so only the remapping is timed.
            mapX.at<float>(y, x) = float((x + 0.5 - kWidth / 2) * 0.94 + kWidth / 2 - 0.5);
            mapY.at<float>(y, x) = float(y + 0.7);
        }
    for (auto _ : state) {
        cv::remap(BookPage(), out, mapX, mapY, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
    Rate(state);
}

void BM_Noise_OpenCV(benchmark::State& state)
{
    Ready();
    std::vector<cv::Mat> planes, filtered(3);
    cv::Mat out;
    for (auto _ : state) {
        // Each plane is filtered by itself, so a pixel's weights depend on its own channel only; a
        // three-channel call would weigh the colours together.
        cv::split(BookPage(), planes);
        for (int c = 0; c < 3; ++c)
            cv::bilateralFilter(planes[size_t(c)], filtered[size_t(c)], 5, std::sqrt(96.0), std::sqrt(96.0));
        cv::merge(filtered, out);
        benchmark::DoNotOptimize(out.data);
    }
    Rate(state);
}

void BM_Sharpening_OpenCV(benchmark::State& state)
{
    Ready();
    // Wraps the pipeline's own coefficients without copying them, so Ready has to run first and
    // the kernel is the one BM_Sharpening uses.
    const cv::Mat kernel(5, 5, CV_32F, Pipeline().m_fDeosPara);
    cv::Mat conv, out;
    for (auto _ : state) {
        cv::filter2D(BookPage(), conv, -1, kernel);
        // The weights add up to 1, so flat areas keep their value while differences grow: a pixel
        // of 100 filtered to 110 becomes -80 + 198 = 118.
        cv::addWeighted(BookPage(), -0.8, conv, 1.8, 0, out);
        benchmark::DoNotOptimize(out.data);
    }
    Rate(state);
}

void BM_ColourShift_OpenCV(benchmark::State& state)
{
    Ready();
    cv::Mat yuv, out;
    std::vector<cv::Mat> planes;
    for (auto _ : state) {
        cv::cvtColor(BookPage(), yuv, cv::COLOR_RGB2YUV);
        cv::split(yuv, planes);
        // Only the two colour planes are smoothed; plane 0, the luminance, goes back unchanged, so
        // edges in brightness stay sharp.
        cv::medianBlur(planes[1], planes[1], 7);
        cv::medianBlur(planes[2], planes[2], 7);
        cv::merge(planes, yuv);
        cv::cvtColor(yuv, out, cv::COLOR_YUV2RGB);
        benchmark::DoNotOptimize(out.data);
    }
    Rate(state);
}

void BM_Flicker_OpenCV(benchmark::State& state)
{
    Ready();
    // Sizes are width by height, so both elements are one pixel wide and reach over 9 or 11 lines:
    // erosion gives the minimum and dilation the maximum along a column.
    const cv::Mat k9 = cv::getStructuringElement(cv::MORPH_RECT, {1, 9});
    const cv::Mat k11 = cv::getStructuringElement(cv::MORPH_RECT, {1, 11});
    cv::Mat lum, mn9, mx9, mn11, mx11;
    for (auto _ : state) {
        cv::cvtColor(BookPage(), lum, cv::COLOR_RGB2GRAY);
        cv::erode(lum, mn9, k9);
        cv::dilate(lum, mx9, k9);
        cv::erode(lum, mn11, k11);
        cv::dilate(lum, mx11, k11);
        benchmark::DoNotOptimize(mx11.data);
    }
    Rate(state);
}

// Benchmarks run in the order they are registered, so each stage's figure stands right above its
// OpenCV counterpart.
BENCHMARK(BM_Shading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shading_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distortion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distortion_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Noise_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpening)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpening_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourShift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourShift_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flicker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flicker_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholePipeline)->Unit(benchmark::kMillisecond);

} // namespace
