// The system-power thread: its own event loop, on which logind's sleep notices arrive and the
// scan job controller's power handling runs (holding g_Lock, never waiting for the main
// thread). It holds the delay inhibitor while ready for sleep and the block inhibitor while
// the active device scans (checked every 200 ms while there is an active device; without
// one the check sleeps until a scanner is attached).
//
// Threads: made, started and stopped on the main thread; everything else on its own thread.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QTimer;

namespace qv {

namespace platform {
class LogindPower;
}

class QVScanController;

class QVSystemPower {
public:
    QVSystemPower(QVScanController& controller, QString busAddress);
    ~QVSystemPower();
    QVSystemPower(const QVSystemPower&) = delete;
    QVSystemPower& operator=(const QVSystemPower&) = delete;

    // Main thread: starts the thread and subscribes; false without logind (the thread stays off).
    bool Start();
    void Stop();
    // Any thread, after a scanner was attached: the block check runs again.
    void ScannerAttached();

    // What is held now (any thread).
    bool HoldsDelay() const { return m_holdsDelay; }
    bool HoldsBlock() const { return m_holdsBlock; }
    // How many sleep notices were handled (any thread; tests wait on it).
    int NoticesHandled() const { return m_notices; }

private:
    // Runs work on the power thread and waits for it, through a lock and a condition of ours:
    // Qt's blocking call waits on a futex the thread checker cannot see, and reads the
    // caller's stack after the work has returned.
    void RunOnThread(const std::function<void()>& work);
    void OnPrepareForSleep(bool before); // power thread
    void RefreshScanBlock();             // power thread

    QVScanController& m_c;
    QString m_address;
    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives on m_thread
    // RunOnThread's hand-over both ways.
    std::mutex m_handOver;
    std::condition_variable m_handedBack;
    platform::LogindPower* m_power = nullptr; // lives on m_thread
    QTimer* m_poll = nullptr;                  // lives on m_thread
    std::atomic<bool> m_holdsDelay{false};
    std::atomic<bool> m_holdsBlock{false};
    std::atomic<int> m_notices{0};
    bool m_running = false;
};

} // namespace qv
