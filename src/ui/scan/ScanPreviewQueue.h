// The scan window's preview queue: device threads append the page previews of a running
// scan, the window's 0.1 s tick on the main thread takes them off in order and draws them.
// The queue, its "accepting" state and the paper type that filters previews are read and
// changed only under the one lock the scan job controller shares for previews
// (g_imgArrayLock), so a preview that arrives after the scanning layout ended is freed,
// never drawn into the next job's strip.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/services/MonitorBridge.h"

namespace qv::ui {

class ScanPreviewQueue {
public:
    // lock: finds the shared preview lock (not owned) at each use.
    explicit ScanPreviewQueue(std::function<std::mutex&()> lock) : m_lock(std::move(lock)) {}
    explicit ScanPreviewQueue(std::mutex& lock) : m_lock([&lock]() -> std::mutex& { return lock; }) {}
    ~ScanPreviewQueue();

    // Any thread. Queued while accepting; freed otherwise, and a page preview (type 2) is
    // freed while the scan's paper type is 0 (missing).
    void push(std::unique_ptr<QVScanPreview> preview);
    // Main thread: accepting from the scanning layout until the continue layout or closing.
    void setAccepting(bool accepting, int paperType);
    // Main thread: every record queued when the call starts goes to draw, in order, with
    // the lock held (a device thread that delivers meanwhile waits). Answers how many.
    size_t drain(const std::function<void(QVScanPreview&)>& draw);
    // Any thread: nothing queued (read under the lock).
    bool empty() const;
    bool accepting() const { return m_accepting.load(); }

private:
    std::function<std::mutex&()> m_lock;
    std::deque<std::unique_ptr<QVScanPreview>> m_queue; // guarded by m_lock
    int m_paperType = 0;                                // guarded by m_lock
    std::atomic<bool> m_accepting{false};               // written under m_lock
};

} // namespace qv::ui
