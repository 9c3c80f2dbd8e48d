// The button-detector thread: every 100 ms it asks each open, idle scanner whether its
// scan button was pressed (the device class posts the press itself) and counts stalled
// polls; a scanner that stalls more than USB_ERROR_TIMES polls in a row is detached. The
// poll holds g_Lock for both slots and a device's lock only for that device's poll; the
// detach itself runs on the main thread, posted without waiting. While neither slot holds
// a scanner it sleeps until one is put there (Wake), so an idle application without
// scanners costs no wake-ups.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace qv {

class QVScanController;
class QVDevCtl;

// The thread's name as the system lists it.
inline constexpr const char* kButtonThreadName = "qv-scan-button";

class QVButtonDetector {
public:
    explicit QVButtonDetector(QVScanController& controller) : m_controller(controller) {}
    ~QVButtonDetector() { Stop(); }
    QVButtonDetector(const QVButtonDetector&) = delete;
    QVButtonDetector& operator=(const QVButtonDetector&) = delete;

    // Main thread: starts the thread; 0, or 0xD0010006 when it cannot be made.
    uint32_t Start();
    // Main thread: clears the running flag and joins the thread.
    void Stop();
    // Any thread, after a scanner was put into a slot: the sleeping poll starts again.
    void Wake();

private:
    enum class PollEnd { Done, Leave };
    void Run();
    // One slot's poll under g_Lock; Leave when the running flag was cleared meanwhile.
    PollEnd PollSlot(QVDevCtl* dev, int* errorCount, bool* pressed);
    void WaitForScanner();
    // The poll's interval, cut short by a stop; false once stopped.
    bool PauseWhileActive();

    QVScanController& m_controller;
    std::thread m_thread;
    std::mutex m_wakeMutex; // with m_wake: the sleep while no slot holds a scanner
    std::condition_variable m_wake;
};

} // namespace qv
