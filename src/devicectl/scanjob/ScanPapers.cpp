// The generic reading loop of a scan job: drives the scanner sheet by sheet through the
// device class's operations, writes each page into temporary files, records the sheet in
// the scan job controller's sheet array, queues the page for the image thread, and
// reports the end of the job exactly once.
//
// Lock order: the device lock, then the image mutex, then the queue mutex; the queue
// mutex is never held while this thread waits for anything else.
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "core/files/ScanTempFile.h"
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

constexpr const char* kFn = "QVDevCtl7342::ScanPapers";
constexpr size_t kQueueLimit = 100;
constexpr uint32_t kPDFPauseSize = 536870912; // 512 MiB
constexpr int64_t kPDFPauseMs = 2000;
constexpr uint8_t kHwKT900Usb = 16;

void ReportJobError(QVResult code)
{
    if (QVScanJobServices* job = GetScanJobServices())
        job->occurScanError(code);
}

struct PassBuffers {
    char* front = nullptr;
    uint32_t frontSize = 0;
    char* back = nullptr;
    uint32_t backSize = 0;
    void Free()
    {
        std::free(front);
        std::free(back);
        front = back = nullptr;
    }
};

// The state of one job on the reading thread.
class ScanJob {
public:
    explicit ScanJob(QVDevCtl* dev) : m_dev(dev) {}
    void Run();

private:
    QVResult RunSheets();
    QVResult ReadOneSheet(bool* done);
    QVResult WritePage(PassBuffers& buf, QV_SCAN_IMAGE* page);
    void PlaceSheet(const QV_SCAN_IMAGE& page, bool multiFeed, bool carrier, int carrierKind);
    void QueuePage(QV_SCAN_IMAGE* page);
    QVResult StartImageThread();
    void EndJob(QVResult b);
    QVResult CheckError(QVResult code);
    QVResult LoadNext(char* front, uint32_t frontSize, bool* carrier, int* carrierKind);

    QVDevCtl* m_dev;
    QVDeviceLock m_deviceLock;
    bool m_firstSheet = true;
    bool m_paperEnd = false;
    bool m_endRecordAppended = false;
    QVResult m_deferredLoadError = 0;
    uint16_t m_sheetNo = 1;
    std::thread m_imageThread;
};

QVResult ScanJob::CheckError(QVResult code)
{
    QVResult r = m_dev->DoCheckReturnError(code);
    if (r != 0)
        JobConsoleLog(__LINE__, kFn, r, "Check error");
    return r;
}

QVResult ScanJob::LoadNext(char* front, uint32_t frontSize, bool* carrier, int* carrierKind)
{
    if (m_dev->m_ucHardWareType == kHwKT900Usb) {
        if (auto* ex = dynamic_cast<QVPaperLoaderEx*>(m_dev))
            return ex->DoLoadPaperEx(&m_firstSheet, &m_paperEnd, front, long(frontSize), carrier, carrierKind);
    }
    return m_dev->DoLoadPaper(&m_firstSheet, &m_paperEnd);
}

void ScanJob::Run()
{
    JobTraceLog(kFn, "Enter Function");
    g_nPageCount = 0;
    if (g_nOCRCostTimesLogMode == 1) {
        const uint64_t now = getCurrentTimes();
        WriteLogToFile("------------------Quorvane Log For OCRProcess begin------------------\n");
        JobLogToFile("Scan is begin at %llu.\n", static_cast<unsigned long long>(now));
        dwStartScan = now;
    }
    m_dev->m_bScanning = true;

    // A lock that could not be had (the device left) is reported, never given back.
    QVResult r = (m_dev->m_pQueueMutex && m_dev->m_pImageMutex)
                     ? QVDeviceLock::Lock(m_dev->m_pobjQVUSBDriver, &m_deviceLock, 3)
                     : kQVErrGeneral; // not initialised
    if (r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "Can not lock the device");
        ReportJobError(r);
    } else if ((r = m_dev->ScanPrepare()) != 0) {
        JobConsoleLog(__LINE__, kFn, r, "It's not prepared to scan");
        QVResult code = CheckError(r);
        m_deviceLock.Unlock();
        ReportJobError(code != 0 ? code : r);
    } else {
        m_dev->PageQueueEmpty();
        EndJob(RunSheets());
    }
    m_dev->m_bScanning = false;
    JobTraceLog(kFn, "Exit Function");
}

QVResult ScanJob::RunSheets()
{
    for (;;) {
        bool done = false;
        QVResult b = ReadOneSheet(&done);
        if (b != 0 || done)
            return b;
    }
}

// One pass: the sheet in the scanner is read, the next one loaded, the page written and
// queued. *done is set when the job ends well after this pass.
QVResult ScanJob::ReadOneSheet(bool* done)
{
    uint64_t passStart = getCurrentTimes();
    if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
        JobConsoleLog(__LINE__, kFn, err, "Error return to monitor");
        if (!m_firstSheet)
            return err;
    }
    if (m_firstSheet) {
        SendNotificationQueueToMonitor(FourCC("sssc"));
        bool carrier = false;
        int kind = 0;
        if (QVResult r = LoadNext(nullptr, 0, &carrier, &kind); r != 0) {
            JobConsoleLog(__LINE__, kFn, r, "Can not loading paper");
            return r;
        }
        SendNotificationQueueToMonitor(FourCC("LoPa"));
        if (QVResult r = m_dev->DoStartScan(); r != 0) {
            JobConsoleLog(__LINE__, kFn, r, "Can not start to scan");
            return r;
        }
    }

    PassBuffers buf;
    bool carrier = false;
    int carrierKind = 0;
    QVDevCtl::WaitForImageProcessArray(m_dev->m_pImageMutex.get(), 0, -1);
    std::unique_lock<std::mutex> imageLock(*m_dev->m_pImageMutex, std::adopt_lock);
    if (QVResult r = m_dev->DoGetImageData(&buf.front, &buf.frontSize, &buf.back, &buf.backSize); r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "TheGetting image data failed");
        buf.Free();
        return r;
    }
    if (m_dev->m_bStopScan) {
        // The sheet in hand is dropped; the pages already queued are still processed.
        buf.Free();
        if (m_imageThread.joinable()) {
            m_dev->PageQueueAppendEndOfJob();
            m_endRecordAppended = true;
        }
        *done = true;
        return 0;
    }
    QV_IMAGEDATA_INFO info{};
    if (QVResult r = m_dev->DoAdjustmentAfterPageScan(m_sheetNo == 1, &info); r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "The DoAdjustmentAfterPageScan() function returns an error");
        buf.Free();
        return r;
    }
    if (m_dev->m_bChangeJPEGHeight) {
        const uint16_t lines = uint16_t(info.ulPageLength & 0xFFFF);
        if (buf.front && buf.frontSize)
            QvSvcChangeJPEGHeight(reinterpret_cast<uint8_t*>(buf.front), buf.frontSize, lines);
        if (buf.back && buf.backSize)
            QvSvcChangeJPEGHeight(reinterpret_cast<uint8_t*>(buf.back), buf.backSize, lines);
    }

    // Load the next sheet while this page is still in memory.
    QVResult r = LoadNext(buf.front, buf.frontSize, &carrier, &carrierKind);
    bool multiFeed = (r == kQVJobErrMultiFeed);
    const QVResult loadError = multiFeed ? 0 : r;
    if (!m_paperEnd)
        SendNotificationQueueToMonitor(FourCC("LoPa"));
    const uint8_t mixed = m_dev->m_stProp.MIXEDPAPERSIZE_SUPPORT;
    if (loadError != 0) {
        JobConsoleLog(__LINE__, kFn, loadError, "Can not load paper");
        if (!m_dev->m_bPaperEndChecked) {
            buf.Free();
            return loadError;
        }
        // The class has already ejected the sheet just read: keep its page, end after it.
        m_deferredLoadError = loadError;
    } else {
        if (mixed == 2 && multiFeed && m_dev->m_ucHardWareType != kHwKT900Usb)
            m_dev->DoJudgeCarrierSheetForUSSensor(buf.front, long(buf.frontSize), &carrier, &carrierKind);
        if (!m_paperEnd && (!multiFeed || mixed != 2 || carrier)) {
            if (QVResult s = m_dev->DoStartScan(); s != 0) {
                JobConsoleLog(__LINE__, kFn, s, "Can not start to scan");
                buf.Free();
                return s;
            }
        }
    }

    auto* page = new QV_SCAN_IMAGE();
    if (QVResult w = WritePage(buf, page); w != 0) {
        delete page;
        return w;
    }
    imageLock.unlock();
    page->ImageDataInfo = info;
    page->bEndOfJob = 0;

    PlaceSheet(*page, multiFeed, carrier, carrierKind);
    if (multiFeed && carrier)
        multiFeed = false; // a carrier sheet is no multi-feed
    QueuePage(page);

    if (QVScanJobServices* job = GetScanJobServices();
        job && job->pdfSimilarSize() >= kPDFPauseSize && !job->pdfMakeThreadLock())
        platform::SleepMs(kPDFPauseMs);

    if (m_sheetNo == 1) {
        if (QVResult t = StartImageThread(); t != 0)
            return t;
    }
    if (multiFeed && mixed == 2) {
        JobConsoleLog(__LINE__, kFn, kQVJobErrMultiFeed, "Multi feed and mixed paper size ");
        return kQVJobErrMultiFeed;
    }
    if (m_deferredLoadError != 0) {
        JobConsoleLog(__LINE__, kFn, m_deferredLoadError, "J3960 Load Paper is Error ");
        return m_deferredLoadError;
    }
    if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
        JobConsoleLog(__LINE__, kFn, err, "Error return to monitor");
        return err;
    }
    if (m_paperEnd) {
        m_dev->PageQueueAppendEndOfJob();
        m_endRecordAppended = true;
        *done = true;
        return 0;
    }
    m_dev->DoScanDelay(m_sheetNo == 1, &passStart);
    ++m_sheetNo;
    return 0;
}

// Writes the page's faces into files of the "ScanFiles" folder and frees their buffers.
// On failure the buffers are freed too and a front file already written stays on disk.
QVResult ScanJob::WritePage(PassBuffers& buf, QV_SCAN_IMAGE* page)
{
    auto failed = [&](int w) -> QVResult {
        buf.Free();
        const QVResult code = (w == int(kQVJobErrDiskFull) || w == int(kQVJobErrNoAccess)) ? QVResult(w)
                                                                                          : kQVJobErrPageFile;
        JobConsoleLog(__LINE__, kFn, code, "The WriteScanTempFile() function returns an error");
        return code;
    };
    std::filesystem::path url;
    int w = WriteScanTempFile(buf.front, buf.frontSize, &url, "ScanFiles", kScanTempBaseName, kScanTempKindJpeg);
    if (w != 0 || url.empty())
        return failed(w);
    std::free(buf.front);
    buf.front = nullptr;
    page->urlFaceFile = url;
    page->ulFaceSize = buf.frontSize;
    if (buf.back) {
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

void ScanJob::PlaceSheet(const QV_SCAN_IMAGE& page, bool multiFeed, bool carrier, int carrierKind)
{
    QVScanJobServices* job = GetScanJobServices();
    QVImageScanServices* img = GetImageScanServices();
    if (!job || !img)
        return;
    auto sheet = std::make_unique<QV_SHEET_IMG>();
    sheet->urlFaceScanFile = page.urlFaceFile;
    sheet->urlBackScanFile = page.urlBackFile;
    const int32_t scanCount = job->imfrScanCount();
    sheet->ulScanCount = uint32_t(scanCount);
    sheet->ulStatus = scanCount != 0 ? 3 : 1;
    sheet->ulCarrierKind = 1;
    sheet->ulHardWareType = m_dev->m_ucHardWareType;
    if (multiFeed) {
        sheet->bCarrierSheet = carrier ? 1 : 0;
        if (carrier) {
            sheet->ulA3Separate = m_dev->m_bA3Separate == 1 ? 1 : 0;
            sheet->ulCarrierKind = uint32_t(carrierKind);
        } else {
            sheet->ulStatus = 2;
        }
    }
    const int32_t index = img->imfrStartIndex() + m_sheetNo - 1;
    img->sheetArray().Insert(size_t(index < 0 ? 0 : index), std::move(sheet));
}

void ScanJob::QueuePage(QV_SCAN_IMAGE* page)
{
    bool used;
    {
        std::lock_guard<std::mutex> lock(*m_dev->m_pQueueMutex);
        used = m_dev->m_bPageQueueUsed;
    }
    // The very first page a device object queues is not announced.
    if (used) {
        SendNotificationQueueToMonitor(FourCC("ssih"));
        m_dev->PageQueueWaitWhileAbove(kQueueLimit - 1);
    }
    m_dev->PageQueueAppend(page);
}

QVResult ScanJob::StartImageThread()
{
    try {
        m_imageThread = std::thread(&QVDevCtl::XferImage, m_dev);
    } catch (const std::system_error&) {
        JobConsoleLog(__LINE__, kFn, kQVJobErrThread, "The pthread_create() function returns an error");
        return kQVJobErrThread;
    }
    return 0;
}

// The end of the job with code b: the image thread sees an end-of-job record and is
// joined, the device buffer is cleared, and the job is reported once.
void ScanJob::EndJob(QVResult b)
{
    const bool kT900 = m_dev->m_ucHardWareType == kHwKT900Usb;
    if (g_nOCRCostTimesLogMode == 1) {
        const uint64_t now = getCurrentTimes();
        JobLogToFile(" Scan is end at %llu.\n", static_cast<unsigned long long>(now));
        g_ui64ProcessTime_Scan = now - dwStartScan;
        dwStartImage = now;
    }
    SendNotificationQueueToMonitor(FourCC("ssso"));

    QVResult clearResult = 0;
    if (kT900) {
        if (b != 0)
            b = CheckError(b);
        if (b != 0 || m_dev->m_ulImageProcessError != 0) {
            m_dev->DoClearDeviceDataBuf(true);
        } else if ((clearResult = m_dev->DoClearDeviceDataBuf(false)) != 0) {
            JobConsoleLog(__LINE__, kFn, clearResult, "Clearing device data buffer failed");
        }
    }
    if (m_imageThread.joinable()) {
        if (!m_endRecordAppended)
            m_dev->PageQueueAppendEndOfJob();
        m_imageThread.join();
        // An image thread that stopped on a job error may leave records behind it.
        m_dev->PageQueueEmpty();
    }
    const QVResult jobError = m_dev->m_ulImageProcessError;
    if (kT900 && b == 0 && jobError == 0 && clearResult != 0)
        b = clearResult;

    QVResult code = 0;
    if (b == 0) {
        if (jobError != 0) {
            JobConsoleLog(__LINE__, kFn, jobError, "Error returns to monitor");
            code = jobError;
            if (!kT900)
                m_dev->DoClearDeviceDataBuf(true);
        } else if (QVResult e = kT900 ? 0 : m_dev->DoClearDeviceDataBuf(false); e != 0) {
            JobConsoleLog(__LINE__, kFn, e, "Clearing device data buffer failed");
            code = CheckError(e);
            if (code == 0)
                code = e; // a failed job is never reported as 0
        } else {
            m_deviceLock.Unlock();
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
        if (code == kQVJobErrCoverOpen && !m_firstSheet) {
            JobConsoleLog(__LINE__, kFn, kQVJobErrCoverOpenLater, "Cover open and not first time");
            code = kQVJobErrCoverOpenLater;
        }
        if (!kT900)
            m_dev->DoClearDeviceDataBuf(true);
    }
    m_deviceLock.Unlock();
    ReportJobError(code);
}

} // namespace

void QVDevCtl::ScanPapers(QVDevCtl* device)
{
    if (!device)
        return;
    ScanJob job(device);
    job.Run();
}

} // namespace qv
