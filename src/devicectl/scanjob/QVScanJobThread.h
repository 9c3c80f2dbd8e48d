// The handle of a device object's scan job reading thread. The device class's
// CreateMainScanThread starts the job's reading loop through it; starting the next job
// first joins the thread of the previous one, which has already ended, so no reading
// thread is ever left behind unjoined.
#pragma once

#include <thread>

#include "core/ResultCodes.h"

namespace qv {

class QVDevCtl;

using QVScanThreadEntry = void (*)(QVDevCtl* device);

class QVScanJobThread {
public:
    QVScanJobThread() = default;
    // Waits for a job still running: the owner releases its device before it goes away.
    ~QVScanJobThread() { Join(); }
    QVScanJobThread(const QVScanJobThread&) = delete;
    QVScanJobThread& operator=(const QVScanJobThread&) = delete;

    // Main thread: starts entry(device) on a new thread; 0xD0010006 when no thread can be made.
    QVResult Start(QVScanThreadEntry entry, QVDevCtl* device);
    // Main thread: waits until the last started thread has ended.
    void Join();

private:
    std::thread m_thread; // main thread only
};

} // namespace qv
