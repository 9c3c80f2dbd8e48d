/*
 * Turns received events into page tasks for the worker pool, and finished pages into result events
 * for the manager. A scan start picks the language and opens a new job number; pages added later
 * carry that number, and results of an older job are discarded. Workers store a finished result in
 * m_pages under m_mutex and then post to the object's thread, which does the sending, so m_job,
 * m_manager and m_language are used without a lock.
 */
#include "ocrhelper/OcrHelper.h"

#include <unistd.h>

#include <syslog.h>

#include <string>

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/events/EventSend.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "platform/ocr/OcrLanguages.h"
#include "platform/syslog/SysLog.h"

namespace qv::ocrhelper {

namespace proto = platform::ocrhelper;
using platform::PlistDictionary;

namespace {

// Null for a missing keyword, otherwise what dictionary() gives, so callers need a single test.
// The pointer leads into the received event and must not outlive it.
const PlistDictionary* Payload(const platform::ReceivedEvent& received, const char* keyword)
{
    const platform::PlistValue* v = received.event.params.find(keyword) != received.event.params.end()
                                        ? &received.event.params.find(keyword)->second
                                        : nullptr;
    return v ? v->dictionary() : nullptr;
}

} // namespace

OcrHelper::OcrHelper(platform::EventReceiver& receiver, pid_t launcher, std::filesystem::path tessdata,
                     unsigned workers)
    : m_receiver(receiver), m_launcher(launcher)
{
    // Built in the body, when all members exist: the workers start at once and their callbacks use
    // m_mutex and m_pages, which are declared after m_pool.
    m_pool = std::make_unique<OcrWorkerPool>(
        std::move(tessdata), workers,
        [this](const OcrPageTask& task, PlistDictionary result) {
            {
                std::lock_guard lock(m_mutex);
                // A page taken before a new scan start can finish after it. If job 1's page 3 ends
                // once m_pagesJob is 2, storing it would overwrite page 3 of job 2.
                if (task.job != m_pagesJob)
                    return;
                PageState& page = m_pages[task.fileIndex];
                page.status = proto::kPageDone;
                page.result = std::move(result);
            }
            QMetaObject::invokeMethod(this, [this, job = task.job, index = task.fileIndex] { SendResult(job, index); },
                                      Qt::QueuedConnection);
        },
        [this](const std::string& language) {
            QMetaObject::invokeMethod(
                this,
                [this, language] {
                    // Workers report a failed load for each page they try, so the flag keeps this
                    // to one end event per scan; OnScanStart clears it.
                    if (m_engineFailed)
                        return;
                    m_engineFailed = true;
                    platform::WriteSystemLog(LOG_ERR, "OCR helper: the language \"" + language + "\" cannot be loaded");
                    SendEnd(proto::kEndEngineFailed);
                },
                Qt::QueuedConnection);
        });
}

OcrHelper::~OcrHelper()
{
    // Joins the workers while m_mutex and m_pages still exist. Left to member destruction, the
    // pool would go after them, and a worker finishing its page would use destroyed members.
    m_pool.reset();
}

void OcrHelper::Register()
{
    using R = platform::ReceivedEvent;
    m_receiver.SetHandler(proto::kClass, proto::kScanStart, [this](const R& r, PlistDictionary&) { OnScanStart(r); });
    m_receiver.SetHandler(proto::kClass, proto::kAddPage, [this](const R& r, PlistDictionary&) { OnAddPage(r); });
    m_receiver.SetHandler(proto::kClass, proto::kPageStatus,
                          [this](const R& r, PlistDictionary& reply) { OnPageStatus(r, reply); });
    m_receiver.SetHandler(proto::kClass, proto::kScanFinish, [this](const R& r, PlistDictionary&) { OnScanFinish(r); });
}

bool OcrHelper::FromLauncher(const platform::ReceivedEvent& received) const
{
    if (received.sender.pid == uint32_t(m_launcher))
        return true;
    platform::WriteSystemLog(LOG_WARNING, "OCR helper: event " + received.event.eventId + " from pid " +
                                              std::to_string(received.sender.pid) + " ignored");
    return false;
}

void OcrHelper::OnScanStart(const platform::ReceivedEvent& received)
{
    if (!FromLauncher(received))
        return;
    const PlistDictionary* p = Payload(received, proto::kScanStartParam);
    if (!p)
        return;
    // Results and the end event go to this connection; until it is set, SendResult and SendEnd
    // send nothing.
    m_manager = received.sender.uniqueName;
    // Without a language id the previous scan's language stays; an id that has no Tesseract name
    // gives "eng".
    if (auto lang = platform::EventInt32(*p, proto::kLangId)) {
        const std::string name = platform::TesseractLanguageForLibOcrID(*lang);
        m_language = name.empty() ? "eng" : name;
    }
    // Must come before the increment, since DropJob matches by number. Pages a worker already
    // holds run on and are discarded in the done callback.
    m_pool->DropJob(m_job);
    ++m_job;
    m_engineFailed = false;
    // Pages and job number change under one lock, so a worker never sees the new number with the
    // old pages.
    std::lock_guard lock(m_mutex);
    m_pages.clear();
    m_pagesJob = m_job;
}

void OcrHelper::OnAddPage(const platform::ReceivedEvent& received)
{
    if (!FromLauncher(received))
        return;
    const PlistDictionary* p = Payload(received, proto::kPageParam);
    if (!p)
        return;
    auto index = platform::EventInt32(*p, proto::kFileIndex);
    const std::string* path = platform::EventText(*p, proto::kPdfPath, 4096);
    // Indexes start at 1 and the path must be absolute. A refused page adds no entry and is not
    // queued.
    if (!index || *index < 1 || !path || path->empty() || (*path)[0] != '/')
        return;
    OcrPageTask task;
    task.fileIndex = *index;
    task.pdf = *path;
    task.language = m_language;
    task.job = m_job;
    auto flag = p->find(proto::kSearchableFlag);
    // A missing flag means searchable. A boolean counts as it is, an integer is true unless 0, and
    // a value of neither kind is true.
    task.searchable = flag == p->end() || flag->second.boolean().value_or(flag->second.integer().value_or(1) != 0);
    // --- marker OCR ---
    if (auto marker = platform::EventInt32(*p, proto::kMarkerFlag); marker && (*marker == 1 || *marker == 2))
        task.markerFlag = *marker;
    // --- end marker OCR ---
    {
        // Recorded before queueing: a quick worker could otherwise store its result first and have
        // it reset to queued here.
        std::lock_guard lock(m_mutex);
        PageState& page = m_pages[task.fileIndex];
        page.status = proto::kPageQueued;
        page.result.clear();
    }
    m_pool->Queue(std::move(task));
}

void OcrHelper::OnPageStatus(const platform::ReceivedEvent& received, PlistDictionary& reply)
{
    if (!FromLauncher(received))
        return;
    const PlistDictionary* p = Payload(received, proto::kPageStatusParam);
    auto index = p ? platform::EventInt32(*p, proto::kFileIndex) : std::nullopt;
    if (!index)
        return;
    PlistDictionary status;
    std::lock_guard lock(m_mutex);
    auto it = m_pages.find(*index);
    int32_t s = it == m_pages.end() ? proto::kPageUnknown : it->second.status;
    // Working is not stored but asked from the pool. This takes the pool's mutex while m_mutex is
    // held, which cannot deadlock because the pool runs its callbacks with its own mutex released.
    if (s == proto::kPageQueued && m_pool->Working(m_pagesJob, *index))
        s = proto::kPageWorking;
    status[proto::kPageStatusKey] = s;
    reply[proto::kStatusReply] = std::move(status);
    if (s == proto::kPageDone) {
        PlistDictionary result = it->second.result;
        result[proto::kMaxProcessNum] = int(m_pool->Workers());
        reply[proto::kPageParam] = std::move(result);
    }
}

void OcrHelper::OnScanFinish(const platform::ReceivedEvent& received)
{
    if (!FromLauncher(received))
        return;
    auto mode = platform::EventInt32(received.event.params, proto::kFinishParam);
    // Only waiting pages are dropped. A page in work is finished and still sent, as m_job stays
    // the same.
    if (mode && *mode == proto::kFinishCancel)
        m_pool->DropJob(m_job);
}

void OcrHelper::SendResult(uint64_t job, int32_t fileIndex)
{
    if (job != m_job || m_manager.empty())
        return;
    PlistDictionary result;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_pages.find(fileIndex);
        // The same index may have been queued again since the post; its next completion posts
        // another send.
        if (it == m_pages.end() || it->second.status != proto::kPageDone)
            return;
        result = it->second.result;
    }
    result[proto::kMaxProcessNum] = int(m_pool->Workers());
    platform::AppEvent event{proto::kClass, proto::kPageResult, {}};
    event.params[proto::kPageParam] = std::move(result);
    const platform::EventTarget target{m_manager, platform::EventTargetForName(proto::kManagerLinkBusName).objectPath};
    // A failed send is only logged; the result stays in m_pages, where a status question can still
    // fetch it.
    if (int rc = platform::SendEventOn(m_receiver.connection(), target, event))
        platform::WriteSystemLog(LOG_WARNING, "OCR helper: page " + std::to_string(fileIndex) + " result not sent (" +
                                                  std::to_string(rc) + ")");
}

void OcrHelper::SendEnd(int32_t code)
{
    if (m_manager.empty())
        return;
    platform::AppEvent event{proto::kClass, proto::kHelperEnd, {}};
    event.params[proto::kEndParam] = code;
    const platform::EventTarget target{m_manager, platform::EventTargetForName(proto::kManagerLinkBusName).objectPath};
    platform::SendEventOn(m_receiver.connection(), target, event);
}

} // namespace qv::ocrhelper
