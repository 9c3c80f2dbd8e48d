/*
 * Carries notifications from any thread to one handler on the main thread. Enqueue adds an entry
 * to m_pending and Wake posts a Qt event unless one is already on its way; the Pump receives it
 * and calls Drain, which hands the entries one by one to Dispatch. While a box is up, Dispatch
 * delivers, drops or moves each entry to m_deferred, and ResumeAfterModal returns those to the
 * front. m_mutex guards the lists and the wake flag and is not held while the handler runs.
 */
#include "app/bridge/MainThreadQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include "app/bridge/CommandCodes.h"
#include "app/bridge/MainThreadCheck.h"

namespace qv::app {

// Released when its entry leaves the queue, for a worker that posted with Now.
struct MainThreadQueue::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false; // guarded by mutex
    void Release()
    {
        std::lock_guard lock(mutex);
        // Set under the lock, so a worker between its test and its wait cannot miss the signal.
        done = true;
        cv.notify_all();
    }
};

struct MainThreadQueue::Entry {
    QVNotification n;
    unsigned coalesceMask = 0;
    std::shared_ptr<Waiter> waiter;
};

// Lives on the main thread; each posted event is one drain of the queue.
class MainThreadQueue::Pump : public QObject {
public:
    explicit Pump(MainThreadQueue& q) : m_queue(q) {}
    static QEvent::Type EventType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() == EventType())
            m_queue.Drain();
    }

private:
    MainThreadQueue& m_queue;
};

// The pump belongs to the thread that constructs it, and Qt delivers its events there.
MainThreadQueue::MainThreadQueue() : m_pump(std::make_unique<Pump>(*this)) { AssertMainThread("MainThreadQueue"); }

MainThreadQueue::~MainThreadQueue()
{
    std::lock_guard lock(m_mutex);
    for (auto* list : {&m_pending, &m_deferred})
        for (Entry& e : *list)
            if (e.waiter)
                e.waiter->Release();
}

void MainThreadQueue::SetHandler(Handler handler) { m_handler = std::move(handler); }
void MainThreadQueue::SetModalProbe(std::function<bool()> probe) { m_modal = std::move(probe); }

// Each bit in mask adds a field that must match. User information is not compared: the waiting
// entry keeps its own and the new one's is discarded.
bool MainThreadQueue::Absorbs(const Entry& waiting, const QVNotification& n, unsigned mask)
{
    if (mask == kCoalesceNone || waiting.coalesceMask == kCoalesceNone)
        return false;
    if ((mask & kCoalesceOnName) && waiting.n.name != n.name)
        return false;
    if ((mask & kCoalesceOnSender) && waiting.n.sender != n.sender)
        return false;
    return true;
}

void MainThreadQueue::Enqueue(QVNotification n, PostingStyle style, unsigned coalesceMask)
{
    const bool onMain = IsMainThread();
    // Waiting here would block the very thread that has to drain the queue, so the entry is
    // dispatched at once, ahead of those already waiting.
    if (style == PostingStyle::Now && onMain) {
        Entry e{std::move(n), coalesceMask, nullptr};
        Dispatch(e);
        return;
    }
    std::shared_ptr<Waiter> waiter;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& w : m_pending)
            if (Absorbs(w, n, coalesceMask))
                return;
        // Shared by the entry and the blocked caller, so it lives until both have let go.
        if (style == PostingStyle::Now)
            waiter = std::make_shared<Waiter>();
        m_pending.push_back(Entry{std::move(n), coalesceMask, waiter});
    }
    Wake();
    if (waiter) {
        std::unique_lock lock(waiter->mutex);
        waiter->cv.wait(lock, [&] { return waiter->done; });
    }
}

void MainThreadQueue::EnqueueNotificationOnMainThreadNoCoalescing(QVNotification n, PostingStyle style)
{
    Enqueue(std::move(n), style, kCoalesceNone);
}

void MainThreadQueue::EnqueueNotificationOnMainThread(QVNotification n, PostingStyle style)
{
    Enqueue(std::move(n), style, kCoalesceOnName | kCoalesceOnSender);
}

void MainThreadQueue::Wake()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_wakePosted)
            return;
        m_wakePosted = true;
    }
    QCoreApplication::postEvent(m_pump.get(), new QEvent(Pump::EventType()));
}

void MainThreadQueue::Drain()
{
    AssertMainThread("MainThreadQueue::Drain");
    size_t count;
    {
        std::lock_guard lock(m_mutex);
        // Cleared before entries are taken, so a post made during the drain can ask for another
        // event.
        m_wakePosted = false;
        count = m_pending.size();
    }
    for (size_t i = 0; i < count; ++i) {
        std::optional<Entry> e;
        {
            std::lock_guard lock(m_mutex);
            // A handler may run a nested event loop whose own drain has already emptied the list.
            if (m_pending.empty())
                break;
            e.emplace(std::move(m_pending.front()));
            m_pending.pop_front();
        }
        Dispatch(*e);
    }
    if (Pending() != 0)
        Wake();
}

void MainThreadQueue::Dispatch(Entry& e)
{
    // Released before the handler runs, so a handler that opens a modal box does not hold the
    // worker until it closes.
    if (e.waiter)
        e.waiter->Release();
    e.waiter.reset();
    if (m_modal && m_modal()) {
        switch (ModalGateActionFor(e.n.name)) {
        case ModalGateAction::Deliver:
            break;
        case ModalGateAction::Drop:
            return;
        case ModalGateAction::Defer: {
            e.n.userInfo.reset();
            std::lock_guard lock(m_mutex);
            for (const Entry& d : m_deferred)
                if (Absorbs(d, e.n, kCoalesceOnName | kCoalesceOnSender))
                    return;
            // Even an entry posted without coalescing can absorb equal posts once it is back in
            // m_pending.
            e.coalesceMask = kCoalesceOnName | kCoalesceOnSender;
            m_deferred.push_back(std::move(e));
            return;
        }
        }
    }
    if (m_handler)
        m_handler(e.n);
}

void MainThreadQueue::ResumeAfterModal()
{
    AssertMainThread("MainThreadQueue::ResumeAfterModal");
    {
        std::lock_guard lock(m_mutex);
        if (m_deferred.empty())
            return;
        // Moving from back to front keeps the order: deferred A, B and pending C become A, B, C.
        while (!m_deferred.empty()) {
            m_pending.push_front(std::move(m_deferred.back()));
            m_deferred.pop_back();
        }
    }
    Wake();
}

size_t MainThreadQueue::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

size_t MainThreadQueue::HeldBack() const
{
    std::lock_guard lock(m_mutex);
    return m_deferred.size();
}

} // namespace qv::app
