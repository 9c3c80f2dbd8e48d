// The page output of a reading pass (page files, sheet record, page queue, image thread)
// and the end of the job.
#include <cstdio>
#include <memory>
#include <system_error>

#include "core/files/ScanTempFile.h"
#include "core/log/Log.h"
#include "core/services/LogMode.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/QVDevCtlCommandLog.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJob.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "devicectl/scanjob/ScanJobLog.h"
#include "devicectl/scanjob/ScanJobSupport.h"
#include "platform/clock/Clock.h"

namespace qv {

namespace {

constexpr size_t kQueueLimit = 100;
constexpr uint8_t kHwKT900Usb = 16;
constexpr uint32_t kPDFPauseSize = 536870912; // 512 MiB
constexpr int64_t kPDFPauseMs = 2000;

} // namespace

// Writes the page's faces into files of the "ScanFiles" folder and frees their buffers.
// On failure the buffers are freed too and a front file already written stays on disk.
QVResult WriteScanPage(const char* fn, QVPassBuffers& buf, QV_SCAN_IMAGE* page)
{
    // Only the disk-full and folder-refused codes pass through. A write that answers 0 but gives
    // no path also ends here and becomes kQVJobErrPageFile, so a failure is not returned as
    // success.
    auto failed = [&](int w) -> QVResult {
        buf.Free();
        const QVResult code = (w == kUIErrDiskFull || w == kUIErrFolderRefused) ? QVResult(w)
                                                                                          : kQVJobErrPageFile;
        JobConsoleLog(__LINE__, fn, code, "The WriteScanTempFile() function returns an error");
        return code;
    };
    std::filesystem::path url;
    int w = WriteScanTempFile(buf.front, buf.frontSize, &url, "ScanFiles", kScanTempBaseName, kScanTempKindJpeg);
    if (w != 0 || url.empty())
        return failed(w);
    std::free(buf.front);
    // The pointer is cleared because a failure on the back face calls buf.Free(), which would
    // otherwise free the front block a second time.
    buf.front = nullptr;
    page->urlFaceFile = url;
    page->ulFaceSize = buf.frontSize;
    // Without a back buffer the page's back path and size are left as they were.
    if (buf.back) {
        // Cleared so that the front face's path cannot pass the empty check when the back write
        // yields no path.
        url.clear();
        w = WriteScanTempFile(buf.back, buf.backSize, &url, "ScanFiles", kScanTempBaseName, kScanTempKindJpeg);
        if (w != 0 || url.empty())
            return failed(w);
        std::free(buf.back);
        buf.back = nullptr;
        page->urlBackFile = url;
        page->ulBackSize = buf.backSize;
    }
    return 0;
}

QVResult QVScanJob::WritePage(QVPassBuffers& buf, QV_SCAN_IMAGE* page) { return WriteScanPage(m_fn, buf, page); }

// Sleeps at most once per call, for two seconds, and does not wait for the PDF to shrink; a PDF
// that stays large slows each pass that calls this. ReadOneSheet calls it after releasing the
// image mutex, so the sleep does not hold that lock.
void PauseForLargePdf()
{
    if (QVScanJobServices* job = GetScanJobServices();
        job && job->pdfSimilarSize() >= kPDFPauseSize && !job->pdfMakeThreadLock())
        platform::SleepMs(kPDFPauseMs);
}

void WriteEndScanLine()
{
    if (LOG_MODE.load() != 1)
        return;
    char line[80];
    std::snprintf(line, sizeof line, "===================== EndScan(%d) =====================", int(g_nPageCount.load()));
    LOG_VALUE value;
    value.text = line;
    QVDevCtlCommandLog::WriteToDeviceLog(value, QVDevCtlCommandLog::kText);
}

// Stores the start time that LogOcrScanEnd subtracts, so the two belong together as a pair around
// the reading.
void LogOcrScanBegin()
{
    if (g_nOCRCostTimesLogMode != 1)
        return;
    const uint64_t now = getCurrentTimes();
    WriteLogToFile("------------------Quorvane Log For OCRProcess begin------------------\n");
    JobLogToFile("Scan is begin at %llu.\n", static_cast<unsigned long long>(now));
    dwStartScan = now;
}

void LogOcrScanEnd()
{
    if (g_nOCRCostTimesLogMode != 1)
        return;
    const uint64_t now = getCurrentTimes();
    JobLogToFile(" Scan is end at %llu.\n", static_cast<unsigned long long>(now));
    // One clock reading ends the scan time and starts the image time, leaving no gap between them.
    // A start at 1000 and an end at 6000 give a scan time of 5000 and an image start of 6000.
    g_ui64ProcessTime_Scan = now - dwStartScan;
    dwStartImage = now;
}

// The thread object passed in must not be joinable, since assigning over a running std::thread
// terminates the program. When the start fails it stays not joinable, and EndJob then skips the
// join.
QVResult StartJobImageThread(const char* fn, QVDevCtl* dev, std::thread* thread)
{
    try {
        *thread = std::thread(&QVDevCtl::XferImage, dev);
    } catch (const std::system_error&) {
        JobConsoleLog(__LINE__, fn, kQVErrThreadSetup, "The pthread_create() function returns an error");
        return kQVErrThreadSetup;
    }
    return 0;
}

std::unique_ptr<QV_SHEET_IMG> NewSheetRecord(const QVDevCtl* dev, const QV_SCAN_IMAGE& page)
{
    auto sheet = std::make_unique<QV_SHEET_IMG>();
    sheet->urlFaceScanFile = page.urlFaceFile;
    sheet->urlBackScanFile = page.urlBackFile;
    QVScanJobServices* job = GetScanJobServices();
    const int32_t scanCount = job ? job->imfrScanCount() : 0;
    sheet->ulScanCount = uint32_t(scanCount);
    // Without the job services the scan count is 0, so the sheet gets status 1 as in a first scan.
    sheet->ulStatus = scanCount != 0 ? 3 : 1;
    sheet->ulCarrierKind = 1;
    sheet->ulHardWareType = dev->m_ucHardWareType;
    return sheet;
}

void PlaceSheetRecord(uint16_t sheetNo, std::unique_ptr<QV_SHEET_IMG> sheet)
{
    QVImageScanServices* img = GetImageScanServices();
    if (!img)
        return;
    // Sheet numbers start at 1 and indexes at 0: with a start index of 10, sheet 3 goes to index
    // 12. A negative result is placed at 0, as the cast to size_t would make it huge.
    const int32_t index = img->imfrStartIndex() + sheetNo - 1;
    img->sheetArray().Insert(size_t(index < 0 ? 0 : index), std::move(sheet));
}

// Runs before the page is queued, so the sheet's record is placed before the image thread can take
// that page from the queue.
void QVScanJob::PlaceSheet(const QV_SCAN_IMAGE& page, bool multiFeed, bool carrier, int carrierKind)
{
    if (!GetScanJobServices())
        return;
    std::unique_ptr<QV_SHEET_IMG> sheet = NewSheetRecord(m_dev, page);
    // The carrier flag and kind count only together with a multi-feed signal. A multi-feed without
    // a carrier replaces the status 1 or 3 with 2; a carrier sheet keeps its status and takes the
    // carrier kind instead.
    if (multiFeed) {
        sheet->bCarrierSheet = carrier ? 1 : 0;
        if (carrier) {
            sheet->ulA3Separate = m_dev->m_bA3Separate == 1 ? 1 : 0;
            sheet->ulCarrierKind = uint32_t(carrierKind);
        } else {
            sheet->ulStatus = 2;
        }
    }
    PlaceSheetRecord(m_sheetNo, std::move(sheet));
}

void QVScanJob::QueuePage(QV_SCAN_IMAGE* page)
{
    QueuePageAnnounced(m_dev, page, kQueueLimit - 1);
}

QVResult QVScanJob::StartImageThread() { return StartJobImageThread(m_fn, m_dev, &m_imageThread); }

// The end of the job with code b: the image thread sees an end-of-job record and is
// joined, the device buffer is cleared, and the job is reported once.
void QVScanJob::EndJob(QVResult b)
{
    // Chooses whether the buffer is cleared before or after the join. Each path through this
    // method clears it once, with true after an error and false after a good end.
    const bool clearEarly = m_clearEarly;
    // The kT900's command log closes each job with the sheets its class counted.
    if (!m_wifi && m_dev->m_ucHardWareType == kHwKT900Usb)
        WriteEndScanLine();
    LogOcrScanEnd();
    SendNotificationQueueToMonitor(FourCC("ssso"));

    QVResult clearResult = 0;
    if (clearEarly) {
        // A failure the class would not report still fails the job: it keeps its own code.
        if (b != 0) {
            if (QVResult mapped = CheckError(b); mapped != 0)
                b = mapped;
        }
        // The image thread may still be running here, so this is only the error known so far; it
        // is read again after the join.
        if (b != 0 || m_dev->m_ulImageProcessError != 0) {
            m_dev->DoClearDeviceDataBuf(true);
        } else if ((clearResult = m_dev->DoClearDeviceDataBuf(false)) != 0) {
            JobConsoleLog(__LINE__, m_fn, clearResult, "Clearing device data buffer failed");
        }
    }
    if (m_imageThread.joinable()) {
        // A reading pass that ended well has already queued the record. After an error it must be
        // added before the join, or an image thread waiting for it would hold this thread here.
        if (!m_endRecordAppended)
            m_dev->PageQueueAppendEndOfJob();
        m_imageThread.join();
        // An image thread that stopped on a job error may leave records behind it.
        m_dev->PageQueueEmpty();
    }
    // Read after the join so that an error set while the last pages were processed is included.
    const QVResult jobError = m_dev->m_ulImageProcessError;
    // A failed clear counts only when reading and image processing both went well, so it cannot
    // hide an earlier cause.
    if (clearEarly && b == 0 && jobError == 0 && clearResult != 0)
        b = clearResult;

    QVResult code = 0;
    // A reading error takes precedence: when b is not 0, the image thread's error is not the one
    // reported.
    if (b == 0) {
        if (jobError != 0) {
            JobConsoleLog(__LINE__, m_fn, jobError, "Error returns to monitor");
            code = jobError;
            if (!clearEarly)
                m_dev->DoClearDeviceDataBuf(true);
        } else if (QVResult e = clearEarly ? 0 : m_dev->DoClearDeviceDataBuf(false); e != 0) {
            JobConsoleLog(__LINE__, m_fn, e, "Clearing device data buffer failed");
            code = CheckError(e);
            if (code == 0)
                code = e; // a failed job is never reported as 0
        } else {
            // The good end unlocks the device before it announces completion, and returns so that
            // ReportJobError is not reached. With the device disconnected, completion is not
            // announced.
            Unlock();
            QVScanJobServices* job = GetScanJobServices();
            QVImageScanServices* img = GetImageScanServices();
            if (job && img && job->isDeviceConnected())
                img->scanComplete(nullptr, true);
            return;
        }
    } else {
        code = CheckError(b);
        if (code == 0)
            code = b; // a failed job is never reported as 0
        // Compares the code after CheckError, and m_firstSheet separates a cover opened before the
        // first sheet from one opened during the job, which has its own code.
        if (code == kQVErrCoverOpen && !m_firstSheet) {
            JobConsoleLog(__LINE__, m_fn, kQVJobErrCoverOpenLater, "Cover open and not first time");
            code = kQVJobErrCoverOpenLater;
        }
        if (!clearEarly)
            m_dev->DoClearDeviceDataBuf(true);
    }
    // The lock is given up before the report, in the same order as on the good path.
    Unlock();
    ReportJobError(code);
}

} // namespace qv
