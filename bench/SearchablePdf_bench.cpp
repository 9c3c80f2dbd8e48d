// A 10-page searchable job from page files to the searchable PDF: our recognition workers
// (one page per core, the helper's pool and engine) with each page's text laid over its
// image in page order as soon as it is recognised, side by side with ocrmypdf --jobs 8 on
// a PDF of the same pages (skipped with a message when ocrmypdf is missing). Beside them,
// the CPU time of one page: our engine against bare tesseract on the same JPEG.
//
// Each side-by-side iteration runs both jobs one after the other, taking turns at going
// first, so a load that comes and goes on the machine falls on both; the counters carry
// the means, the ratios and the share of the printed lines each output lets a search find. Both sides get one engine thread per page (tesseract's OpenMP
// threads off), both read the same 300-dpi pages in English, page layout found as a whole
// page of text, recognition by the neural engine only.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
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
const char* const kOneEngineThread = "OMP_THREAD_LIMIT=1 ";

// The pages, made once per run and removed at its end.
struct Fixture {
    Fixture();
    ~Fixture() { fs::remove_all(dir); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    fs::path dir;
    std::vector<fs::path> pageFiles; // one-page PDFs, as page intake writes them
    fs::path allPages;               // the same pages in one image PDF (ocrmypdf's input)
    fs::path firstJpeg;              // page 1's JPEG (bare tesseract's input)
    std::vector<std::string> lines;  // every printed line of every page
};

Fixture::Fixture()
{
    char tmpl[] = "/tmp/qv-searchable-bench.XXXXXX";
    dir = mkdtemp(tmpl);
    allPages = dir / "all.pdf";
    std::unique_ptr<qv::platform::PdfDocument> all;
    qv::platform::PdfDocument::CreateEmptyFile(allPages, &all);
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
        lines.insert(lines.end(), layout.documents[0].printedLines.begin(), layout.documents[0].printedLines.end());
        const cv::Mat pixels = qv::sim::PageRenderer::Render(layout).pixels;
        std::vector<uint8_t> jpeg = qv::sim::PageRenderer::RenderJpeg(layout);
        const double w = pixels.cols * 72.0 / kDpi, h = pixels.rows * 72.0 / kDpi;
        if (i == 0) {
            firstJpeg = dir / "page1.jpg";
            std::ofstream(firstJpeg, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                             std::streamsize(jpeg.size()));
        }
        all->AddJpegPage(jpeg, w, h);
        std::unique_ptr<qv::platform::PdfDocument> one;
        const fs::path file = dir / ("page" + std::to_string(i + 1) + ".pdf");
        qv::platform::PdfDocument::CreateEmptyFile(file, &one);
        one->AddJpegPage(std::move(jpeg), w, h);
        one->Save();
        pageFiles.push_back(file);
    }
    all->Save();
}

const Fixture& Pages()
{
    static Fixture f;
    return f;
}

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Run(const std::string& command)
{
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool Installed(const char* program) { return Run(std::string("command -v ") + program + " >/dev/null 2>&1") == 0; }

double Load1()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The share of the printed lines that a text search of the PDF finds word for word: speed
// is only worth comparing at the same quality.
double LinesFound(const Fixture& f, const fs::path& pdf)
{
    std::string text;
    if (FILE* p = popen(("pdftotext '" + pdf.string() + "' - 2>/dev/null").c_str(), "r")) {
        char buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
            text.append(buffer, n);
        pclose(p);
    }
    std::string flat;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)) || (!flat.empty() && flat.back() != ' '))
            flat += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    size_t found = 0;
    for (const std::string& line : f.lines)
        found += flat.find(line) != std::string::npos;
    return f.lines.empty() ? 0 : double(found) / double(f.lines.size());
}

struct Timing {
    double wall = 0, cpu = 0;
    double firstPage = 0; // wall time until page 1 stood in the output
};

// Our job: the pages are handed to the workers one after the other, as they arrive, and
// page i goes into the output as soon as it and the pages before it are recognised.
Timing OurJob(const Fixture& f)
{
    Timing t;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    std::mutex m;
    std::condition_variable cv;
    std::map<int32_t, qv::platform::PlistDictionary> done;
    {
        qv::ocrhelper::OcrWorkerPool pool(
            qv::platform::TessdataFolder(), 8,
            [&](const qv::ocrhelper::OcrPageTask& task, qv::platform::PlistDictionary r) {
                std::lock_guard lock(m);
                done[task.fileIndex] = std::move(r);
                cv.notify_all();
            },
            [](const std::string&) {});
        for (int i = 0; i < kPages; ++i)
            pool.Queue({i + 1, f.pageFiles[size_t(i)], "eng", true, 1});
        std::unique_ptr<qv::platform::PdfDocument> out;
        fs::remove(f.dir / "ours.pdf"); // a document never replaces a file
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
            if (i == 1)
                t.firstPage = Since(start);
        }
        out->Save();
    }
    t.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
    t.wall = Since(start);
    return t;
}

// ocrmypdf on the PDF of the same pages, with its tesseract runs on one engine thread each
// as ours (left to themselves, eight of them spin up threads against each other).
bool PeerJob(const Fixture& f, Timing* t)
{
    const fs::path out = f.dir / "peer.pdf";
    fs::remove(out);
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    if (Run(std::string(kOneEngineThread) + "ocrmypdf --jobs 8 --quiet --output-type pdf --optimize 0 '" +
            f.allPages.string() + "' '" + out.string() + "'") != 0)
        return false;
    t->cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
    t->wall = Since(start);
    return true;
}

void BM_SearchableJobSideBySide(benchmark::State& state)
{
    const Fixture& f = Pages();
    if (!Installed("ocrmypdf")) {
        state.SkipWithError("ocrmypdf is not installed; the peer is skipped");
        return;
    }
    Timing ours, peer;
    int n = 0;
    for (auto _ : state) {
        Timing o, p;
        bool peerRan = true;
        if (n % 2 == 0) {
            o = OurJob(f);
            peerRan = PeerJob(f, &p);
        } else {
            peerRan = PeerJob(f, &p);
            o = OurJob(f);
        }
        if (!peerRan) {
            state.SkipWithError("ocrmypdf failed");
            return;
        }
        ours.wall += o.wall;
        ours.cpu += o.cpu;
        ours.firstPage += o.firstPage;
        peer.wall += p.wall;
        peer.cpu += p.cpu;
        ++n;
    }
    state.counters["ours_s"] = ours.wall / n;
    state.counters["ocrmypdf_s"] = peer.wall / n;
    state.counters["ratio"] = ours.wall / peer.wall;
    state.counters["ours_first_page_s"] = ours.firstPage / n;
    state.counters["ours_cpu_s_per_page"] = ours.cpu / n / kPages;
    state.counters["ocrmypdf_cpu_s_per_page"] = peer.cpu / n / kPages;
    state.counters["ours_lines_found"] = LinesFound(f, f.dir / "ours.pdf");
    state.counters["ocrmypdf_lines_found"] = LinesFound(f, f.dir / "peer.pdf");
    state.counters["load1"] = Load1();
}
BENCHMARK(BM_SearchableJobSideBySide)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// One page's CPU time, in turns: our engine from the page PDF (language loaded once, as
// each worker keeps it; the load's own time is a counter of its own) and bare tesseract on
// the same JPEG with its text-only PDF (its start and language load included, as every
// run of it pays them).
void BM_CpuPerPageOursAndBareTesseract(benchmark::State& state)
{
    const Fixture& f = Pages();
    if (!Installed("tesseract")) {
        state.SkipWithError("tesseract is not installed");
        return;
    }
    qv::platform::OcrEngine engine;
    const double before = CpuSeconds(RUSAGE_SELF);
    engine.Init("eng", qv::platform::TessdataFolder());
    const double load = CpuSeconds(RUSAGE_SELF) - before;
    double ours = 0, bare = 0;
    int n = 0;
    for (auto _ : state) {
        const double self = CpuSeconds(RUSAGE_SELF);
        auto r = qv::ocrhelper::RecognisePagePdf(engine, {1, f.pageFiles[0], "eng", true, 1});
        benchmark::DoNotOptimize(r);
        ours += CpuSeconds(RUSAGE_SELF) - self;
        const double children = CpuSeconds(RUSAGE_CHILDREN);
        Run(std::string(kOneEngineThread) + "tesseract '" + f.firstJpeg.string() + "' '" + (f.dir / "bare").string() +
            "' --oem 1 --psm 3 -l eng -c textonly_pdf=1 pdf >/dev/null 2>&1");
        bare += CpuSeconds(RUSAGE_CHILDREN) - children;
        ++n;
    }
    state.counters["ours_cpu_s"] = ours / n;
    state.counters["ours_language_load_cpu_s"] = load;
    state.counters["bare_tesseract_cpu_s"] = bare / n;
    state.counters["ratio"] = ours / bare;
    state.counters["load1"] = Load1();
}
BENCHMARK(BM_CpuPerPageOursAndBareTesseract)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

} // namespace
