// A4 300 dpi colour JPEG pages into one result PDF: our PDF layer, which copies each
// page's stream from its file while it writes, beside img2pdf on the same page files in
// the same run, for 100, 500 and 1000 pages: wall time and peak resident memory, each side
// measured in a process of its own (the counters "peak_MB"). Then page intake's
// throughput: raw A4 300 dpi colour pages through the scan job controller's normal save
// (compression, one-page file, result PDF) in pages per second, beside the fastest
// scanner's rate of 90 sides a minute.
#include <benchmark/benchmark.h>

#include "ChildRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log/TraceRing.h"
#include "platform/imaging/QvJpeg.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/controller/QVScanController.h"
#include "settings/NConfigMethods.h"
#include "sim/render/PageRenderer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kDistinctPages = 10;
constexpr double kA4WidthPt = 595, kA4HeightPt = 842;

fs::path WorkFolder() { return qv::bench::WorkFolder("qvpdfbench"); }

// Ten distinct rendered A4 pages; page i of a run is a link to page i mod 10, so every
// run reads the same bytes and the disk holds ten pages.
std::vector<fs::path> PageFiles(int count)
{
    const fs::path pages = WorkFolder() / "pages";
    if (!fs::exists(pages)) {
        fs::create_directories(pages);
        for (int i = 0; i < kDistinctPages; ++i) {
            qv::sim::PageLayout layout;
            layout.areaWidthMm = 210;
            layout.areaHeightMm = 297;
            layout.documents[0] = {210, 297, 0, 0, 0, 40, 2, 0, 0, 0};
            layout.seed = uint32_t(i + 1);
            std::vector<uint8_t> jpeg = qv::sim::PageRenderer::RenderJpeg(layout, 80);
            std::ofstream(pages / ("distinct" + std::to_string(i) + ".jpg"), std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        }
    }
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "page%04d.jpg", i);
        fs::path f = pages / name;
        if (!fs::exists(f))
            fs::create_hard_link(pages / ("distinct" + std::to_string(i % kDistinctPages) + ".jpg"), f);
        files.push_back(f);
    }
    return files;
}

using RunResult = qv::bench::ChildRun;

// Our side, in this binary run again as a small child ("--pdf-child out pages..."), so
// its peak memory is its own and not the benchmark's.
int PdfChild(int argc, char** argv)
{
    std::unique_ptr<qv::platform::PdfDocument> doc;
    if (qv::platform::PdfDocument::CreateEmptyFile(argv[2], &doc) != 0)
        return 1;
    doc->SetInfo("Creator", "Quorvane Manager");
    for (int i = 3; i < argc; ++i)
        if (doc->AddJpegPageFromFile(argv[i], 0, 0, kA4WidthPt, kA4HeightPt) != 0)
            return 2;
    return doc->Save() == 0 ? 0 : 3;
}

RunResult Spawn(std::vector<std::string> args) { return qv::bench::SpawnMeasured(std::move(args), WorkFolder() / "peak.txt"); }

void Report(benchmark::State& state, const RunResult& r, const fs::path& out)
{
    if (!r.ok) {
        state.SkipWithError("the run failed");
        return;
    }
    state.SetIterationTime(r.seconds);
    state.counters["peak_MB"] = r.peakMB;
    state.counters["pages_per_s"] = double(state.range(0)) / r.seconds;
    state.counters["file_MB"] = double(fs::file_size(out)) / (1024.0 * 1024.0);
    fs::remove(out);
}

void BM_PdfLayer(benchmark::State& state)
{
    const auto pages = PageFiles(int(state.range(0)));
    const fs::path out = WorkFolder() / "ours.pdf";
    for (auto _ : state) {
        std::vector<std::string> args{fs::read_symlink("/proc/self/exe").string(), "--pdf-child", out.string()};
        for (const auto& p : pages)
            args.push_back(p.string());
        Report(state, Spawn(args), out);
    }
}

void BM_Img2pdf(benchmark::State& state)
{
    const auto pages = PageFiles(int(state.range(0)));
    const fs::path out = WorkFolder() / "img2pdf.pdf";
    for (auto _ : state) {
        std::vector<std::string> args{"img2pdf", "-o", out.string()};
        for (const auto& p : pages)
            args.push_back(p.string());
        Report(state, Spawn(args), out);
    }
}

BENCHMARK(BM_PdfLayer)->Arg(100)->Arg(500)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Img2pdf)->Arg(100)->Arg(500)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A raw A4 300 dpi colour page as the image thread hands it over.
struct RawPage {
    QvImgPtr image;
    QvDescPtr desc;
};

RawPage DecodedA4()
{
    static const std::vector<uint8_t> jpeg = [] {
        qv::sim::PageLayout layout;
        layout.areaWidthMm = 210;
        layout.areaHeightMm = 297;
        layout.documents[0] = {210, 297, 0, 0, 0, 40, 2, 0, 0, 0};
        return qv::sim::PageRenderer::RenderJpeg(layout, 90);
    }();
    ImageDescriptionHandle desc = nullptr;
    QVIMG* image = nullptr;
    QvSvcReadJPEG(jpeg.data(), uint32_t(jpeg.size()), &desc, &image, 0);
    return {QvImgPtr(image), QvDescPtr(desc)};
}

// Page intake: the controller's normal save into one result PDF, default quality.
void BM_PageIntake(benchmark::State& state)
{
    const fs::path home = WorkFolder() / "home";
    fs::create_directories(home / "Scans");
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        setenv(v, (home / v).c_str(), 1);
    setenv("HOME", home.c_str(), 1);

    qv::QVScanControllerEnvironment env;
    env.watchSessionAndNetwork = false;
    env.startButtonDetector = false;
    env.postToMain = [](std::function<void()>) {};
    qv::QVScanController controller(env);
    if (controller.construct() != 0 || qv::settings::NConfigMethods::OpenConfig(14, false) != 0) {
        state.SkipWithError("no controller");
        return;
    }
    qv::settings::NConfigMethods::SetConfig(2, (home / "Scans").string());
    qv::settings::NConfigMethods::SetConfig(3, 0L);
    qv::settings::NConfigMethods::SetConfig(4, "Bench");
    qv::settings::NConfigMethods::SetConfig(5, 3L);
    controller.monitorStatusChanged(6, 17);
    controller.m_ScanningSettingForQVCrop.iFileFormat = 1;
    controller.m_ScanningSettingForQVCrop.iCompressQTbl = 389;

    const RawPage source = DecodedA4();
    const int pages = int(state.range(0));
    for (auto _ : state) {
        double seconds = 0;
        for (int i = 0; i < pages; ++i) {
            // A fresh copy of the page each time: the save disposes of the image it gets.
            QvImgPtr image(QvImgCreateUncleared(source.image->uiWidth, source.image->uiHeight, source.image->uiBitsPerPixel));
            std::memcpy(image->pPixels, source.image->pPixels, source.image->uiSize);
            QvDescPtr desc(CopyImageDescriptionHandle(source.desc.get()));
            qv::QV_PAGE_IMG page;
            page.theQVIMG = &image;
            page.hDesc = &desc;
            page.bFront = true;
            controller.m_arrSheetImage.SetLatestScanCount(
                int32_t(controller.m_arrSheetImage.Append(std::make_shared<qv::QV_SHEET_IMG>())));
            auto start = std::chrono::steady_clock::now();
            if (controller.scanComplete(&page, false) != 0) {
                state.SkipWithError("a page was refused");
                break;
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        auto start = std::chrono::steady_clock::now();
        qv::PDF_End(&controller.m_pdfContext);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["pages_per_s"] = double(pages) / seconds;
        state.counters["scanner_pages_per_s"] = 90.0 / 60.0;
    }
    qv::settings::NConfigMethods::CloseConfig();
}

BENCHMARK(BM_PageIntake)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--pdf-child") == 0)
        return PdfChild(argc, argv);
    dwTrcOnOffFlg = 0; // no trace ring in a benchmark
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(WorkFolder(), ec);
    return 0;
}
