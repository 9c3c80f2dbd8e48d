// The OCR helper link: launch, watch, events out and in, page status, cancel.
#include "scan/ocr/QVOCRProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "core/log/ConsoleLog.h"
#include "platform/clock/Clock.h"
#include "platform/events/EventReceiver.h"
#include "platform/events/EventSend.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "scan/controller/QVScanController.h"

// Runs the OCR helper as a separate process and exchanges D-Bus events with it. A launch opens the
// receiving end first, then adopts a running helper or spawns one, and starts a watcher that
// clears the process id once the helper is gone. Send holds outgoing events while a spawned helper
// is not yet on the bus; AwaitHelper, on the PDF-for-OCR thread, delivers them later. Incoming
// results are checked against the known process and connection, then stored in the page queue
// under g_OCRResultLock. m_linkMutex guards the child, its connection and the held events.
extern char** environ;

namespace qv {

namespace proto = platform::ocrhelper;
using platform::PlistDictionary;

namespace {

void Log(const char* function, const std::string& text)
{
    ConsoleLogPrint(uint16_t(__LINE__), "Manager/QVOCRProcess/QVOCRProcess", function, 0, text.c_str());
}

std::filesystem::path DefaultHelperPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(proto::kHelperExecutable) : self.parent_path() / proto::kHelperExecutable;
}

// Compares file identity, so a path through a symbolic link still matches; an empty path or a
// failed lookup counts as different.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) && !ec;
}

constexpr int kPageStatusTimeoutMs = 30000;
// How long a helper we started may take to come on the bus.
constexpr auto kHelperStartBound = std::chrono::seconds(5);
// How long a helper told to end may take before it is killed.
constexpr auto kHelperEndGrace = std::chrono::seconds(1);

// Ends a helper we started and reaps it, never waiting without a bound: a stopped process
// does not act on SIGTERM, so after a short grace SIGKILL ends it.
void EndHelper(pid_t child)
{
    ::kill(child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kHelperEndGrace;
    for (;;) {
        // WNOHANG gives 0 while the child runs. Its own pid means it has just been reaped, and an
        // error other than EINTR means there is no child left to wait for. At 20 ms a round, some
        // 50 looks fit in the one-second grace.
        const pid_t r = ::waitpid(child, nullptr, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR))
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    // SIGKILL cannot be caught, so a blocking wait is acceptable here; without it the dead child
    // would stay a zombie.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}
const char* HelperObjectPath()
{
    static const std::string path = platform::EventTargetForName(proto::kHelperBusName).objectPath;
    return path.c_str();
}

} // namespace

QVOCRProcess::QVOCRProcess(QVScanController& controller) : m_c(controller), m_helperPath(DefaultHelperPath()) {}

QVOCRProcess::~QVOCRProcess()
{
    // The cancel flag lets the PDF-for-OCR thread leave its waits. Both threads are joined before
    // m_linkMutex is taken, because they lock it themselves and a join under it could deadlock.
    // The receiver stops last, since the PDF thread uses its connection.
    m_c.m_bCreatePDFThreadCancel = true;
    joinPDFForOCRThread();
    StopWatcher();
    std::lock_guard lock(m_linkMutex);
    // An adopted helper leaves m_child at 0 and keeps running.
    if (m_child > 0)
        EndHelper(std::exchange(m_child, 0));
    if (m_receiver)
        m_receiver->Stop();
}

// Only forgets the process id: no signal is sent and the child stays recorded. With the id at 0,
// Send drops events that are not being held and IsHelper refuses incoming ones.
void QVOCRProcess::disconnectWithOCRCtrl()
{
    m_iOCRControllerProID = 0;
}

void QVOCRProcess::resetOCRProcessParameter()
{
    m_iOCRControllerProID = 0;
    m_bIsOcrControllerLaunch = false;
    m_bOCRProcessThreadActive = false;
    m_iOCRCancelRemoveFile = 0;
    m_bIndicateCancelFileIndex = 0;
    m_errorOCRProcess = 0;
}

bool QVOCRProcess::checkIsDoOCR() const
{
    const QV_SCANNING_SETTING& s = m_c.m_ScanningSettingForQVCrop;
    const uint8_t hw = m_c.m_ucHardWareType;
    // The hardware, card and colour conditions bind marker OCR alone. With iColorMode 3 and file
    // format 1, a job still needs OCR if iIsDoSearchablePDF is 1; file format 2 rules out both
    // kinds.
    const bool marker = s.iIsDoMarkerOCR == 1 && s.iFileFormat != 2 && s.iCardMode != 1 && hw != 20 && hw != 21 &&
                        s.iColorMode != 3 && s.iColorMode != 4;
    return marker || (s.iIsDoSearchablePDF == 1 && s.iFileFormat != 2);
}

// Looks at the child started here first, then at the owner of the helper's bus name. The caller
// must not hold m_linkMutex, which is not recursive. An adopted helper can be found only after
// StartEventLink has made the receiver.
int32_t QVOCRProcess::findOCRController()
{
    std::lock_guard lock(m_linkMutex);
    if (m_child > 0) {
        int status = 0;
        // 0 means the child still runs; it is reported once it has a connection or while it is
        // still coming. After any other result the pid must be forgotten, because the system may
        // give it to another process.
        if (::waitpid(m_child, &status, WNOHANG) == 0)
            return m_helperConnection.empty() && !m_helperComing ? 0 : m_child;
        m_child = 0;
        m_helperConnection.clear();
    }
    if (!m_receiver)
        return 0;
    // A helper that runs already: only the owner of the helper's name that is our own
    // program, run by this user.
    QDBusConnectionInterface* bus = m_receiver->connection().interface();
    if (!bus)
        return 0;
    const QString name = QString::fromLatin1(proto::kHelperBusName);
    QDBusReply<QString> owner = bus->serviceOwner(name);
    if (!owner.isValid())
        return 0;
    platform::EventSender sender;
    // The owner must be identified, run as this user and be the same executable file. A program
    // that merely took the bus name fails here, and launchOCRProcess then spawns our own helper.
    if (!m_receiver->IdentifyConnection(owner.value(), &sender) || sender.uid != ::geteuid() ||
        !SameFile(sender.executable, m_helperPath))
        return 0;
    // The unique name is kept instead of the well-known one, so later events stay with this
    // process even if the well-known name changes hands.
    m_helperConnection = sender.uniqueName;
    return int32_t(sender.pid);
}

bool QVOCRProcess::launchOCRProcess()
{
    m_iOCRControllerProID = 0;
    if (StartEventLink() != 0) {
        m_iOCRCancelRemoveFile = 1;
        return false;
    }
    int32_t pid = findOCRController();
    if (pid == 0) {
        const std::string path = m_helperPath.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        pid_t child = 0;
        // posix_spawn does no PATH search and returns the error number instead of setting errno.
        if (int err = posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ)) {
            Log(__func__, "launchResidentApp Failed, err:[" + std::to_string(err) + "].");
            m_iOCRCancelRemoveFile = 1;
            return false;
        }
        {
            // Set in one locked step, so events sent from here on are held for the new child and
            // leftovers held for an earlier one do not reach it.
            std::lock_guard lock(m_linkMutex);
            m_child = child;
            m_helperConnection.clear();
            m_helperComing = true;
            m_held.clear();
        }
        // The helper takes its bus name a while after it starts: the PDF-for-OCR thread
        // waits for it (AwaitHelper), so the main loop goes on meanwhile.
        pid = child;
    }
    m_iOCRControllerProID = pid;
    // Assigning to a joinable std::thread would terminate the program, so the old watcher is
    // joined first. The stop flag is lowered only afterwards, or the old watcher could miss it.
    StopWatcher();
    m_stopWatcher = false;
    m_watcher = std::thread([this] { stakeoutOCRControllerProcessFinish(); });
    return true;
}

void QVOCRProcess::StopWatcher()
{
    m_stopWatcher = true;
    if (m_watcher.joinable())
        m_watcher.join();
}

void QVOCRProcess::stakeoutOCRControllerProcessFinish()
{
    for (;;) {
        pid_t pid = m_iOCRControllerProID;
        bool alive = pid > 0;
        {
            std::lock_guard lock(m_linkMutex);
            // An exited child that is not yet reaped still answers signal 0, so our own child is
            // checked with waitpid. An adopted helper cannot be waited for, and signal 0 only
            // tests that it exists.
            if (alive && pid == m_child) {
                int status = 0;
                if (::waitpid(m_child, &status, WNOHANG) == m_child) {
                    m_child = 0;
                    m_helperConnection.clear();
                    alive = false;
                }
            } else if (alive) {
                alive = ::kill(pid, 0) == 0;
            }
        }
        if (!alive) {
            disconnectWithOCRCtrl();
            return;
        }
        // Nothing signals this local pair; the shared clock's wait needs a lock and a condition
        // variable.
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock lock(m);
        platform::GetClock().WaitFor(lock, cv, std::chrono::milliseconds(300), [this] { return m_stopWatcher.load(); });
        if (m_stopWatcher || !m_bOCRProcessThreadActive)
            return;
    }
}

// Returns true at once when no helper is on its way, as with an adopted one. Otherwise it asks the
// bus about every 50 ms until the child owns the helper's name, the child ends, the job is
// cancelled or five seconds pass.
bool QVOCRProcess::AwaitHelper()
{
    pid_t child = 0;
    {
        std::lock_guard lock(m_linkMutex);
        if (!m_helperComing)
            return true;
        child = m_child;
    }
    // A real process starting: real time, whatever clock the rest runs on.
    const auto deadline = std::chrono::steady_clock::now() + kHelperStartBound;
    const QDBusConnection bus = m_receiver->connection();
    const QString name = QString::fromLatin1(proto::kHelperBusName);
    std::string unique;
    while (unique.empty() && child > 0 && !m_c.m_bCreatePDFThreadCancel &&
           std::chrono::steady_clock::now() < deadline) {
        // The name's owner, then that connection's process: one owner, asked about twice.
        QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "GetNameOwner");
        ask << name;
        const QDBusMessage owner = bus.call(ask);
        if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty()) {
            const QString connection = owner.arguments().constFirst().toString();
            QDBusMessage askPid = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID");
            askPid << connection;
            const QDBusMessage pid = bus.call(askPid);
            // The owner counts only if it is the spawned child: with child 4200, a name owned by
            // process 4100 leaves unique empty and the loop asks again.
            if (pid.type() == QDBusMessage::ReplyMessage && !pid.arguments().isEmpty() &&
                pid_t(pid.arguments().constFirst().toUInt()) == child)
                unique = connection.toStdString();
        }
        if (unique.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(m_linkMutex);
        if (m_child != child) // the watcher saw it end
            child = 0;
    }
    std::vector<std::pair<std::string, PlistDictionary>> held;
    pid_t late = 0;
    {
        std::lock_guard lock(m_linkMutex);
        // The flag is lowered and the held events are taken under one lock. Otherwise Send could
        // add an event to m_held after it was emptied, and that event would be stranded.
        m_helperComing = false;
        held.swap(m_held);
        if (!unique.empty())
            m_helperConnection = unique;
        else if (m_child > 0)
            late = std::exchange(m_child, 0);
    }
    // Out of the lock: the main loop's look at the link does not wait for the end.
    if (late > 0)
        EndHelper(late);
    if (unique.empty()) {
        Log(__func__, "Fail to launch OCRControllerProcess.cpp");
        m_iOCRControllerProID = 0;
        m_bIsOcrControllerLaunch = false;
        // A cancelled job keeps the mode given to cancelOCR. The held events are dropped on this
        // path.
        if (!m_c.m_bCreatePDFThreadCancel)
            m_iOCRCancelRemoveFile = 1;
        return false;
    }
    // What the job sent while the helper was coming, in its order.
    const platform::EventTarget to{unique, HelperObjectPath()};
    for (auto& [eventId, params] : held)
        platform::SendEventOn(bus, to, platform::AppEvent{proto::kClass, eventId, std::move(params)});
    return true;
}

// While the helper is coming, events without a reply are queued and reported as 0; a question that
// wants a reply is not held. 0 also comes back when there is no helper to send to, so it does not
// prove delivery.
int QVOCRProcess::Send(const char* eventId, PlistDictionary params, PlistDictionary* reply)
{
    std::string target;
    {
        std::lock_guard lock(m_linkMutex);
        if (m_helperComing && !reply) {
            m_held.emplace_back(eventId, std::move(params));
            return 0;
        }
        // Copied under the lock and used after it, so a slow bus call does not block the watcher.
        target = m_helperConnection;
    }
    if (m_iOCRControllerProID == 0 || target.empty() || !m_receiver)
        return 0;
    platform::AppEvent event{proto::kClass, eventId, std::move(params)};
    const platform::EventTarget to{target, HelperObjectPath()};
    if (reply)
        return platform::SendEventAwaitingReplyOn(m_receiver->connection(), to, event, kPageStatusTimeoutMs, reply);
    return platform::SendEventOn(m_receiver->connection(), to, event);
}

int QVOCRProcess::sendScanStartToOCRProcess(int scanType, int langId, int waitMode)
{
    PlistDictionary payload;
    // Scan type 1 becomes mode 2, any other becomes 1. The resolution keeps its low 16 bits: 600
    // stays 600, and 66136 also gives 600.
    payload[proto::kScanMode] = scanType == 1 ? 2 : 1;
    payload[proto::kResolution] = m_c.m_ScanningSettingForQVCrop.iResolution & 0xFFFF;
    payload[proto::kLangId] = langId;
    payload[proto::kWaitMode] = waitMode;
    PlistDictionary params;
    params[proto::kScanStartParam] = std::move(payload);
    return Send(proto::kScanStart, std::move(params));
}

PlistDictionary QVOCRProcess::encodeData(const QVOCRPagePayload& page)
{
    PlistDictionary d;
    // The page's number in the queue travels as the file index. receiveAndDecodeData reads the
    // same key back into iPageIndex, which is how an answer finds its record.
    d[proto::kFileIndex] = page.fileIndex;
    d[proto::kPdfPath] = page.pdfPath;
    d[proto::kSearchableFlag] = page.searchable;
    d[proto::kMarkerFlag] = page.markerFlag;
    d[proto::kPageIndex] = page.pageIndex;
    return d;
}

int QVOCRProcess::sendScanPageInfoToOCRProcess(const std::filesystem::path& pdf, int32_t fileIndex,
                                               int32_t markerFlag, bool searchable)
{
    if (pdf.empty())
        return -1;
    PlistDictionary params;
    params[proto::kPageParam] = encodeData({markerFlag, searchable, pdf.string(), fileIndex, 0});
    return Send(proto::kAddPage, std::move(params));
}

int QVOCRProcess::sendScanFinishToOCRProcess(bool cancel)
{
    PlistDictionary params;
    params[proto::kFinishParam] = cancel ? proto::kFinishCancel : proto::kFinishNormal;
    return Send(proto::kScanFinish, std::move(params));
}

// The file index is the one required entry; without it, or without the page dictionary, info is
// left untouched. Missing error codes and times count as 0.
int QVOCRProcess::receiveAndDecodeData(const PlistDictionary& params, QV_PDF_OCR_INFO* info)
{
    auto it = params.find(proto::kPageParam);
    const PlistDictionary* d = it == params.end() ? nullptr : it->second.dictionary();
    if (!d || !info)
        return platform::kEventParamErr;
    auto index = platform::EventInt32(*d, proto::kFileIndex);
    if (!index)
        return platform::kEventParamErr;
    const int32_t markerErr = platform::EventInt32(*d, proto::kMarkerErr).value_or(0);
    const int32_t searchableErr = platform::EventInt32(*d, proto::kSearchableErr).value_or(0);
    if (auto max = platform::EventInt32(*d, proto::kMaxProcessNum))
        m_nMaxProcessNumber = *max;
    info->markerResult.clear();
    if (markerErr == 0) {
        auto m = d->find(proto::kMarkerResult);
        if (m != d->end() && m->second.array())
            for (const auto& word : *m->second.array())
                if (word.string())
                    info->markerResult.push_back(*word.string());
    }
    info->ocrResult.reset();
    if (searchableErr == 0) {
        auto r = d->find(proto::kOcrResult);
        if (r != d->end() && r->second.data() && !r->second.data()->empty()) {
            // Data that does not decode leaves ocrResult null, yet the page still counts as
            // finished, so the PDF thread moves on.
            auto decoded = platform::DecodeOcrPageResult(r->second.data()->data(), r->second.data()->size());
            if (decoded)
                info->ocrResult = std::make_shared<const platform::OcrPageResult>(std::move(*decoded));
        }
    }
    info->markerError = markerErr;
    info->searchableError = searchableErr;
    info->finished = true;
    info->iPageIndex = *index;
    info->ocrTime = platform::EventInt32(*d, proto::kOcrProcessTime).value_or(0);
    return 0;
}

// A missing or unknown status marks the page finished, so the PDF-for-OCR thread does not wait for
// it without end. Queued and working leave it unfinished, and the thread asks again after its next
// wait.
int QVOCRProcess::decodeDataForPageStatus(const PlistDictionary& reply, QV_PDF_OCR_INFO* info)
{
    auto it = reply.find(proto::kStatusReply);
    const PlistDictionary* status = it == reply.end() ? nullptr : it->second.dictionary();
    auto value = status ? platform::EventInt32(*status, proto::kPageStatusKey) : std::nullopt;
    if (!value) {
        info->finished = true;
        return 0;
    }
    switch (*value) {
    case 0:
    case proto::kPageQueued:
    case proto::kPageWorking:
        platform::SleepMs(1);
        return 0;
    case proto::kPageDone: {
        // Decoded into a temporary, so an answer about another page leaves info as it was.
        QV_PDF_OCR_INFO temp;
        if (receiveAndDecodeData(reply, &temp) != 0) {
            info->finished = true;
        } else if (temp.iPageIndex == info->iPageIndex) {
            info->markerResult = std::move(temp.markerResult);
            info->ocrResult = std::move(temp.ocrResult);
            info->finished = temp.finished;
            info->markerError = temp.markerError;
        }
        return 0;
    }
    case proto::kPageUnknown: {
        const QV_SCANNING_SETTING& s = m_c.m_ScanningSettingForQVCrop;
        // The helper does not know the page, so it is sent again. The marker flag is 0 with marker
        // OCR off, 2 with iOCRMode 1, otherwise 1.
        const int32_t marker = s.iIsDoMarkerOCR == 1 ? (s.iOCRMode == 1 ? 2 : 1) : 0;
        return sendScanPageInfoToOCRProcess(info->pageFile, info->iPageIndex, marker, s.iSearchablePDFMode != 0);
    }
    default:
        info->finished = true;
        return 0;
    }
}

int QVOCRProcess::sendCheckPageStatusEventToOCRProcess(QV_PDF_OCR_INFO* info)
{
    PlistDictionary payload;
    payload[proto::kFileIndex] = info->iPageIndex;
    payload[proto::kPageIndex] = 0;
    PlistDictionary params;
    params[proto::kPageStatusParam] = std::move(payload);
    PlistDictionary reply;
    if (int rc = Send(proto::kPageStatus, std::move(params), &reply))
        return rc;
    return decodeDataForPageStatus(reply, info);
}

void QVOCRProcess::cancelOCR(int mode)
{
    // The finish event must go first: once the process id is 0, Send would drop it.
    sendScanFinishToOCRProcess(true);
    m_iOCRCancelRemoveFile = mode;
    m_c.m_bCreatePDFThreadCancel = true;
    disconnectWithOCRCtrl();
}

int QVOCRProcess::StartEventLink()
{
    if (m_receiver)
        return 0;
    const platform::EventTarget self = platform::EventTargetForName(proto::kManagerLinkBusName);
    auto receiver = std::make_unique<platform::EventReceiver>(self.busName, self.objectPath);
    using R = platform::ReceivedEvent;
    // The handlers are set before Start, so an early event finds them. The receiver becomes a
    // member only after a good start, which lets the next launch try again after a failure.
    receiver->SetHandler(proto::kClass, proto::kPageResult, [this](const R& r, PlistDictionary&) { OnPageResult(r); });
    receiver->SetHandler(proto::kClass, proto::kHelperEnd, [this](const R& r, PlistDictionary&) { OnHelperEnd(r); });
    if (int rc = receiver->Start()) {
        Log(__func__, "the OCR link cannot take its bus name, error " + std::to_string(rc));
        return rc;
    }
    m_receiver = std::move(receiver);
    return 0;
}

// Both the process id and the unique name must match, so events that arrive after
// disconnectWithOCRCtrl are refused. It locks m_linkMutex, which the caller must not hold.
bool QVOCRProcess::IsHelper(const platform::EventSender& sender) const
{
    const int32_t pid = m_iOCRControllerProID;
    std::lock_guard lock(m_linkMutex);
    if (pid > 0 && sender.pid == uint32_t(pid) && sender.uniqueName == m_helperConnection)
        return true;
    Log("IsHelper", "an OCR event from pid " + std::to_string(sender.pid) + " is not the helper's; ignored");
    return false;
}

void QVOCRProcess::OnPageResult(const platform::ReceivedEvent& received)
{
    if (!IsHelper(received.sender))
        return;
    QV_PDF_OCR_INFO result;
    if (receiveAndDecodeData(received.event.params, &result) != 0)
        return;
    const int32_t f = result.iPageIndex;
    {
        std::lock_guard lock(*g_OCRResultLock);
        auto& queue = m_c.m_arrPDFInfoForOCR;
        // Page numbers count from 1: with 3 records, 1 to 3 pass, while 0 and 4 are dropped.
        if (f < 1 || size_t(f) > queue.size())
            return;
        // Pages are recognised side by side and answer out of order: a later page's result
        // says nothing about an earlier one, which keeps waiting for its own.
        QV_PDF_OCR_INFO& record = queue[size_t(f) - 1];
        if (record.iPageIndex != f)
            return;
        record.markerResult = std::move(result.markerResult);
        record.ocrResult = std::move(result.ocrResult);
        record.markerError = result.markerError;
        record.searchableError = result.searchableError;
        record.ocrTime = result.ocrTime;
        record.finished = true;
    }
    m_pageCv.notify_all();
}

void QVOCRProcess::OnHelperEnd(const platform::ReceivedEvent& received)
{
    if (!IsHelper(received.sender))
        return;
    // A missing code counts as 0, a normal end. On an error the cancel is sent before the
    // disconnect, while Send still has a process id.
    const int32_t code = platform::EventInt32(received.event.params, proto::kEndParam).value_or(0);
    if (code != 0) {
        m_errorOCRProcess = kOCRErrHelperEnd;
        sendScanFinishToOCRProcess(true);
    }
    disconnectWithOCRCtrl();
    m_pageCv.notify_all();
}

} // namespace qv
