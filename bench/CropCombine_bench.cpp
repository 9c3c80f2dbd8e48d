// Combining 1000 cropped one-page PDFs (A4 colour JPEG pages at 150 dpi) into one result PDF: the crop
// process's combine on a scan job controller, beside `qpdf --empty --pages` on the same
// files in the same run: wall time and peak resident memory ("peak_MB"), each side in a
// process of its own measured by GNU time.
#include <benchmark/benchmark.h>

#include "ChildRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log/TraceRing.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/controller/QVScanController.h"
#include "scan/crop/QVCropProcess.h"
#include "settings/NConfigMethods.h"
#include "sim/render/PageRenderer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDistinct = 10;

fs::path WorkFolder() { return qv::bench::WorkFolder("qvcropbench"); }

// count cropped one-page PDFs; file i is a link to one of ten distinct pages.
std::vector<fs::path> CroppedFiles(int count)
{
    const fs::path dir = WorkFolder() / "cropped";
    if (!fs::exists(dir)) {
        fs::create_directories(dir);
        for (int i = 0; i < kDistinct; ++i) {
            qv::sim::PageLayout layout;
            layout.dpi = 150; // a cropped page of the overhead scanner's size; 1000 stay under 1 GiB
            layout.areaWidthMm = 210;
            layout.areaHeightMm = 297;
            layout.documents[0] = {210, 297, 0, 0, 0, 40, 2, 0, 0, 0};
            layout.seed = uint32_t(i + 1);
            const std::vector<uint8_t> jpeg = qv::sim::PageRenderer::RenderJpeg(layout, 80);
            std::unique_ptr<qv::platform::PdfDocument> doc;
            if (qv::platform::PdfDocument::CreateEmptyFile(dir / ("distinct" + std::to_string(i) + ".pdf"), &doc) != 0 ||
                doc->AddJpegPage(jpeg, 595, 842) != 0 || doc->Save() != 0)
                std::abort();
        }
    }
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "crop%04d.pdf", i);
        const fs::path f = dir / name;
        if (!fs::exists(f))
            fs::create_hard_link(dir / ("distinct" + std::to_string(i % kDistinct) + ".pdf"), f);
        files.push_back(f);
    }
    return files;
}

// Our side, this binary run again ("--combine-child home count"): a scan job controller
// whose crop process combines the files into one PDF in home/Scans.
int CombineChild(const fs::path& home, int count)
{
    fs::create_directories(home / "Scans");
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        setenv(v, (home / v).c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    qv::QVScanControllerEnvironment env;
    env.watchSessionAndNetwork = false;
    env.startButtonDetector = false;
    env.postToMain = [](std::function<void()>) {};
    qv::QVScanController controller(env);
    if (controller.construct() != 0 || qv::settings::NConfigMethods::OpenConfig(40, false) != 0)
        return 1;
    qv::settings::NConfigMethods::SetConfig(2, (home / "Scans").string());
    controller.m_ScanningSettingForQVCrop.iFileFormat = 1;
    controller.m_ScanningSettingForQVCrop.iPageCntSplit = 1;
    controller.m_ScanningSettingForQVCrop.iPageSplitCnt = count; // one file of them all
    for (const fs::path& f : CroppedFiles(count))
        controller.m_cropProcess->m_arrCropedFiles.push_back({f, {}, {}});
    const int32_t code = controller.m_cropProcess->combinePDFForCrop();
    qv::settings::NConfigMethods::CloseConfig();
    return code == 0 && controller.m_ArrayFilesURL.size() == 1 ? 0 : 2;
}

using RunResult = qv::bench::ChildRun;

RunResult Spawn(std::vector<std::string> args) { return qv::bench::SpawnMeasured(std::move(args), WorkFolder() / "peak.txt"); }

void Report(benchmark::State& state, const RunResult& r)
{
    if (!r.ok) {
        state.SkipWithError("the run failed");
        return;
    }
    state.SetIterationTime(r.seconds);
    state.counters["peak_MB"] = r.peakMB;
    state.counters["pages_per_s"] = double(state.range(0)) / r.seconds;
}

void BM_CropCombine(benchmark::State& state)
{
    CroppedFiles(int(state.range(0)));
    for (auto _ : state) {
        const fs::path home = WorkFolder() / "home";
        fs::remove_all(home);
        Report(state, Spawn({fs::read_symlink("/proc/self/exe").string(), "--combine-child", home.string(),
                             std::to_string(state.range(0))}));
    }
}

void BM_QpdfPages(benchmark::State& state)
{
    const auto files = CroppedFiles(int(state.range(0)));
    const fs::path out = WorkFolder() / "qpdf.pdf";
    for (auto _ : state) {
        std::vector<std::string> args{"qpdf", "--empty", "--pages"};
        for (const auto& f : files)
            args.push_back(f.string());
        args.insert(args.end(), {"--", out.string()});
        Report(state, Spawn(args));
        fs::remove(out);
    }
}

BENCHMARK(BM_CropCombine)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfPages)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--combine-child") == 0)
        return CombineChild(argv[2], std::atoi(argv[3]));
    dwTrcOnOffFlg = 0; // no trace ring in a benchmark
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(WorkFolder(), ec);
    return 0;
}
