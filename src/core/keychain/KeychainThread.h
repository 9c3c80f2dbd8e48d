// The one thread that talks to the user's keychain. A keychain call may wait for as long as
// the desktop's keyring asks the user for a password (a new keyring, a locked one), so no
// other thread makes one: callers hand the call over here and wait for it, the main thread
// for a short while only. A call the caller stopped waiting for still runs, in order, and
// the answered handler tells that it has.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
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
    // How long Stop waits for the call under way to end once it is cancelled.
    static constexpr std::chrono::milliseconds kStopWait{300};

    // Never destroyed: a call that never returns is left behind at the end, and what it comes
    // back to must still be there.
    static KeychainThread& Instance();

    // The calling thread waits for at most `limit` from now on (the application's main thread).
    void BoundWaitsOfThisThread(std::chrono::milliseconds limit);
    void UnboundWaits();
    // Runs call here and waits for it: on the bound thread for its limit at most, on another
    // thread until it ran or the keychain shut. canWaitInLine false (reads): while an earlier
    // call keeps the keychain past the bound thread's limit, the bound thread's call is
    // answered Pending at once and not made. waitOnBoundThread false (a write whose outcome
    // the caller does not need): the bound thread's call is queued and answered Pending at once.
    Outcome Run(std::function<void()> call, bool canWaitInLine, bool waitOnBoundThread = true);
    // Runs call here later; no caller waits for it on any thread. false when the keychain is
    // shut (the call does not run).
    bool Post(std::function<void()> call);
    // Runs on this thread after a call answered Pending has run (the caller may try again).
    void SetAnsweredHandler(std::function<void()> handler);
    // Ends the call that waits (one at the keyring's unlock prompt stops waiting for the
    // user, whose prompt stays up), answers the queued calls Stopped, and so every call made
    // later until Start. The call under way gets kStopWait to end (its caller then has its
    // answer); one that does not return (a keyring that never answers) is left behind on its
    // thread, and its caller is answered Stopped.
    void Stop();
    // Takes calls again after a Stop (the application's start).
    void Start();

private:
    struct Call {
        std::function<void()> run;
        bool done = false;
        bool stopped = false;
        bool abandoned = false; // its caller answered Pending
    };
    KeychainThread() = default;
    ~KeychainThread() = default;
    void Loop(uint64_t generation);
    // Starts the thread unless it runs; m_mutex held.
    void EnsureThread();

    std::mutex m_mutex;
    std::condition_variable m_wake;     // the thread: a call queued, or stop
    std::condition_variable m_finished; // callers: a call ran, or stop
    std::deque<std::shared_ptr<Call>> m_queue;
    std::shared_ptr<Call> m_current;
    std::chrono::steady_clock::time_point m_currentSince; // when m_current was taken
    std::function<void()> m_answered;
    std::thread::id m_boundThread;
    std::chrono::milliseconds m_limit{0};
    bool m_stopped = false;
    // Bumped by each Stop: a thread of an earlier generation takes nothing more.
    uint64_t m_generation = 0;
    std::thread m_thread;
    std::future<void> m_threadEnded; // ready once m_thread's loop has returned
};

} // namespace qv
