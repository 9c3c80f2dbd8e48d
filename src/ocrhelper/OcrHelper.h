// The OCR helper's side of the manager's protocol: takes a scan's start, its pages, status
// questions and its end from the process that started the helper (every other sender is
// refused), recognises the pages on the worker pool and answers each page with its result
// event at the connection that briefed it. Main thread (the receiver's), apart from the
// workers' hand-back, which is posted to it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <QObject>

#include "ocrhelper/OcrWorkerPool.h"
#include "platform/events/EventReceiver.h"

namespace qv::ocrhelper {

class OcrHelper : public QObject {
    Q_OBJECT
public:
    // launcher: the only process whose events are taken (the helper's parent).
    OcrHelper(platform::EventReceiver& receiver, pid_t launcher, std::filesystem::path tessdata, unsigned workers);
    ~OcrHelper() override;

    // Registers the handlers on the receiver.
    void Register();
    // Tells the manager that the helper ends (code 0 normal, else an OCR error).
    void SendEnd(int32_t code);

private:
    bool FromLauncher(const platform::ReceivedEvent& received) const;
    void OnScanStart(const platform::ReceivedEvent& received);
    void OnAddPage(const platform::ReceivedEvent& received);
    void OnPageStatus(const platform::ReceivedEvent& received, platform::PlistDictionary& reply);
    void OnScanFinish(const platform::ReceivedEvent& received);
    // Main thread: sends a finished page's result.
    void SendResult(uint64_t job, int32_t fileIndex);

    struct PageState {
        int32_t status = 0;
        platform::PlistDictionary result;
    };

    platform::EventReceiver& m_receiver;
    pid_t m_launcher;
    std::string m_manager;      // unique name of the connection that sent the scan start
    std::string m_language = "eng";
    uint64_t m_job = 0;         // main thread
    std::unique_ptr<OcrWorkerPool> m_pool;
    std::mutex m_mutex;
    std::map<int32_t, PageState> m_pages; // this job's pages; guarded by m_mutex
    uint64_t m_pagesJob = 0;              // the job m_pages belongs to; guarded by m_mutex
    bool m_engineFailed = false;          // main thread
};

} // namespace qv::ocrhelper
