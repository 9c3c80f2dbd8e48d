/*
 * Callers queue closures under one mutex, and a single lazily started thread runs them in order
 * with the mutex released. Each queued call is shared between its caller and the thread, so either
 * may let go of it first; its flags, guarded by that mutex, settle which answer the caller gets.
 * Stopping retires the thread by raising a generation number, so a later start can use a fresh
 * thread even while the old one is still stuck in a call.
 */
#include "core/keychain/KeychainThread.h"

#include "platform/keychain/SecretStore.h"

namespace qv {

KeychainThread& KeychainThread::Instance()
{
    static KeychainThread* instance = new KeychainThread;
    return *instance;
}

void KeychainThread::BoundWaitsOfThisThread(std::chrono::milliseconds limit)
{
    std::lock_guard lock(m_mutex);
    m_boundThread = std::this_thread::get_id();
    m_limit = limit;
}

void KeychainThread::UnboundWaits()
{
    std::lock_guard lock(m_mutex);
    // The default id equals no running thread's, so every caller then waits without a limit.
    m_boundThread = std::thread::id();
}

KeychainThread::Outcome KeychainThread::Run(std::function<void()> run, bool canWaitInLine, bool waitOnBoundThread)
{
    auto call = std::make_shared<Call>();
    call->run = std::move(run);
    std::unique_lock lock(m_mutex);
    const bool main = std::this_thread::get_id() == m_boundThread;
    // Tested under the same lock as the push below, so a call is either refused here or in the
    // queue for Stop to mark.
    if (m_stopped)
        return Outcome::Stopped;
    // The keychain is held (it asks the user): a read would only wait out the limit.
    if (main && !canWaitInLine && m_current &&
        (m_current->abandoned || std::chrono::steady_clock::now() - m_currentSince >= m_limit))
        return Outcome::Pending;
    // With a limit of 50 ms, a bound read arriving 60 ms into the current call has already been
    // answered Pending; one arriving at 20 ms is queued and waits up to 50 ms itself.
    EnsureThread();
    m_queue.push_back(call);
    m_wake.notify_one();
    if (main && !waitOnBoundThread) {
        call->abandoned = true;
        return Outcome::Pending;
    }
    const auto ran = [&] { return call->done || call->stopped; };
    if (main)
        m_finished.wait_for(lock, m_limit, ran);
    else
        m_finished.wait(lock, ran);
    // Tested before done: a call left behind by Stop may still finish later and carry both flags.
    if (call->stopped)
        return Outcome::Stopped;
    if (call->done)
        return Outcome::Done;
    call->abandoned = true;
    return Outcome::Pending;
}

void KeychainThread::EnsureThread()
{
    // Stop moves the handle out as it retires the loop, so a joinable one still serves this
    // generation.
    if (m_thread.joinable())
        return;
    std::promise<void> ended;
    m_threadEnded = ended.get_future();
    m_thread = std::thread([this, generation = m_generation, ended = std::move(ended)]() mutable {
        Loop(generation);
        ended.set_value();
    });
}

bool KeychainThread::Post(std::function<void()> run)
{
    auto call = std::make_shared<Call>();
    call->run = std::move(run);
    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return false;
    EnsureThread();
    m_queue.push_back(std::move(call));
    m_wake.notify_one();
    return true;
}

void KeychainThread::SetAnsweredHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_answered = std::move(handler);
}

void KeychainThread::Loop(uint64_t generation)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return generation != m_generation || !m_queue.empty(); });
        if (generation != m_generation)
            return;
        std::shared_ptr<Call> call = m_queue.front();
        m_queue.pop_front();
        m_current = call;
        m_currentSince = std::chrono::steady_clock::now();
        lock.unlock();
        call->run();
        lock.lock();
        call->run = nullptr; // what it captured (a password) goes now
        call->done = true;
        // After a Stop and Start, this may already be a newer thread's call.
        if (m_current == call)
            m_current.reset();
        m_finished.notify_all();
        // Stopped meanwhile: this thread is no longer the keychain's (a later start has
        // another).
        if (generation != m_generation)
            return;
        if (call->abandoned && m_answered) {
            // Copied and run unlocked, so the handler may itself Post or be replaced.
            std::function<void()> answered = m_answered;
            lock.unlock();
            answered();
            lock.lock();
        }
    }
}

void KeychainThread::Stop()
{
    std::unique_lock lock(m_mutex);
    if (m_stopped)
        return;
    m_stopped = true;
    ++m_generation;
    for (auto& call : m_queue) {
        call->stopped = true;
        call->run = nullptr;
    }
    m_queue.clear();
    m_finished.notify_all();
    m_wake.notify_all();
    // The call under way ends once its wait is cancelled, and its caller gets its answer; a
    // keyring that does not let it end holds the stop only for a bounded while.
    platform::SecretCancelCalls(true);
    const std::shared_ptr<Call> current = m_current;
    std::thread thread = std::move(m_thread);
    std::future<void> threadEnded = std::move(m_threadEnded);
    // The loop needs the mutex to finish its call.
    lock.unlock();
    if (!thread.joinable())
        return;
    // A join has no time limit, so the future is waited for first.
    if (threadEnded.wait_for(kStopWait) == std::future_status::ready) {
        thread.join();
        return;
    }
    // Left behind: nothing waits for its call any more.
    thread.detach();
    lock.lock();
    if (current && !current->done) {
        current->stopped = true;
        m_finished.notify_all();
    }
    if (m_current == current)
        m_current.reset();
}

void KeychainThread::Start()
{
    std::lock_guard lock(m_mutex);
    if (!m_stopped)
        return;
    m_stopped = false;
    platform::SecretCancelCalls(false);
}

} // namespace qv
