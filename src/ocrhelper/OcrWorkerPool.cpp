/*
 * Runs a fixed set of threads that take page tasks from one shared queue and pass each result
 * dictionary to the done callback. m_mutex guards the queue, the list of pages in work and the
 * stop flag; it is released during recognition and during the callbacks, which take locks of their
 * own. A task moves from queue to working list in one locked step and leaves that list only after
 * the done callback returns.
 */
#include "ocrhelper/OcrWorkerPool.h"

#include <algorithm>
#include <ctime>

#include "ocrhelper/MarkerFinder.h" // marker OCR
#include "platform/ocr/OcrEngine.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "platform/pdf/PdfPageImage.h"

namespace qv::ocrhelper {

namespace proto = platform::ocrhelper;

namespace {

// CPU time of the calling thread, so waiting and the other workers do not count. 2 s and
// 345,678,901 ns give 2345.
int64_t ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

platform::PlistDictionary RecognisePagePdf(platform::OcrEngine& engine, const OcrPageTask& task)
{
    const int64_t start = ThreadCpuMs();
    platform::PlistDictionary r;
    r[proto::kFileIndex] = task.fileIndex;
    r[proto::kMarkerErr] = 0;
    r[proto::kMarkerResult] = platform::PlistData{};
    int32_t error = 0;
    // A page not meant to be searchable still gets a complete dictionary, with an error code in
    // place of the text.
    if (!task.searchable) {
        error = proto::kPageErrNotAsked;
    } else {
        platform::PdfPageImage image;
        platform::OcrPageResult result;
        if (platform::ReadPdfPageImage(task.pdf, &image) != 0) {
            error = proto::kPageErrUnreadable;
        } else {
            platform::OcrPageImage page;
            page.kind = image.jpeg ? platform::OcrPageImage::Kind::Jpeg : platform::OcrPageImage::Kind::Bitonal;
            page.width = image.width;
            page.height = image.height;
            page.dpi = image.Dpi();
            page.data = std::move(image.data);
            const int rc = engine.Recognize(page, &result);
            // An image the engine refuses counts as unreadable, just like a failed PDF read.
            // kOcrResult is present only on success.
            if (rc == platform::kOcrErrImage)
                error = proto::kPageErrUnreadable;
            else if (rc != 0)
                error = proto::kPageErrRecognise;
            else
                r[proto::kOcrResult] = platform::EncodeOcrPageResult(result);
        }
    }
    r[proto::kSearchableErr] = error;
    r[proto::kOcrProcessTime] = static_cast<int>(ThreadCpuMs() - start);
    return r;
}

OcrWorkerPool::OcrWorkerPool(std::filesystem::path tessdata, unsigned workers, Done done, EngineFailed failed)
    : m_tessdata(std::move(tessdata)), m_done(std::move(done)), m_failed(std::move(failed))
{
    platform::PreparePdfLibraryForThreads();
    // A count of 0 still starts one thread; without one, queued pages would never be taken.
    for (unsigned i = 0; i < std::max(1u, workers); ++i)
        m_threads.emplace_back([this] { Run(); });
}

OcrWorkerPool::~OcrWorkerPool()
{
    {
        // Set under the mutex, so a worker between testing its condition and going to sleep cannot
        // miss the wake-up.
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_cv.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void OcrWorkerPool::Queue(OcrPageTask task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_cv.notify_one();
}

void OcrWorkerPool::DropJob(uint64_t job)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_queue, [job](const OcrPageTask& t) { return t.job == job; });
}

int OcrWorkerPool::Busy() const
{
    std::lock_guard lock(m_mutex);
    return int(m_working.size());
}

bool OcrWorkerPool::Working(uint64_t job, int32_t fileIndex) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_working.begin(), m_working.end(), std::pair{job, fileIndex}) != m_working.end();
}

void OcrWorkerPool::Run()
{
    // One engine per thread, kept from page to page and not shared.
    platform::OcrEngine engine;
    for (;;) {
        OcrPageTask task;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
            // Same lock as the removal from the queue, so Working cannot miss a page that has just
            // been taken.
            m_working.emplace_back(task.job, task.fileIndex);
        }
        platform::PlistDictionary result;
        // The engine is loaded only for pages that need text or marker reading. If that fails, the
        // page still gets a result with error codes, so it reaches done like the others.
        if ((task.searchable || task.markerFlag != 0) && engine.Init(task.language, m_tessdata) != 0) {
            m_failed(task.language);
            result[proto::kFileIndex] = task.fileIndex;
            result[proto::kSearchableErr] = proto::kPageErrRecognise;
            result[proto::kMarkerErr] = task.markerFlag != 0 ? kMarkerErrEngine : 0; // marker OCR
            result[proto::kOcrProcessTime] = 0;
        } else {
            result = RecognisePagePdf(engine, task);
            // --- marker OCR ---
            if (task.markerFlag != 0)
                AddMarkerResult(engine, task, &result);
            // --- end marker OCR ---
        }
        m_done(task, std::move(result));
        // Only now: the page goes from being recognised to done, never back to waiting.
        std::lock_guard lock(m_mutex);
        // Erases a single entry: if the same page is in work twice, the other worker's entry
        // stays.
        m_working.erase(std::find(m_working.begin(), m_working.end(), std::pair{task.job, task.fileIndex}));
    }
}

} // namespace qv::ocrhelper
