// The page queue between a scan job's reading thread and its image thread, and the
// polling mutex wait the job threads and the PDF writer share.
//
// Every access to the queue holds *m_pQueueMutex; waits for the queue to change run on
// m_QueueChanged through the injectable clock, so they keep the design's poll periods
// as their longest sleep without spinning.
#include <cstdlib>

#include "devicectl/QVDevCtl.h"
#include "devicectl/scanjob/ScanJobLog.h"
#include "platform/clock/Clock.h"

namespace qv {

namespace {
constexpr auto kLockPollPeriod = std::chrono::milliseconds(100);
} // namespace

QVResult QVDevCtl::WaitForImageProcessArray(std::mutex* mutex, long sleepMicroseconds, long timeoutMilliseconds)
{
    if (!mutex) {
        JobConsoleLog(__LINE__, "WaitForImageProcessArray", kQVErrGeneral, "The value of pThreadMutex is null");
        return kQVErrGeneral;
    }
    const platform::Clock::Duration period =
        sleepMicroseconds > 0 ? platform::Clock::Duration(std::chrono::microseconds(sleepMicroseconds))
                              : platform::Clock::Duration(kLockPollPeriod);
    const auto start = platform::Now();
    for (;;) {
        if (mutex->try_lock())
            return kQVSuccess;
        if (timeoutMilliseconds >= 0 && platform::ElapsedMs(start, platform::Now()) >= timeoutMilliseconds)
            return kQVJobErrLockTimeout;
        platform::SleepFor(period);
    }
}

size_t QVDevCtl::PageQueueCount()
{
    std::lock_guard<std::mutex> lock(*m_pQueueMutex);
    return m_arrImageProcess.size();
}

void QVDevCtl::PageQueueAppend(QV_SCAN_IMAGE* page)
{
    std::lock_guard<std::mutex> lock(*m_pQueueMutex);
    m_arrImageProcess.push_back(page);
    m_bPageQueueUsed = true;
    m_QueueChanged.notify_all();
}

void QVDevCtl::PageQueueAppendEndOfJob()
{
    auto* end = new QV_SCAN_IMAGE();
    end->bEndOfJob = 1;
    PageQueueAppend(end);
}

void QVDevCtl::PageQueueEmpty()
{
    std::lock_guard<std::mutex> lock(*m_pQueueMutex);
    for (QV_SCAN_IMAGE* page : m_arrImageProcess) {
        std::free(page->pFaceData);
        std::free(page->pBackData);
        delete page;
    }
    m_arrImageProcess.clear();
    m_QueueChanged.notify_all();
}

void QVDevCtl::PageQueueWaitWhileAbove(size_t limit)
{
    std::unique_lock<std::mutex> lock(*m_pQueueMutex);
    while (m_arrImageProcess.size() > limit)
        platform::GetClock().WaitFor(lock, m_QueueChanged, kLockPollPeriod,
                                     [&] { return m_arrImageProcess.size() <= limit; });
}

} // namespace qv
