// The one thread that talks to the user's keychain. A keychain call may wait for as long as
// the desktop's keyring asks the user for a password (a new keyring, a locked one), so no
// other thread makes one: callers hand the call over here and wait for it, the main thread
// for a short while only. A call the caller stopped waiting for still runs, in order, and
// the answered handler tells that it has.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qv {

class KeychainThread {
public:
    enum class Outcome {
        Done,    // the call ran; what it wrote is there
        Pending, // the keychain has not answered in time: the call runs later
        Stopped  // the keychain is shut: the call did not run
    };
    // How long the application's main thread waits for an answer: within its stall budget.
    static constexpr std::chrono::milliseconds kMainThreadWait{50};

    static KeychainThread& Instance();
    ~KeychainThread();

    // The calling thread waits for at most `limit` from now on (the application's main thread).
    void BoundWaitsOfThisThread(std::chrono::milliseconds limit);
    void UnboundWaits();
    // Runs call here and waits for it: on the bound thread for its limit at most, on another
    // thread until it ran or the keychain shut. canWaitInLine false (reads): while an earlier
    // call keeps the keychain past its caller's wait, the bound thread's call is answered
    // Pending at once and not made.
    Outcome Run(std::function<void()> call, bool canWaitInLine);
    // Runs on this thread after a call answered Pending has run (the caller may try again).
    void SetAnsweredHandler(std::function<void()> handler);
    // Ends the call that waits (its prompt is dismissed), answers the queued ones (and any
    // made meanwhile) Stopped, and joins the thread: at the application's end, before what
    // the calls use is freed. A later call starts the thread again.
    void Stop();

private:
    struct Call {
        std::function<void()> run;
        bool done = false;
        bool stopped = false;
        bool abandoned = false; // its caller answered Pending
    };
    KeychainThread() = default;
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;     // the thread: a call queued, or stop
    std::condition_variable m_finished; // callers: a call ran
    std::deque<std::shared_ptr<Call>> m_queue;
    std::shared_ptr<Call> m_current;
    std::function<void()> m_answered;
    std::thread::id m_boundThread;
    std::chrono::milliseconds m_limit{0};
    bool m_stopping = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace qv
