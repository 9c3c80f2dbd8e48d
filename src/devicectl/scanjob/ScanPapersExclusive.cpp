// The in-memory reading loop and its image thread, for the oldest systems: the pages stay
// in memory, at most one page waits in the queue, and neither page files nor sheet
// records nor the image mutex are used. Queue accesses hold the queue mutex as in the
// file-based loops.
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/log/Log.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "devicectl/scanjob/ScanJobImaging.h"
#include "devicectl/scanjob/ScanJobLog.h"
#include "devicectl/scanjob/ScanJobSupport.h"
#include "platform/clock/Clock.h"

namespace qv {

namespace {

constexpr const char* kFn = "QVDevCtl::ScanPapers_Exclusive";
constexpr const char* kFnImage = "QVDeviceCtl::XferImage_Exclusive";

// One job on the reading thread: Run takes the device lock, RunSheets repeats ReadOneSheet until
// an error or the end, and EndJob joins the image thread and reports. The join must come before
// destruction, because destroying a joinable std::thread terminates the process.
class ExclusiveJob {
public:
    explicit ExclusiveJob(QVDevCtl* dev) : m_dev(dev) {}
    void Run();

private:
    QVResult RunSheets();
    QVResult ReadOneSheet(bool* done);
    void EndJob(QVResult b);
    void AppendEndOfJob();
    QVResult CheckError(QVResult code);

    QVDevCtl* m_dev;
    QVDeviceLock m_deviceLock;
    bool m_firstSheet = true;
    bool m_paperEnd = false;
    bool m_endRecordAppended = false;
    // Kept apart from m_firstSheet, which DoLoadPaper receives by pointer and may change; this one
    // stays true until the first pass has run to its end.
    bool m_firstPass = true;
    std::thread m_imageThread;
};

// The result can be 0 even for a failure code, so callers fall back to the original code in that
// case.
QVResult ExclusiveJob::CheckError(QVResult code)
{
    QVResult r = m_dev->DoCheckReturnError(code);
    if (r != 0)
        JobConsoleLog(__LINE__, kFn, r, "Check error");
    return r;
}

// Only a running image thread is sent the end-of-job record: a record left in the queue
// would end the next job's image thread before its first page.
void ExclusiveJob::AppendEndOfJob()
{
    // Both ReadOneSheet and EndJob come here; the flag keeps a second record out of the queue.
    if (m_imageThread.joinable() && !m_endRecordAppended) {
        m_dev->PageQueueAppendEndOfJob();
        m_endRecordAppended = true;
    }
}

void ExclusiveJob::Run()
{
    JobTraceLog(kFn, "Enter Function");
    m_dev->m_bScanning = true;
    // The mutexes are tested first because every queue access in the loop dereferences the queue
    // mutex. When this step fails, the device lock is not held and must not be released.
    QVResult r = (m_dev->m_pQueueMutex && m_dev->m_pImageMutex)
                     ? QVDeviceLock::Lock(m_dev->m_pobjQVUSBDriver, &m_deviceLock, 3)
                     : kQVErrGeneral;
    if (r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "Can not lock the device");
        ReportJobError(r);
    } else if ((r = m_dev->ScanPrepare()) != 0) {
        JobConsoleLog(__LINE__, kFn, r, "It's not prepared to scan");
        QVResult code = CheckError(r);
        m_deviceLock.Unlock();
        ReportJobError(code != 0 ? code : r);
    } else {
        EndJob(RunSheets());
    }
    m_dev->m_bScanning = false;
    JobTraceLog(kFn, "Exit Function");
}

QVResult ExclusiveJob::RunSheets()
{
    for (;;) {
        bool done = false;
        QVResult b = ReadOneSheet(&done);
        if (b != 0 || done)
            return b;
    }
}

// Each pass scans the sheet already loaded, then loads the next one. A paper end found by that
// second load therefore means that the page in hand is the last, and it is still queued before the
// job ends.
QVResult ExclusiveJob::ReadOneSheet(bool* done)
{
    uint64_t passStart = getCurrentTimes();
    if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
        JobConsoleLog(__LINE__, kFn, err, "Error returns to monitor");
        if (!m_firstSheet)
            return err;
    }
    if (m_firstSheet) {
        SendNotificationQueueToMonitor(FourCC("sssc"));
        if (QVResult r = m_dev->DoLoadPaper(&m_firstSheet, &m_paperEnd); r != 0) {
            JobConsoleLog(__LINE__, kFn, r, "Can not load paper");
            return r;
        }
    }
    // Catches a first load that finds no paper: no image thread runs yet, so AppendEndOfJob queues
    // nothing.
    if (m_paperEnd) {
        AppendEndOfJob();
        *done = true;
        return 0;
    }
    if (QVResult r = m_dev->DoStartScan(); r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "Can not start scan");
        return r;
    }
    auto* page = new QV_SCAN_IMAGE();
    if (QVResult r = m_dev->DoGetImageData(&page->pFaceData, &page->ulFaceSize, &page->pBackData, &page->ulBackSize);
        r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "Getting image data failed");
        std::free(page->pFaceData);
        std::free(page->pBackData);
        delete page;
        return r;
    }
    // For use only before the page is queued; after that the image thread may already be working
    // on it or have deleted it.
    auto dropPage = [&] {
        std::free(page->pFaceData);
        std::free(page->pBackData);
        delete page;
    };
    // The page in hand is dropped, but one already queued is still processed, since the end record
    // goes in behind it.
    if (m_dev->m_bStopScan) {
        dropPage();
        AppendEndOfJob();
        *done = true;
        return 0;
    }
    if (QVResult r = m_dev->DoAdjustmentAfterPageScan(m_firstPass, &page->ImageDataInfo); r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "The DoAdjustmentAfterPageScan() function returns an error");
        dropPage();
        return r;
    }
    if (QVResult r = m_dev->DoLoadPaper(&m_firstSheet, &m_paperEnd); r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "Can not load paper");
        dropPage();
        return r;
    }

    // With a limit of 0 the append waits for an empty queue once the queue has been used. The page
    // belongs to the queue from here on, so the error returns below must not free it.
    QueuePageAnnounced(m_dev, page, 0);

    // Started after the first append, so the thread finds a page at once. If the start fails, the
    // page stays queued until EndJob empties the queue.
    if (m_firstPass) {
        try {
            m_imageThread = std::thread(&QVDevCtl::XferImage_Exclusive, m_dev);
        } catch (const std::system_error&) {
            JobConsoleLog(__LINE__, kFn, kQVErrThreadSetup, "The pthread_create() function returns an error");
            return kQVErrThreadSetup;
        }
    }
    if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
        JobConsoleLog(__LINE__, kFn, err, "Error returns to monitor");
        return err;
    }
    if (m_paperEnd) {
        AppendEndOfJob();
        *done = true;
        return 0;
    }
    m_dev->DoScanDelay(m_firstPass, &passStart);
    m_firstPass = false;
    // The image thread removes a page only after processing it, so the next scan starts when this
    // page is finished. That keeps the pages held in memory down to one at a time.
    m_dev->PageQueueWaitWhileAbove(0);
    return 0;
}

void ExclusiveJob::EndJob(QVResult b)
{
    AppendEndOfJob();
    if (m_imageThread.joinable())
        m_imageThread.join();
    // Read after the join, so that a failure on the very last page is still seen.
    const QVResult jobError = m_dev->m_ulImageProcessError;
    QVResult code = 0;
    if (b == 0 && jobError == 0) {
        const QVResult e = m_dev->DoClearDeviceDataBuf(false);
        if (e == 0) {
            // The lock is given back before completion is announced, so the device is already free
            // when the receiver reacts.
            m_deviceLock.Unlock();
            if (QVImageScanServices* img = GetImageScanServices())
                img->scanComplete(nullptr, true);
            return;
        }
        JobConsoleLog(__LINE__, kFn, e, "Clearing device data buffer failed");
        code = CheckError(e);
        if (code == 0)
            code = e; // a failed job is never reported as 0
    } else {
        // An image thread that stopped on an error leaves records behind, such as the end-of-job
        // record. They must not reach the next job, and after the join nobody else is taking them.
        m_dev->PageQueueEmpty();
        // The image error comes first, since b may be only the same error passed back by
        // ReadOneSheet.
        if (jobError != 0) {
            JobConsoleLog(__LINE__, kFn, jobError, "Error returns to monitor");
            code = jobError;
        } else {
            code = CheckError(b);
            if (code == 0)
                code = b;
            if (code == kQVErrCoverOpen && !m_firstSheet) {
                JobConsoleLog(__LINE__, kFn, kQVJobErrCoverOpenLater, "Cover open and not first time");
                code = kQVJobErrCoverOpenLater;
            }
        }
        m_dev->DoClearDeviceDataBuf(true);
    }
    m_deviceLock.Unlock();
    ReportJobError(code);
}

} // namespace

void QVDevCtl::ScanPapers_Exclusive(QVDevCtl* device)
{
    if (!device)
        return;
    ExclusiveJob job(device);
    job.Run();
}

// Takes pages from the front of the queue until the end-of-job record or a processing error. The
// record being worked on stays in the queue until it is done, which is what holds back the reading
// thread.
void QVDevCtl::XferImage_Exclusive(QVDevCtl* dev)
{
    JobTraceLog(kFnImage, "Enter Function");
    bool firstPage = true;
    for (;;) {
        QV_SCAN_IMAGE* page;
        {
            std::unique_lock<std::mutex> lock(*dev->m_pQueueMutex);
            platform::GetClock().WaitFor(lock, dev->m_QueueChanged, kPageQueuePoll,
                                         [&] { return !dev->m_arrImageProcess.empty(); });
            // The wait also ends by timeout with nothing queued; looping again releases the mutex
            // in between.
            if (dev->m_arrImageProcess.empty())
                continue;
            page = dev->m_arrImageProcess.front();
        }
        auto removeFirst = [&] {
            std::lock_guard<std::mutex> lock(*dev->m_pQueueMutex);
            dev->m_arrImageProcess.erase(dev->m_arrImageProcess.begin());
            dev->m_QueueChanged.notify_all();
        };
        if (page->bEndOfJob) {
            // Finishing comes before the removal, so the queue does not look empty while output is
            // still being completed.
            dev->DoFinishImageProcessing();
            removeFirst();
            delete page;
            JobTraceLog(kFnImage, "Exit Function");
            return;
        }
        QV_IMAGE_PARAMS params{};
        params.pFaceData = page->pFaceData; // the image processing takes both buffers over
        params.pBackData = page->pBackData;
        page->pFaceData = page->pBackData = nullptr;
        FillImageParams(dev, *page, false, &params);
        void* option = nullptr;
        dev->DoPrepareOptionImageProcessParams(page, &option);
        params.pOptionParams = option;
        const QVResult r = dev->DoImageProcess(&params, firstPage);
        // Freed only now because params pointed to it during DoImageProcess; a null option is
        // harmless to free.
        std::free(option);
        removeFirst();
        delete page;
        if (r != 0) {
            JobConsoleLog(__LINE__, kFnImage, r, "The DoImageProcess() function returns an error");
            // The reading thread picks this up at its next check and ends the job; EndJob reads it
            // again after the join.
            dev->m_ulImageProcessError = r;
            return;
        }
        firstPage = false;
    }
}

} // namespace qv
