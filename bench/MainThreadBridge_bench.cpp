// A worker's post to its delivery on the Qt main loop: through the command bridge and its
// queue, beside a bare queued QMetaObject::invokeMethod, in the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "app/bridge/MainThreadBridge.h"
#include "app/bridge/MainThreadQueue.h"

namespace {

QCoreApplication& App()
{
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so all three
    // are static like the app itself.
    static int argc = 1;
    static char name[] = "MainThreadBridge_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// One thread that runs job each time it is fired.
class Worker {
public:
    explicit Worker(std::function<void()> job) : m_job(std::move(job)), m_thread([this] { Run(); }) {}
    // The flag is set under the mutex so the worker cannot miss it between its check and its wait.
    // A fire still pending is dropped, because Run looks at m_stop first.
    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_one();
        m_thread.join();
    }
    void Fire()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_fired;
        }
        m_cv.notify_one();
    }

private:
    void Run()
    {
        int done = 0;
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [&] { return m_stop || m_fired != done; });
            if (m_stop)
                return;
            // Takes over the whole count, so fires that pile up become one run: two fires before
            // the wake-up move done from 0 to 2 and run the job once. The benchmarks wait for each
            // delivery before firing again.
            done = m_fired;
            // The job runs unlocked, so Fire never waits for it.
            lock.unlock();
            m_job();
        }
    }
    std::function<void()> m_job;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_fired = 0;     // guarded by m_mutex
    bool m_stop = false; // guarded by m_mutex
    // Declared last, so the mutex and flags exist before Run starts.
    std::thread m_thread;
};

// A plain bool is enough as long as delivered is set by code that processEvents runs on this very
// thread.
void WaitOnMainLoop(const bool& delivered)
{
    while (!delivered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_BridgePostToDelivery(benchmark::State& state)
{
    App();
    qv::app::MainThreadQueue queue;
    int sender = 0;
    qv::app::MainThreadBridge bridge(queue, &sender);
    bool delivered = false;
    queue.SetHandler([&](const qv::app::QVNotification&) { delivered = true; });
    Worker worker([&] { bridge.SendNotificationQueueToMonitor(qv::FourCC("ussc"), 2); });
    for (auto _ : state) {
        delivered = false;
        worker.Fire();
        WaitOnMainLoop(delivered);
    }
}
// Wall time, because the main thread sleeps while it waits and its CPU time would leave that out.
BENCHMARK(BM_BridgePostToDelivery)->UseRealTime();

void BM_BareInvokeMethodToDelivery(benchmark::State& state)
{
    App();
    QObject receiver;
    bool delivered = false;
    Worker worker([&] {
        QMetaObject::invokeMethod(&receiver, [&] { delivered = true; }, Qt::QueuedConnection);
    });
    for (auto _ : state) {
        delivered = false;
        worker.Fire();
        WaitOnMainLoop(delivered);
    }
}
BENCHMARK(BM_BareInvokeMethodToDelivery)->UseRealTime();

} // namespace
