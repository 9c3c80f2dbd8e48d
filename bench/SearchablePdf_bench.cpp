// A 10-page searchable job from page files to the searchable PDF: our recognition workers
// (one page per core, the helper's pool and engine) with each page's text laid over its
// image in page order as soon as it is recognised, side by side with ocrmypdf --jobs 8 on
// a PDF of the same pages (skipped with a message when ocrmypdf is missing). Beside them,
// the CPU time of one page: our engine against bare tesseract on the same JPEG.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "ocrhelper/OcrWorkerPool.h"
#include "platform/ocr/OcrEngine.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "platform/ocr/OcrLanguages.h"
#include "platform/pdf/PdfDocument.h"
#include "sim/render/PageRenderer.h"

namespace {

namespace fs = std::filesystem;
namespace proto = qv::platform::ocrhelper;
constexpr int kPages = 10;
constexpr uint32_t kDpi = 300;

struct Fixture {
    fs::path dir;
    std::vector<fs::path> pageFiles; // one-page PDFs, as page intake writes them
    fs::path allPages;               // the same pages in one image PDF (ocrmypdf's input)
    fs::path firstJpeg;              // page 1's JPEG (bare tesseract's input)
};

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const Fixture& Pages()
{
    static Fixture f = [] {
        Fixture f;
        char tmpl[] = "/tmp/qv-searchable-bench.XXXXXX";
        f.dir = mkdtemp(tmpl);
        std::unique_ptr<qv::platform::PdfDocument> all;
        qv::platform::PdfDocument::CreateEmptyFile(f.dir / "all.pdf", &all);
        for (int i = 0; i < kPages; ++i) {
            qv::sim::PageLayout layout;
            layout.dpi = kDpi;
            layout.seed = uint32_t(i + 1);
            layout.documents[0].textLines = 0;
            layout.documents[0].photos = 0;
            layout.documents[0].printedPt = 11;
            for (int line = 0; line < 30; ++line)
                layout.documents[0].printedLines.push_back("Page " + std::to_string(i + 1) + " line " +
                                                           std::to_string(line + 1) +
                                                           ": the quick brown fox jumps over the lazy dog");
            const cv::Mat pixels = qv::sim::PageRenderer::Render(layout).pixels;
            std::vector<uint8_t> jpeg = qv::sim::PageRenderer::RenderJpeg(layout);
            const double w = pixels.cols * 72.0 / kDpi, h = pixels.rows * 72.0 / kDpi;
            if (i == 0) {
                f.firstJpeg = f.dir / "page1.jpg";
                std::ofstream(f.firstJpeg, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                                   std::streamsize(jpeg.size()));
            }
            all->AddJpegPage(jpeg, w, h);
            std::unique_ptr<qv::platform::PdfDocument> one;
            const fs::path file = f.dir / ("page" + std::to_string(i + 1) + ".pdf");
            qv::platform::PdfDocument::CreateEmptyFile(file, &one);
            one->AddJpegPage(std::move(jpeg), w, h);
            one->Save();
            f.pageFiles.push_back(file);
        }
        all->Save();
        f.allPages = f.dir / "all.pdf";
        return f;
    }();
    return f;
}

int Run(const std::string& command)
{
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void BM_OurSearchableJob(benchmark::State& state)
{
    const Fixture& f = Pages();
    setenv("OMP_THREAD_LIMIT", "1", 1);
    double cpu = 0;
    for (auto _ : state) {
        const double before = CpuSeconds(RUSAGE_SELF);
        std::mutex m;
        std::condition_variable cv;
        std::map<int32_t, qv::platform::PlistDictionary> done;
        {
            qv::ocrhelper::OcrWorkerPool pool(
                qv::platform::TessdataFolder(), 8,
                [&](const qv::ocrhelper::OcrPageTask& t, qv::platform::PlistDictionary r) {
                    std::lock_guard lock(m);
                    done[t.fileIndex] = std::move(r);
                    cv.notify_all();
                },
                [](const std::string&) {});
            // Pages arrive one after the other, as the scanner delivers them.
            for (int i = 0; i < kPages; ++i)
                pool.Queue({i + 1, f.pageFiles[size_t(i)], "eng", true, 1});
            std::unique_ptr<qv::platform::PdfDocument> out;
            qv::platform::PdfDocument::CreateEmptyFile(f.dir / "ours.pdf", &out);
            for (int i = 1; i <= kPages; ++i) {
                qv::platform::PlistDictionary r;
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return done.count(i) != 0; });
                    r = std::move(done[i]);
                }
                std::vector<uint8_t> layer;
                if (const auto* data = r[proto::kOcrResult].data())
                    if (auto decoded = qv::platform::DecodeOcrPageResult(data->data(), data->size()))
                        layer = std::move(decoded->textPdf);
                out->AddPageOfFileWithTextLayer(f.pageFiles[size_t(i - 1)], layer);
            }
            out->Save();
        }
        cpu = CpuSeconds(RUSAGE_SELF) - before;
    }
    state.counters["cpu_s_per_page"] = cpu / kPages;
}
BENCHMARK(BM_OurSearchableJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_OcrmypdfJobs8(benchmark::State& state)
{
    const Fixture& f = Pages();
    if (Run("command -v ocrmypdf >/dev/null 2>&1") != 0) {
        state.SkipWithError("ocrmypdf is not installed; the peer is skipped");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        const fs::path out = f.dir / "peer.pdf";
        fs::remove(out);
        if (Run("ocrmypdf --jobs 8 --quiet --output-type pdf --optimize 0 '" + f.allPages.string() + "' '" +
                out.string() + "'") != 0) {
            state.SkipWithError("ocrmypdf failed");
            return;
        }
        cpu = CpuSeconds(RUSAGE_CHILDREN) - before;
    }
    state.counters["cpu_s_per_page"] = cpu / kPages;
}
BENCHMARK(BM_OcrmypdfJobs8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// One page's CPU time: our engine (language loaded once, as each worker keeps it) ...
void BM_OurEngineOnePage(benchmark::State& state)
{
    const Fixture& f = Pages();
    qv::platform::OcrEngine engine;
    engine.Init("eng", qv::platform::TessdataFolder());
    for (auto _ : state) {
        auto r = qv::ocrhelper::RecognisePagePdf(engine, {1, f.pageFiles[0], "eng", true, 1});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_OurEngineOnePage)->Unit(benchmark::kMillisecond)->Iterations(3);

// ... and bare tesseract on the same JPEG, with its text-only PDF (its CPU, language load
// included, as every run of it pays it).
void BM_BareTesseractOnePage(benchmark::State& state)
{
    const Fixture& f = Pages();
    if (Run("command -v tesseract >/dev/null 2>&1") != 0) {
        state.SkipWithError("tesseract is not installed");
        return;
    }
    double cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        Run("OMP_THREAD_LIMIT=1 tesseract '" + f.firstJpeg.string() + "' '" + (f.dir / "bare").string() +
            "' -c textonly_pdf=1 pdf >/dev/null 2>&1");
        cpu += CpuSeconds(RUSAGE_CHILDREN) - before;
        ++runs;
    }
    state.counters["cpu_s_per_page"] = cpu / runs;
}
BENCHMARK(BM_BareTesseractOnePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
