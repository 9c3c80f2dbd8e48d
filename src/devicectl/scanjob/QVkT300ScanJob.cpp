// The kT300's reading loops on USB and over Wi-Fi: the start and end of a job, the steps
// of one sheet, the wait for a further sheet and the single-sheet passes. The pipelined
// passes are in QVkT300ScanJobMulti.cpp.
#include "devicectl/scanjob/QVkT300ScanJob.h"

#include "core/log/Log.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "devicectl/scanjob/ScanJobImaging.h"
#include "devicectl/scanjob/ScanJobLog.h"
#include "platform/clock/Clock.h"

namespace qv {

namespace {

constexpr size_t kQueueLimit = 100;
constexpr int64_t kWaitPollMs = 100;
constexpr QVResult kImmediateStop = 0xD0040060;
constexpr QVResult kWifiSocketError = 0x10002;
constexpr QVResult kWifiScannerLost = 0xD00400D0; // the connection or the battery gave out
constexpr int32_t kLowBattery = 2;
constexpr int32_t kNoEdgeDetail = 0x50;

} // namespace

QVkT300ScanJob::QVkT300ScanJob(QVDevCtl* dev, QVkT300ScanOps* ops, QVPaperLoaderEx* loader, const char* fn)
    : m_fn(fn), m_dev(dev), m_ops(ops), m_loader(loader), m_lock(dev, nullptr)
{
}

QVkT300ScanJob::QVkT300ScanJob(QVDevCtl* dev, QVkT300ScanOps* ops, QVWifiScanOps* wifi,
                               QVkT300WifiScanOps* wifiKT300, const char* fn)
    : m_fn(fn), m_dev(dev), m_ops(ops), m_wifi(wifi), m_wifiKT300(wifiKT300), m_lock(dev, wifi)
{
}

QVkT300ScanJob::QVkT300ScanJob(QVDevCtl* dev, QVkT300ScanOps* ops, QVSlotFeeder* feeder, const char* fn)
    : m_fn(fn), m_dev(dev), m_ops(ops), m_feeder(feeder), m_lock(dev, nullptr)
{
}

QVResult QVkT300ScanJob::Lock() { return m_lock.Lock(); }

void QVkT300ScanJob::Unlock() { m_lock.Unlock(); }

// The preparation. Over Wi-Fi a continued scan whose scanner job is still open reads at
// once; otherwise the job is prepared and the scanner's job opened.
QVResult QVkT300ScanJob::Prepare()
{
    if (!m_wifi) {
        if (QVResult r = m_dev->ScanPrepare(); r != 0) {
            JobConsoleLog(__LINE__, m_fn, r, "It's not prepared to scan");
            return r;
        }
        return 0;
    }
    QVScanJobServices* job = GetScanJobServices();
    if (job && job->continueScan() && !job->errorContinueScan()) {
        m_dev->m_ulSheetImgIndex = 0;
        return 0;
    }
    if (job)
        job->resetErrorContinueScan();
    m_dev->DoClearDeviceDataBuf(true);
    if (QVResult r = m_dev->ScanPrepare(); r != 0) {
        JobConsoleLog(__LINE__, m_fn, r, "It's not prepared to scan");
        return r;
    }
    if (QVResult r = m_dev->DoBatch(true); r != 0) {
        JobConsoleLog(__LINE__, m_fn, r, "StartJob is failed");
        return r;
    }
    return 0;
}

QVResult QVkT300ScanJob::CheckError(QVResult code)
{
    const QVResult r = m_dev->DoCheckReturnError(code);
    if (r != 0)
        JobConsoleLog(__LINE__, m_fn, r, "Check error");
    return r;
}

void QVkT300ScanJob::ReleaseImageMutex()
{
    if (m_imageMutexHeld) {
        m_dev->m_pImageMutex->unlock();
        m_imageMutexHeld = false;
    }
}

void QVkT300ScanJob::AppendEndRecord()
{
    m_dev->PageQueueAppendEndOfJob();
    m_endRecordAppended = true;
}

// Steps 2 to 5: the device lock, the preparation and the job's settings. False when the
// job has already ended.
bool QVkT300ScanJob::Begin()
{
    JobTraceLog(m_fn, "Enter Function");
    if (!m_feeder)
        g_nPageCount = 0;
    LogOcrScanBegin();
    m_dev->m_bScanning = true;
    QVResult r = Lock();
    if (r != 0) {
        // No lock was had, so none is given back.
        JobConsoleLog(__LINE__, m_fn, r, "Can not lock the device");
        ReportJobError(r);
        return false;
    }
    if ((r = Prepare()) != 0) {
        QVResult code = CheckError(r);
        if (code == 0)
            code = r; // a failed job is never reported as 0
        if (m_feeder)
            m_feeder->ForgetAdfState();
        Unlock();
        m_ops->DeleteLastScannedA3SheetImage();
        ReportJobError(code);
        return false;
    }
    m_dev->PageQueueEmpty();
    if (QVScanJobServices* job = GetScanJobServices())
        m_continueFeeding = job->continueFeeding();
    if (QVImageScanServices* img = GetImageScanServices())
        m_procType = img->a3PageSizeProperty().procType;
    return true;
}

void QVkT300ScanJob::Run()
{
    if (m_ops->isMultiScan()) {
        RunMultiScan();
        return;
    }
    if (Begin()) {
        const QVResult b = SinglePasses();
        m_feeder ? EndJ2180Job(b) : EndJob(b);
    }
    m_dev->m_bScanning = false;
    JobTraceLog(m_fn, "Exit Function");
}

// The A3 flag rule: a carrier sheet read while no first half waits starts a pair when the
// halves are to be united; any other sheet ends it.
void QVkT300ScanJob::ApplyA3Rule()
{
    m_carrier = false;
    m_carrierKind = 0;
    if (m_dev->IsA3CarrierSheetSize(m_info.ulPageLength))
        m_dev->DoJudgeCarrierSheetForUSSensor(m_buf.front, long(m_buf.frontSize), &m_carrier, &m_carrierKind);
    m_ops->SetA3Flag(m_carrier && !m_ops->A3Flag() && m_procType == 1);
}

// Steps 10 to 13 (the pipelined loop's 17 to 20): the image data, the page information and
// the wait until the sheet has left the device.
QVResult QVkT300ScanJob::ReadSheet(bool firstForAdjust, bool* stopped)
{
    *stopped = false;
    m_buf = {};
    m_info = {};
    if (!m_imageMutexHeld) {
        QVDevCtl::WaitForImageProcessArray(m_dev->m_pImageMutex.get(), 0, -1);
        m_imageMutexHeld = true;
    }
    if (QVResult r = m_dev->DoGetImageData(&m_buf.front, &m_buf.frontSize, &m_buf.back, &m_buf.backSize); r != 0) {
        JobConsoleLog(__LINE__, m_fn, r, m_feeder ? "Getting image data failed" : "TheGetting image data failed");
        if (m_feeder)
            Eject();
        // Over Wi-Fi the immediate stop is posted at the end of the job.
        if (r == kImmediateStop && !m_wifi)
            SendNotificationQueueToMonitor(FourCC("bapo"));
        m_buf.Free();
        ReleaseImageMutex();
        return r;
    }
    // The job's end (the application quits) keeps the sheet just read; a user's Stop drops it.
    if (m_dev->m_bStopScan && !m_dev->EndingJob()) {
        m_buf.Free();
        const QVResult ejected = m_feeder ? Eject() : 0;
        m_ops->DeleteLastScannedA3SheetImage();
        if (m_imageThread.joinable())
            AppendEndRecord();
        ReleaseImageMutex();
        *stopped = true;
        return ejected;
    }
    if (QVResult r = m_dev->DoAdjustmentAfterPageScan(firstForAdjust, &m_info); r != 0) {
        JobConsoleLog(__LINE__, m_fn, r, "The DoAdjustmentAfterPageScan() function returns an error");
        if (m_feeder)
            Eject();
        m_buf.Free();
        ReleaseImageMutex();
        return r;
    }
    if (m_feeder) {
        // The J2180 ejects the sheet it has read; that is its end-paper check.
        if (QVResult r = Eject(); r != 0) {
            m_buf.Free();
            ReleaseImageMutex();
            return r;
        }
        return 0;
    }
    if (m_wifiKT300 && m_multi) {
        bool ignored = false;
        if (QVResult r = m_wifiKT300->NeedLoadPaper(&m_needStart, &ignored); r != 0) {
            JobConsoleLog(__LINE__, m_fn, r, "NeedLoadPaper failed");
            m_buf.Free();
            ReleaseImageMutex();
            return r;
        }
    }
    // The first-sheet flag: while it is set the sheet cannot be in the device any more.
    // Over Wi-Fi the scanner sees to it itself.
    if (QVResult r = m_wifi ? 0 : m_ops->DoEndPaperCheck(&m_firstSheet); r != 0) {
        JobConsoleLog(__LINE__, m_fn, r, "DoEndPaperCheck Error");
        m_buf.Free();
        ReleaseImageMutex();
        return r;
    }
    return 0;
}

// Steps 15 to 18: the page files, the sheet record, the queue and the image thread. The
// image mutex is released once the files are written.
QVResult QVkT300ScanJob::OutputPage()
{
    if (m_dev->m_bChangeJPEGHeight && !m_feeder) {
        const uint16_t lines = uint16_t(m_info.ulPageLength & 0xFFFF);
        if (m_buf.front && m_buf.frontSize)
            QvSvcChangeJPEGHeight(reinterpret_cast<uint8_t*>(m_buf.front), m_buf.frontSize, lines);
        if (m_buf.back && m_buf.backSize)
            QvSvcChangeJPEGHeight(reinterpret_cast<uint8_t*>(m_buf.back), m_buf.backSize, lines);
    }
    auto* page = new QV_SCAN_IMAGE();
    if (QVResult w = WriteScanPage(m_fn, m_buf, page); w != 0) {
        delete page;
        ReleaseImageMutex();
        return w;
    }
    ReleaseImageMutex();
    page->ImageDataInfo = m_info;
    page->bEndOfJob = 0;
    page->bA3Pair = m_a3Pair ? 1 : 0;

    std::unique_ptr<QV_SHEET_IMG> sheet = NewSheetRecord(m_dev, *page);
    sheet->bA3FirstHalf = m_ops->A3Flag() ? 1 : 0;
    sheet->bCarrierSheet = m_carrier ? 1 : 0;
    if (m_carrier) {
        sheet->ulA3Separate = m_dev->m_bA3Separate == 1 ? 1 : 0;
        sheet->ulCarrierKind = uint32_t(m_carrierKind);
    }
    PlaceSheetRecord(m_sheetNo, std::move(sheet));
    QueuePageAnnounced(m_dev, page, kQueueLimit - 1);
    // No further sheet follows the job's end: nothing to hold back.
    if (!m_dev->EndingJob())
        PauseForLargePdf();
    if (m_sheetNo == 1)
        return StartJobImageThread(m_fn, m_dev, &m_imageThread);
    return 0;
}

// The checks every round of a sheet wait starts with: true when the wait ends, with *result.
// A stop or an empty page queue ends the paper; a job error ends the job.
bool QVkT300ScanJob::WaitEnds(QVResult* result)
{
    *result = 0;
    if (m_dev->m_bStopScan) {
        m_paperEnd = true;
        return true;
    }
    if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
        JobConsoleLog(__LINE__, m_fn, err, "Error returns to monitor");
        *result = err;
        return true;
    }
    if (m_dev->PageQueueCount() < 1) {
        m_paperEnd = true;
        return true;
    }
    return false;
}

// Step 21: polls the slot every 100 ms while the image thread still has pages. A waiting
// first half of a carrier pair and a seen button keep the loop from reading.
QVResult QVkT300ScanJob::WaitForSheet(bool* readNext)
{
    *readNext = false;
    for (QVResult end = 0;;) {
        if (WaitEnds(&end))
            return end;
        bool sheetReady = false, button = false;
        if (QVResult r = m_ops->ReadSlot(&sheetReady, &button); r != 0) {
            JobConsoleLog(__LINE__, m_fn, r, "(J2180) Getting ADF information failed");
            return r;
        }
        m_paperEnd = !sheetReady;
        if (button && !m_buttonSeen) {
            SendNotificationQueueToMonitor(FourCC("baip"));
            m_buttonSeen = true;
        }
        if (!m_paperEnd && !m_ops->A3Flag() && !m_buttonSeen) {
            *readNext = true;
            return 0;
        }
        platform::SleepMs(kWaitPollMs);
    }
}

QVResult QVkT300ScanJob::SinglePasses()
{
    for (;;) {
        uint64_t passStart = getCurrentTimes();
        if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
            JobConsoleLog(__LINE__, m_fn, err, m_feeder ? "Error returns to monitor" : "Error return to monitor");
            if (!m_firstSheet)
                return err;
        }
        if (m_firstSheet) {
            SendNotificationQueueToMonitor(FourCC("sssc"));
            // A J2180 failure after this counts as one after the first sheet.
            if (m_feeder)
                m_firstSheet = false;
        }
        if (m_feeder) {
            if (QVResult r = m_feeder->PaperControl(true); r != 0) {
                JobConsoleLog(__LINE__, m_fn, r, "PaperControl failed");
                return r;
            }
            SendNotificationQueueToMonitor(FourCC("LoPa"));
            QVDevCtl::WaitForImageProcessArray(m_dev->m_pImageMutex.get(), 0, -1);
            m_imageMutexHeld = true;
        } else if (!m_wifi) {
            // Every pass feeds the sheet at the slot; a paper end it reports is judged by the wait.
            if (QVResult r = m_loader->DoLoadPaperEx(&m_firstSheet, &m_paperEnd, nullptr, 0, nullptr, nullptr);
                r != 0) {
                JobConsoleLog(__LINE__, m_fn, r, "Can not loading paper");
                return r;
            }
            SendNotificationQueueToMonitor(FourCC("LoPa"));
        }
        if (QVResult r = m_dev->DoStartScan(); r != 0) {
            JobConsoleLog(__LINE__, m_fn, r, "Can not start to scan");
            ReleaseImageMutex();
            return r;
        }
        if (m_wifi) {
            m_wifiStarted = true;
            SendNotificationQueueToMonitor(FourCC("LoPa"));
        }
        bool stopped = false;
        if (QVResult r = ReadSheet(m_sheetNo == 1, &stopped); r != 0 || stopped)
            return r;
        ApplyA3Rule();
        if (QVResult r = OutputPage(); r != 0)
            return r;
        if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
            JobConsoleLog(__LINE__, m_fn, err, m_feeder ? "Error returns to monitor" : "Error return to monitor");
            return err;
        }
        if (m_continueFeeding == 0) {
            AppendEndRecord();
            return 0;
        }
        bool readNext = false;
        if (QVResult r = WaitForSheet(&readNext); r != 0)
            return r;
        if (m_paperEnd) {
            AppendEndRecord();
            return 0;
        }
        m_dev->DoScanDelay(m_sheetNo == 1, &passStart);
        ++m_sheetNo;
        m_firstSheet = m_firstSheet && !m_wifi;
    }
}

// Steps 24 to 34: one report of the job, after the image thread has seen the end.
void QVkT300ScanJob::EndJob(QVResult b)
{
    m_buf.Free();
    ReleaseImageMutex();
    if (!m_wifi)
        WriteEndScanLine();
    LogOcrScanEnd();
    SendNotificationQueueToMonitor(FourCC("ssso"));
    // Over Wi-Fi a failure after the first start counts as one after the first sheet.
    if (m_wifi && b != 0 && m_wifiStarted)
        m_firstSheet = false;
    QVResult m = 0;
    if (b != 0) {
        m = CheckError(b);
        if (m == 0)
            m = b; // a failure the class would not report still fails the job
        if (m_wifi && m == kImmediateStop)
            SendNotificationQueueToMonitor(FourCC("bapo"));
    }
    QVResult clearResult = 0;
    if (m == 0 && m_dev->m_ulImageProcessError == 0) {
        clearResult = m_dev->DoClearDeviceDataBuf(false);
        if (clearResult != 0)
            JobConsoleLog(__LINE__, m_fn, clearResult, "Clearing device data buffer failed");
    } else {
        m_dev->DoClearDeviceDataBuf(true);
    }
    JoinImageThread();
    const QVResult jobError = m_dev->m_ulImageProcessError;
    if (m == 0 && jobError == 0 && clearResult != 0)
        m = clearResult;
    QVResult code = 0;
    if (m == 0) {
        if (jobError == 0) {
            CompleteJob();
            return;
        }
        JobConsoleLog(__LINE__, m_fn, jobError, "Error returns to monitor");
        code = jobError;
    } else {
        code = CheckError(m);
        if (code == 0)
            code = m;
        if (code == kQVErrCoverOpen && !m_firstSheet) {
            JobConsoleLog(__LINE__, m_fn, kQVJobErrCoverOpenLater, "Cover open and not first time");
            code = kQVJobErrCoverOpenLater;
        }
        if (m_wifiKT300 && m_multi && code == kQVErrPaperJam)
            code = WifiJamVerdict();
    }
    Unlock();
    m_ops->DeleteLastScannedA3SheetImage();
    ReportJobError(code);
}

// The image thread is given the end of the job and joined.
void QVkT300ScanJob::JoinImageThread()
{
    if (!m_imageThread.joinable())
        return;
    if (!m_endRecordAppended)
        m_dev->PageQueueAppendEndOfJob();
    m_imageThread.join();
    // An image thread that stopped on a job error may leave records behind it.
    m_dev->PageQueueEmpty();
}

// A job that ended well: the device given back, then the completion report.
void QVkT300ScanJob::CompleteJob()
{
    Unlock();
    QVScanJobServices* job = GetScanJobServices();
    QVImageScanServices* img = GetImageScanServices();
    if (job && img && job->isDeviceConnected())
        img->scanComplete(nullptr, true);
    if (!m_dev->m_bDeviceCreated)
        m_ops->DeleteLastScannedA3SheetImageWhenStopScan();
}

// The J2180's end of a job: the image thread sees the end first, then the report.
void QVkT300ScanJob::EndJ2180Job(QVResult b)
{
    m_buf.Free();
    ReleaseImageMutex();
    LogOcrScanEnd();
    SendNotificationQueueToMonitor(FourCC("ssso"));
    JoinImageThread();
    const auto fail = [&](QVResult code) {
        m_dev->DoClearDeviceDataBuf(true);
        m_feeder->ForgetAdfState();
        Unlock();
        m_ops->DeleteLastScannedA3SheetImage();
        ReportJobError(code);
    };
    const auto mapped = [&](QVResult code, const char* text) {
        QVResult r = m_dev->DoCheckReturnError(code);
        if (r != 0)
            JobConsoleLog(__LINE__, m_fn, r, text);
        if (r == 0)
            r = code; // a failure the class would not report still fails the job
        if (r == kQVErrCoverOpen && !m_firstSheet) {
            JobConsoleLog(__LINE__, m_fn, kQVJobErrCoverOpenLater, "Cover open and not first time");
            r = kQVJobErrCoverOpenLater;
        }
        return r;
    };
    if (b != 0) {
        fail(mapped(b, "Check error"));
        return;
    }
    if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
        JobConsoleLog(__LINE__, m_fn, err, "Checking error");
        fail(err);
        return;
    }
    const QVResult e = m_dev->DoClearDeviceDataBuf(false);
    if (e == 0) {
        m_feeder->ForgetAdfState();
        CompleteJob();
        return;
    }
    const QVResult code = mapped(e, "Checking error");
    m_feeder->ForgetAdfState();
    Unlock();
    ReportJobError(code);
    m_ops->DeleteLastScannedA3SheetImage();
}

QVResult QVkT300ScanJob::Eject()
{
    const QVResult r = m_feeder->PaperControl(false);
    if (r != 0)
        JobConsoleLog(__LINE__, m_fn, r, "PaperControl failed");
    return r;
}

QVResult QVkT300ScanJob::FeedNextSheet()
{
    const QVResult fed = m_feeder->PaperControl(true);
    if (fed == 0)
        return 0;
    JobConsoleLog(__LINE__, m_fn, fed, "PaperControl failed");
    QVResult r = CheckError(fed);
    if (r == 0)
        r = fed;
    if (r == kQVErrNoPaper && m_sheetNo != 0) {
        m_paperEnd = true; // the end of the paper
        return 0;
    }
    if (r != kQVErrNoPaper)
        m_dev->m_ulLoadPaperResult = r;
    return r;
}

// A jam at the end of a pipelined Wi-Fi job: a lost connection or an empty battery is
// what stopped the sheet, and a kT300 that found no document edge says so.
QVResult QVkT300ScanJob::WifiJamVerdict()
{
    int32_t level = 0, detail = 0;
    const QVResult r = m_wifiKT300->JamStatus(&level, &detail);
    if (r == kWifiSocketError) {
        JobConsoleLog(__LINE__, m_fn, kWifiScannerLost, "socket commuinctaion error.");
        return kWifiScannerLost;
    }
    // A status that could not be read tells nothing about the battery.
    if (r != 0)
        return kQVErrPaperJam;
    if (level <= kLowBattery) {
        JobConsoleLog(__LINE__, m_fn, kWifiScannerLost, "battery power is 2% lower.");
        return kWifiScannerLost;
    }
    if (detail == kNoEdgeDetail) {
        JobConsoleLog(__LINE__, m_fn, kQVErrNoDocumentEdge, "Hardware status is not edge exsit");
        return kQVErrNoDocumentEdge;
    }
    return kQVErrPaperJam;
}

namespace {

// The portable loop's job threads: the device must speak its scan steps and feed paper the
// way its family does (the kT300's paper loading, the J2180's slot).
template <class Feed>
void RunSlotJob(QVDevCtl* device, const char* fn, const char* refusal, void (QVkT300ScanJob::*run)())
{
    if (!device)
        return;
    auto* ops = dynamic_cast<QVkT300ScanOps*>(device);
    auto* feed = dynamic_cast<Feed*>(device);
    if (!ops || !feed) {
        JobConsoleLog(__LINE__, fn, kQVErrGeneral, refusal);
        ReportJobError(kQVErrGeneral);
        return;
    }
    QVkT300ScanJob job(device, ops, feed, fn);
    (job.*run)();
}

void RunKT300Job(QVDevCtl* device, const char* fn, void (QVkT300ScanJob::*run)())
{
    RunSlotJob<QVPaperLoaderEx>(device, fn, "Not a kT300 device class", run);
}

void RunJ2180Job(QVDevCtl* device, const char* fn, void (QVkT300ScanJob::*run)())
{
    RunSlotJob<QVSlotFeeder>(device, fn, "Not a J2180 device class", run);
}

} // namespace

void QVDevCtl::ScanPapers_kT300(QVDevCtl* device)
{
    RunKT300Job(device, "QVDevCtl::ScanPapers_kT300", &QVkT300ScanJob::Run);
}

void QVDevCtl::ScanPapers_kT300_MultiScan(QVDevCtl* device)
{
    RunKT300Job(device, "QVDevCtl::ScanPapers_kT300_MultiScan", &QVkT300ScanJob::RunMultiScan);
}

void QVDevCtl::ScanPapers_J2180(QVDevCtl* device)
{
    RunJ2180Job(device, "QVDevCtl7342::ScanPapers", &QVkT300ScanJob::Run);
}

void QVDevCtl::ScanPapers_J2180i_MultiScan(QVDevCtl* device)
{
    RunJ2180Job(device, "QVDevCtl::ScanPapers_J2180i_MultiScan", &QVkT300ScanJob::RunMultiScan);
}

namespace {

// The Wi-Fi class's three faces of the kT300's loops; false (and the job reported) when
// the device object lacks one.
bool WifiOps(QVDevCtl* device, const char* fn, QVkT300ScanOps** ops, QVWifiScanOps** wifi,
             QVkT300WifiScanOps** wifiKT300)
{
    *ops = dynamic_cast<QVkT300ScanOps*>(device);
    *wifi = dynamic_cast<QVWifiScanOps*>(device);
    *wifiKT300 = dynamic_cast<QVkT300WifiScanOps*>(device);
    if (*ops && *wifi && *wifiKT300)
        return true;
    JobConsoleLog(__LINE__, fn, kQVErrGeneral, "Not a kT300 Wi-Fi device class");
    ReportJobError(kQVErrGeneral);
    return false;
}

} // namespace

namespace {

// The two Wi-Fi loops of the kT300 class differ only in how the job runs.
void RunWifiJob(QVDevCtl* device, const char* fn, void (QVkT300ScanJob::*run)())
{
    QVkT300ScanOps* ops;
    QVWifiScanOps* wifi;
    QVkT300WifiScanOps* wifiKT300;
    if (!device || !WifiOps(device, fn, &ops, &wifi, &wifiKT300))
        return;
    QVkT300ScanJob job(device, ops, wifi, wifiKT300, fn);
    (job.*run)();
}

} // namespace

void QVDevCtl::ScanPapers_kT300Wifi(QVDevCtl* device)
{
    RunWifiJob(device, "QVDevCtl::ScanPapers_kT300Wifi", &QVkT300ScanJob::Run);
}

void QVDevCtl::ScanPapers_kT300Wifi_MultiScan(QVDevCtl* device)
{
    RunWifiJob(device, "QVDevCtl::ScanPapers_kT300Wifi_MultiScan", &QVkT300ScanJob::RunMultiScan);
}

} // namespace qv
