// One book page of the HW400 (raw window 5832 x 4429) through the device class's page
// threads, from the page's first transfer to its JPEG stream, on the simulated scanner of
// the virtual bus (the scanner sends a page rendered once, so its own cost is a copy);
// beside it the peer of the band pipeline's benchmark on the same page: OpenCV doing the
// stages' work (shading as multiply, remap, bilateral noise reduction per plane, filter2D
// sharpening and a blend, YUV and a 7 x 7 median of U and V, erosion and dilation of the
// luminance) and libjpeg-turbo encoding the page, on two threads as the page uses two cores.
// Run it pinned to two cores (taskset -c 0,1). Counter: ms of each page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "EscapeBenchSupport.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/overhead/QVDevCtlW730.h"
#include "sim/cmdblock/SimCmdBlockScanner.h"
#include "sim/cmdblock/SimW730Model.h"

namespace {

constexpr uint32_t kRawWidth = 5832, kRawLines = 4429, kSensorLine = 5572;

void PrivateDataFolder()
{
    static const bool done = [] {
        char tmpl[] = "/tmp/qv-hw400-bench-XXXXXX";
        if (!::mkdtemp(tmpl))
            std::abort();
        static const std::filesystem::path folder = tmpl;
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("QV_LOCAL_APP_SUPPORT", (folder / "local").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return true;
    }();
    (void)done;
}

// A page of two text columns either side of a gutter.
uint8_t Book(uint32_t x, uint32_t y, int c)
{
    if (x > 2746 && x < 2826)
        return uint8_t(140 + c * 3);
    return ((y / 32) % 2 == 0 && (x / 40) % 6 != 5 && y > 200) ? uint8_t(35 + c * 4) : uint8_t(240 - c * 3);
}

struct Rig {
    qv::platform::usb::VirtualUsbBus bus;
    std::shared_ptr<qv::sim::SimCmdBlockScanner> scanner;
    std::unique_ptr<qv::QVUSBDriver> driver;
    std::unique_ptr<qv::QVDevCtlW730> dev;
    qv::sim::SimW730Model* model = nullptr;
    bool ok = false;

    Rig()
    {
        PrivateDataFolder();
        if (!qv::bench::PlugIn())
            return;
        auto m = std::make_unique<qv::sim::SimW730Model>();
        model = m.get();
        model->SetRawPage(qv::sim::SimW730Model::RenderRawPage(Book, kRawLines));
        scanner = std::make_shared<qv::sim::SimCmdBlockScanner>(qv::sim::SimW730Model::kProductId, std::move(m));
        const uint32_t location = scanner->PlugInto(bus, 1, {2});
        driver = std::make_unique<qv::QVUSBDriver>(0, &bus);
        driver->m_usProductID = qv::sim::SimW730Model::kProductId;
        driver->m_ulLocationID = location;
        dev = std::make_unique<qv::QVDevCtlW730>();
        dev->m_pobjQVUSBDriver = driver.get();
        dev->m_ucHardWareType = 40;
        auto& p = dev->m_stProp;
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 300;
        p.PAGES_SIZE_CODE = 6; // the long reading length
        p.COLOR_MODE = 1;
        ok = dev->CreateDevice() == 0 && dev->DoScanModeSetting() == 0 && dev->DoSetWindowInfo() == 0 &&
             dev->SetHighImageQualityAndOther() == 0;
    }
    ~Rig()
    {
        if (dev && dev->m_bDeviceCreated)
            dev->ReleaseDevice();
    }
    // One page; its JPEG bytes (0 on failure).
    uint32_t Page()
    {
        if (dev->DoStartScan() != 0)
            return 0;
        char* jpeg = nullptr;
        uint32_t size = 0;
        const QVResult r = dev->DoGetImageData(&jpeg, &size, nullptr, nullptr);
        std::free(jpeg);
        return r == 0 ? size : 0;
    }
};

Rig& TheRig()
{
    static Rig* rig = new Rig();
    return *rig;
}

void BM_HW400Page(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok) {
        state.SkipWithError("the simulated HW400 could not be created");
        return;
    }
    uint32_t bytes = 0;
    for (auto _ : state) {
        bytes = rig.Page();
        if (bytes == 0) {
            state.SkipWithError("the page failed");
            return;
        }
    }
    state.counters["raw_lines"] = double(rig.dev->m_stRawWindowInfo[0].ulLength);
    state.counters["jpeg_lines"] = double(rig.dev->m_ulImgLength[0]);
    state.counters["jpeg_KiB"] = bytes / 1024.0;
}

void BM_HW400Page_OpenCVPeer(benchmark::State& state)
{
    cv::setNumThreads(2);
    const std::vector<uint8_t> raw = qv::sim::SimW730Model::RenderRawPage(Book, kRawLines);
    const cv::Mat lines(int(kRawLines), int(kSensorLine), CV_8UC3, const_cast<uint8_t*>(raw.data()));
    cv::Mat page;
    cv::copyMakeBorder(lines, page, 0, 0, 130, 130, cv::BORDER_REPLICATE);
    cv::Mat gain(page.size(), CV_8UC3, cv::Scalar(200, 200, 200));
    cv::Mat xMap(page.size(), CV_32F), yMap(page.size(), CV_32F);
    for (int y = 0; y < page.rows; ++y)
        for (int x = 0; x < page.cols; ++x) {
            xMap.at<float>(y, x) = float(x) * 0.999f + 0.5f;
            yMap.at<float>(y, x) = float(y) + 0.25f;
        }
    const cv::Mat kernel = (cv::Mat_<float>(5, 5) << 0, 0, -1, 0, 0, 0, -1, -2, -1, 0, -1, -2, 17, -2, -1, 0, -1, -2,
                            -1, 0, 0, 0, -1, 0, 0) / 1.0f;
    for (auto _ : state) {
        cv::Mat shaded, corrected, sharp, yuv, out;
        cv::multiply(page, gain, shaded, 1.0 / 200);
        cv::remap(shaded, corrected, xMap, yMap, cv::INTER_LINEAR);
        std::vector<cv::Mat> planes;
        cv::split(corrected, planes);
        for (cv::Mat& plane : planes) {
            cv::Mat filtered;
            cv::bilateralFilter(plane, filtered, 5, 20, 5);
            plane = filtered;
        }
        cv::merge(planes, corrected);
        cv::filter2D(corrected, sharp, -1, kernel);
        cv::addWeighted(corrected, 0.5, sharp, 0.5, 0, sharp);
        cv::cvtColor(sharp, yuv, cv::COLOR_RGB2YUV);
        cv::split(yuv, planes);
        cv::medianBlur(planes[1], planes[1], 7);
        cv::medianBlur(planes[2], planes[2], 7);
        cv::erode(planes[0], planes[0], cv::getStructuringElement(cv::MORPH_RECT, {1, 9}));
        cv::dilate(planes[0], planes[0], cv::getStructuringElement(cv::MORPH_RECT, {1, 11}));
        cv::merge(planes, yuv);
        cv::cvtColor(yuv, out, cv::COLOR_YUV2RGB);
        benchmark::DoNotOptimize(qv::bench::PeerEncode(out.data, uint32_t(out.cols), uint32_t(out.rows),
                                                       uint32_t(out.step)));
    }
}

} // namespace

BENCHMARK(BM_HW400Page)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_HW400Page_OpenCVPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
