#include "core/keychain/KeychainThread.h"

#include "platform/keychain/SecretStore.h"

namespace qv {

KeychainThread& KeychainThread::Instance()
{
    static KeychainThread instance;
    return instance;
}

KeychainThread::~KeychainThread()
{
    Stop();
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
    m_boundThread = std::thread::id();
}

KeychainThread::Outcome KeychainThread::Run(std::function<void()> run, bool canWaitInLine)
{
    auto call = std::make_shared<Call>();
    call->run = std::move(run);
    std::unique_lock lock(m_mutex);
    const bool main = std::this_thread::get_id() == m_boundThread;
    if (m_stopping)
        return Outcome::Stopped;
    if (main && !canWaitInLine && m_current && m_current->abandoned)
        return Outcome::Pending;
    if (!m_thread.joinable()) {
        m_quit = false;
        m_thread = std::thread([this] { Loop(); });
    }
    m_queue.push_back(call);
    m_wake.notify_one();
    const auto ran = [&] { return call->done || call->stopped; };
    if (main)
        m_finished.wait_for(lock, m_limit, ran);
    else
        m_finished.wait(lock, ran);
    if (call->stopped)
        return Outcome::Stopped;
    if (call->done)
        return Outcome::Done;
    call->abandoned = true;
    return Outcome::Pending;
}

void KeychainThread::SetAnsweredHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_answered = std::move(handler);
}

void KeychainThread::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        m_current = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        m_current->run();
        lock.lock();
        std::shared_ptr<Call> call = std::move(m_current);
        call->run = nullptr; // what it captured (a password) goes now
        call->done = true;
        m_finished.notify_all();
        if (call->abandoned && !m_stopping && m_answered) {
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
    if (m_stopping)
        return;
    m_stopping = true;
    m_quit = true;
    for (auto& call : m_queue) {
        call->stopped = true;
        call->run = nullptr;
    }
    m_queue.clear();
    m_finished.notify_all();
    m_wake.notify_all();
    // The call under way ends once its wait is cancelled.
    platform::SecretCancelCalls(true);
    std::thread thread = std::move(m_thread);
    lock.unlock();
    if (thread.joinable())
        thread.join();
    lock.lock();
    platform::SecretCancelCalls(false);
    m_stopping = false;
}

} // namespace qv
