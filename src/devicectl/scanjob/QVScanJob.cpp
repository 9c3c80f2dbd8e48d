// The reading loops' start and their passes, one per sheet. The page output and the end
// of the job are in QVScanJobEnd.cpp.
#include "devicectl/scanjob/QVScanJob.h"

#include <algorithm>

#include "core/log/Log.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/imageproc/FaceHandOff.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "devicectl/scanjob/ScanJobImaging.h"
#include "devicectl/scanjob/ScanJobLog.h"
#include "devicectl/scanjob/ScanJobSupport.h"
#include "platform/clock/Clock.h"

namespace qv {

namespace {

constexpr uint8_t kHwKT900Usb = 16;
constexpr uint8_t kHwKT300 = 32;

} // namespace

QVScanJob::QVScanJob(QVDevCtl* dev, QVWifiScanOps* wifi)
    : m_fn(wifi ? "QVDevCtl7342::ScanPapers_kT900Wifi" : "QVDevCtl7342::ScanPapers"),
      m_dev(dev),
      m_wifi(wifi),
      m_clearEarly(wifi || dev->m_ucHardWareType == kHwKT900Usb),
      m_lock(dev, wifi)
{
}

QVResult QVScanJob::CheckError(QVResult code)
{
    QVResult r = m_dev->DoCheckReturnError(code);
    if (r != 0)
        JobConsoleLog(__LINE__, m_fn, r, "Check error");
    return r;
}

QVResult QVScanJob::Lock() { return m_lock.Lock(); }

void QVScanJob::Unlock() { m_lock.Unlock(); }

// The preparation; on a Wi-Fi scanner framed by the buffer clear and the scanner's job start.
QVResult QVScanJob::Prepare()
{
    if (m_wifi) {
        if (QVResult r = m_dev->DoClearDeviceDataBuf(true); r != 0) {
            JobConsoleLog(__LINE__, m_fn, r, "It's not prepared to scan");
            return r;
        }
    }
    if (QVResult r = m_dev->ScanPrepare(); r != 0) {
        JobConsoleLog(__LINE__, m_fn, r, "It's not prepared to scan");
        return r;
    }
    if (m_wifi) {
        if (QVResult r = m_dev->DoBatch(true); r != 0) {
            JobConsoleLog(__LINE__, m_fn, r, "StartJob is failed");
            return r;
        }
    }
    return 0;
}

void QVScanJob::Run()
{
    JobTraceLog(m_fn, "Enter Function");
    g_nPageCount = 0;
    LogOcrScanBegin();
    m_dev->m_bScanning = true;

    if (QVResult r = Lock(); r != 0) {
        JobConsoleLog(__LINE__, m_fn, r, "Can not lock the device");
        ReportJobError(r);
    } else if ((r = Prepare()) != 0) {
        const QVResult code = CheckError(r);
        Unlock();
        ReportJobError(code != 0 ? code : r); // a failed job is never reported as 0
    } else {
        m_dev->PageQueueEmpty();
        EndJob(RunSheets());
    }
    m_dev->m_bScanning = false;
    JobTraceLog(m_fn, "Exit Function");
}

QVResult QVScanJob::RunSheets()
{
    for (;;) {
        bool done = false;
        QVResult b = ReadOneSheet(&done);
        if (b != 0 || done)
            return b;
    }
}

// The first sheet: a USB scanner loads it; a Wi-Fi scanner's job holds it already.
QVResult QVScanJob::StartFirstSheet()
{
    SendNotificationQueueToMonitor(FourCC("sssc"));
    if (!m_wifi) {
        QVResult r;
        auto* ex = m_dev->m_ucHardWareType == kHwKT900Usb ? dynamic_cast<QVPaperLoaderEx*>(m_dev) : nullptr;
        if (ex) {
            bool carrier = false;
            int kind = 0;
            r = ex->DoLoadPaperEx(&m_firstSheet, &m_paperEnd, nullptr, 0, &carrier, &kind);
        } else {
            r = m_dev->DoLoadPaper(&m_firstSheet, &m_paperEnd);
        }
        if (r != 0) {
            JobConsoleLog(__LINE__, m_fn, r, "Can not loading paper");
            return r;
        }
        SendNotificationQueueToMonitor(FourCC("LoPa"));
    }
    if (QVResult r = m_dev->DoStartScan(); r != 0) {
        JobConsoleLog(__LINE__, m_fn, r, "Can not start to scan");
        return r;
    }
    if (m_wifi) {
        m_firstSheet = false; // from here a cover opened counts as opened mid-job
        SendNotificationQueueToMonitor(FourCC("LoPa"));
    }
    return 0;
}

// Loads the next sheet while the page just read is still in memory, and starts reading it
// unless the job ends with this page.
QVResult QVScanJob::LoadAndStartNext(QVPassBuffers& buf, bool* multiFeed, bool* carrier, int* carrierKind)
{
    const uint8_t mixed = m_dev->m_stProp.MIXEDPAPERSIZE_SUPPORT;
    QVResult r;
    if (m_wifi) {
        r = m_wifi->DoLoadPaperEx(&m_paperEnd, buf.front, long(buf.frontSize), carrier, carrierKind);
    } else if (auto* ex = m_dev->m_ucHardWareType == kHwKT900Usb ? dynamic_cast<QVPaperLoaderEx*>(m_dev) : nullptr) {
        r = ex->DoLoadPaperEx(&m_firstSheet, &m_paperEnd, buf.front, long(buf.frontSize), carrier, carrierKind);
    } else {
        r = m_dev->DoLoadPaper(&m_firstSheet, &m_paperEnd);
    }
    *multiFeed = (r == kQVJobErrMultiFeed);
    const QVResult loadError = *multiFeed ? 0 : r;
    if (!m_wifi && !m_paperEnd)
        SendNotificationQueueToMonitor(FourCC("LoPa"));
    if (loadError != 0) {
        JobConsoleLog(__LINE__, m_fn, loadError, "Can not load paper");
        if (m_wifi || !m_dev->m_bPaperEndChecked)
            return loadError;
        // The class has already ejected the sheet just read: keep its page, end after it.
        m_deferredLoadError = loadError;
        return 0;
    }
    if (!m_wifi && mixed == 2 && *multiFeed && m_dev->m_ucHardWareType != kHwKT900Usb)
        m_dev->DoJudgeCarrierSheetForUSSensor(buf.front, long(buf.frontSize), carrier, carrierKind);
    if (!m_paperEnd && (!*multiFeed || mixed != 2 || *carrier)) {
        if (QVResult s = m_dev->DoStartScan(); s != 0) {
            const QVResult code = m_wifi ? CheckError(s) : s;
            if (m_wifi && code == kQVErrNoPaper) {
                m_paperEnd = true; // the Wi-Fi scanner found its feeder empty
            } else {
                JobConsoleLog(__LINE__, m_fn, s, "Can not start to scan");
                return s;
            }
        }
    }
    if (m_wifi && !m_paperEnd)
        SendNotificationQueueToMonitor(FourCC("LoPa"));
    return 0;
}

// One pass: the sheet in the scanner is read, the next one loaded, the page written and
// queued. *done is set when the job ends well after this pass.
QVResult QVScanJob::ReadOneSheet(bool* done)
{
    uint64_t passStart = getCurrentTimes();
    // After the first sheet the one in the scanner was started by the pass before: a job
    // error seen now still reads it and keeps its page, and feeds no further sheet.
    bool lastSheet = false;
    if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
        JobConsoleLog(__LINE__, m_fn, err, "Error return to monitor");
        lastSheet = !m_firstSheet;
    }
    if (m_firstSheet && m_dev->EndingJob()) {
        *done = true; // ended before its first sheet: none is fed
        return 0;
    }
    if (m_firstSheet) {
        if (QVResult r = StartFirstSheet(); r != 0)
            return r;
    }

    QVPassBuffers buf;
    QVDevCtl::WaitForImageProcessArray(m_dev->m_pImageMutex.get(), 0, -1);
    std::unique_lock<std::mutex> imageLock(*m_dev->m_pImageMutex, std::adopt_lock);
    if (QVResult r = m_dev->DoGetImageData(&buf.front, &buf.frontSize, &buf.back, &buf.backSize); r != 0) {
        JobConsoleLog(__LINE__, m_fn, r, "TheGetting image data failed");
        buf.Free();
        return r;
    }
    // The job's end (the application quits) keeps the sheet the scanner has read and feeds
    // no other; a user's Stop drops it.
    const bool ending = m_dev->m_bStopScan && m_dev->EndingJob();
    if (m_dev->m_bStopScan && !ending) {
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
        JobConsoleLog(__LINE__, m_fn, r, "The DoAdjustmentAfterPageScan() function returns an error");
        buf.Free();
        return r;
    }
    if (m_dev->m_bChangeJPEGHeight) {
        const uint16_t lines = uint16_t(info.ulPageLength & 0xFFFF);
        // The length is the page's; a duplex sheet sent as one stream holds both faces, front
        // above back, so that stream is two pages high.
        const bool bothFacesInOne = m_dev->m_stProp.SCAN_FACE == 3 && !(buf.back && buf.backSize);
        if (buf.front && buf.frontSize)
            QvSvcChangeJPEGHeight(reinterpret_cast<uint8_t*>(buf.front), buf.frontSize,
                                  bothFacesInOne ? uint16_t(std::min(2 * uint32_t(lines), 0xFFFFu)) : lines);
        if (buf.back && buf.backSize)
            QvSvcChangeJPEGHeight(reinterpret_cast<uint8_t*>(buf.back), buf.backSize, lines);
    }

    bool multiFeed = false, carrier = false;
    int carrierKind = 0;
    if (ending) {
        m_paperEnd = true;
    } else if (QVResult r = lastSheet ? 0 : LoadAndStartNext(buf, &multiFeed, &carrier, &carrierKind); r != 0) {
        buf.Free();
        return r;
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

    // No further sheet follows the job's end: nothing to hold back.
    if (!m_dev->EndingJob())
        PauseForLargePdf();

    if (m_sheetNo == 1) {
        if (QVResult t = StartImageThread(); t != 0)
            return t;
    }
    if (multiFeed && m_dev->m_stProp.MIXEDPAPERSIZE_SUPPORT == 2) {
        JobConsoleLog(__LINE__, m_fn, kQVJobErrMultiFeed, "Multi feed and mixed paper size ");
        return kQVJobErrMultiFeed;
    }
    if (m_deferredLoadError != 0) {
        JobConsoleLog(__LINE__, m_fn, m_deferredLoadError, "J3960 Load Paper is Error ");
        return m_deferredLoadError;
    }
    if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
        // A save folder that stopped the job still takes pages. The next sheet, started
        // above before the error came, is being read already: the next pass takes its page
        // and the job ends after it.
        if (lastSheet || m_paperEnd || m_firstSheet || !PageKeptButFolderStops(err)) {
            JobConsoleLog(__LINE__, m_fn, err, "Error return to monitor");
            return err;
        }
    } else if (m_paperEnd) {
        m_dev->PageQueueAppendEndOfJob();
        m_endRecordAppended = true;
        *done = true;
        return 0;
    }
    m_dev->DoScanDelay(m_sheetNo == 1, &passStart);
    ++m_sheetNo;
    return 0;
}

void QVDevCtl::ScanPapers(QVDevCtl* device)
{
    if (!device)
        return;
    // A kT300 class runs its own loops; any other class of that type reads as the rest do.
    if (device->m_ucHardWareType == kHwKT300 && dynamic_cast<QVkT300ScanOps*>(device)) {
        ScanPapers_kT300(device);
        return;
    }
    QVScanJob job(device, nullptr);
    job.Run();
}

void QVDevCtl::ScanPapers_kT900Wifi(QVDevCtl* device)
{
    if (!device)
        return;
    if (device->m_ucHardWareType == kHwKT300 && dynamic_cast<QVkT300WifiScanOps*>(device)) {
        ScanPapers_kT300Wifi(device);
        return;
    }
    auto* wifi = dynamic_cast<QVWifiScanOps*>(device);
    if (!wifi) {
        JobConsoleLog(__LINE__, "QVDevCtl7342::ScanPapers_kT900Wifi", kQVErrGeneral, "Not a Wi-Fi scanner");
        ReportJobError(kQVErrGeneral);
        return;
    }
    QVScanJob job(device, wifi);
    job.Run();
}

} // namespace qv
