// The helper's recognition workers: one page per worker, one worker per core, each with an
// engine of its own. Pages are taken in the order they were queued. A finished page is
// handed to the done callback on the worker's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/plist/PlistValue.h"

namespace qv::platform {
class OcrEngine;
}

namespace qv::ocrhelper {

struct OcrPageTask {
    int32_t fileIndex = 0;
    std::filesystem::path pdf;
    std::string language; // Tesseract's name
    bool searchable = true;
    uint64_t job = 0;     // the scan the page belongs to
    // --- marker OCR ---
    int32_t markerFlag = 0; // "MARKERFLG": 0 none, 1 or 2 read the marked words
    // --- end marker OCR ---
};

class OcrWorkerPool {
public:
    // The page result dictionary ("FILEINDEX", "OCRRESULT", ...) of a task; worker's thread.
    using Done = std::function<void(const OcrPageTask& task, platform::PlistDictionary result)>;
    // Called when a worker's engine cannot load the task's language; worker's thread.
    using EngineFailed = std::function<void(const std::string& language)>;

    OcrWorkerPool(std::filesystem::path tessdata, unsigned workers, Done done, EngineFailed failed);
    ~OcrWorkerPool(); // finishes the page each worker holds, drops the rest
    OcrWorkerPool(const OcrWorkerPool&) = delete;
    OcrWorkerPool& operator=(const OcrWorkerPool&) = delete;

    void Queue(OcrPageTask task);
    // Drops the queued pages of the job (a cancelled scan).
    void DropJob(uint64_t job);
    unsigned Workers() const { return unsigned(m_threads.size()); }
    // Pages being recognised now.
    int Busy() const;
    // Whether a worker holds the job's page now (from taking it until its done callback returns).
    bool Working(uint64_t job, int32_t fileIndex) const;

private:
    void Run();

    std::filesystem::path m_tessdata;
    Done m_done;
    EngineFailed m_failed;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<OcrPageTask> m_queue; // guarded by m_mutex
    std::vector<std::pair<uint64_t, int32_t>> m_working; // job and file index per busy worker; guarded by m_mutex
    bool m_stop = false;             // guarded by m_mutex
    std::vector<std::thread> m_threads;
};

// Recognises one page PDF into its result dictionary: "FILEINDEX", "OCRRESULT" (the
// serialised words and text layer), "SEARCHABLEERR", "MARKERERR", "MARKERRESULT",
// "OCRPROCESSTIME" (milliseconds of CPU time). engine holds the task's language.
platform::PlistDictionary RecognisePagePdf(platform::OcrEngine& engine, const OcrPageTask& task);

} // namespace qv::ocrhelper
