// The main thread's notification queue: the one road from any thread to the main thread.
// Entries wait in one list, so a post from the main thread and one from a worker keep
// their order; an entry posted with coalescing is absorbed by an equal one still waiting.
// The list is drained on the Qt main loop. While a modal message box is up (the probe
// says so) entries are sorted by the modal gate and those held back are delivered after
// the box has closed (ResumeAfterModal), not from inside the box's own loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/services/MonitorBridge.h"

namespace qv::app {

struct QVNotification {
    std::string name;
    const void* sender = nullptr;
    std::optional<UserInfo> userInfo;
};

// When the main thread posts an entry. WhenIdle and ASAP both wait for the loop's next turn.
enum class PostingStyle { WhenIdle = 1, ASAP = 2, Now = 3 };

// Which fields make two waiting entries equal for coalescing.
enum CoalesceMask : unsigned { kCoalesceNone = 0, kCoalesceOnName = 1, kCoalesceOnSender = 2 };

class MainThreadQueue {
public:
    using Handler = std::function<void(const QVNotification&)>;

    // Main thread, with the QCoreApplication already made.
    MainThreadQueue();
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Main thread: who receives the notifications; null drops them.
    void SetHandler(Handler handler);
    // Main thread: true while a modal message box is up.
    void SetModalProbe(std::function<bool()> probe);

    // Any thread. From the main thread with Now the entry is delivered before the call
    // returns; from another thread Now waits until the main thread has taken it.
    void Enqueue(QVNotification n, PostingStyle style, unsigned coalesceMask);
    // Any thread: the same without coalescing, and with coalescing on name and sender.
    void EnqueueNotificationOnMainThreadNoCoalescing(QVNotification n, PostingStyle style);
    void EnqueueNotificationOnMainThread(QVNotification n, PostingStyle style);

    // Main thread: delivers the entries waiting when it starts; later ones wait for the
    // next turn of the loop, so an entry that re-posts itself cannot starve the loop.
    void Drain();
    // Main thread: a modal box has closed; what it held back goes first.
    void ResumeAfterModal();

    // Any thread: entries waiting (not counting those held back by a box).
    size_t Pending() const;
    size_t HeldBack() const;

private:
    struct Entry;
    struct Waiter;
    class Pump;

    void Wake();
    void Dispatch(Entry& e);
    static bool Absorbs(const Entry& waiting, const QVNotification& n, unsigned mask);

    std::unique_ptr<Pump> m_pump;
    Handler m_handler;             // main thread
    std::function<bool()> m_modal; // main thread
    mutable std::mutex m_mutex;
    std::deque<Entry> m_pending;  // guarded by m_mutex
    std::deque<Entry> m_deferred; // guarded by m_mutex
    bool m_wakePosted = false;    // guarded by m_mutex
};

} // namespace qv::app
