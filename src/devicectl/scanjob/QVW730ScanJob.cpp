// The overhead scanner's book-scan loop; see QVW730ScanJob.h.
#include "devicectl/scanjob/QVW730ScanJob.h"

#include "core/log/LogTime.h"
#include "core/services/MonitorBridge.h"
#include "core/services/ShellGlobals.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJob.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "devicectl/scanjob/ScanJobLog.h"

namespace qv {

namespace {

constexpr const char* kFn = "ScanPapers_W730";
constexpr size_t kQueueLimit = 100;
constexpr int64_t kFirstWaitPollMs = 10, kWaitPollMs = 100;
// Class times in milliseconds, used when the matching HW400_CLASSTIME setting is zero or negative.
constexpr int32_t kClassTime0 = 4600, kClassTime1 = 8500;
constexpr QVResult kFingerCaught = 0xD00400C3;
constexpr QVResult kCameraNotUsable = 0xD00400B6;

} // namespace

// The controller is looked up once for the whole job and may be null. The code that uses m_job
// unchecked runs only where a controller is known to exist: timer mode, or a ContinueWait that got
// past its first test.
QVW730ScanJob::QVW730ScanJob(QVDevCtl* dev, QVW730ScanOps* ops)
    : m_dev(dev), m_ops(ops), m_job(GetScanJobServices()), m_lock(dev, nullptr)
{
}

void QVW730ScanJob::Post(const char (&code)[5]) { SendNotificationQueueToMonitor(FourCC(code)); }

QVResult QVW730ScanJob::CheckError(QVResult code, const char* text)
{
    const QVResult r = m_dev->DoCheckReturnError(code);
    if (r != 0)
        JobConsoleLog(__LINE__, kFn, r, text);
    // A failure the class would not report still fails the job.
    return r != 0 ? r : code;
}

QVResult QVW730ScanJob::ReadStatus(QVBookScanStatus* s)
{
    *s = {};
    const QVResult r = m_ops->ReadBookStatus(s);
    if (r != 0)
        return r;
    // The exchange takes the hot key and clears it in one step, so one press counts once. It comes
    // after the device read, so a failed read leaves the key pending. The key only adds to what
    // the device reported: 3 sets both scanRequest and longPress.
    switch (g_iScanButtonMode.exchange(0)) {
    case 1: s->scanRequest = true; break;
    case 2: s->stopButton = true; break;
    case 3: s->scanRequest = s->longPress = true; break;
    default: break;
    }
    return 0;
}

// The job sends mode 0 before the first wait, 1 when flag bit 0 is taken, and 2 once a page's
// image data is read and again in ExitB. A failure is logged here, so callers need not log it.
QVResult QVW730ScanJob::SetMode(uint8_t mode)
{
    const QVResult r = m_ops->SetScanMode(m_timerScan, mode);
    if (r != 0)
        JobConsoleLog(__LINE__, kFn, r, m_timerScan ? "(W730) Set Timer Scan failed" : "(W730) Set Scan failed");
    return r;
}

// The class time counts from when the lamp went off; what is left of it is waited for.
void QVW730ScanJob::ArmCountdown()
{
    const bool fine = m_dev->m_stProp.SENMEI_HOSEI != 0;
    int32_t classTime = fine ? HW400_CLASSTIME1 : HW400_CLASSTIME0;
    if (classTime <= 0)
        classTime = fine ? kClassTime1 : kClassTime0;
    // With a class time of 4600 and the lamp off for 1600 ms, 3000 ms remain and the countdown
    // runs. With the lamp off for 5000 ms the rest is -400, so m_countdown is false and the
    // deadline is simply now.
    const int64_t rest = int64_t(classTime) - m_ops->LampOffMs();
    m_countdown = rest > 0;
    m_deadline = platform::Now() + std::chrono::milliseconds(std::max<int64_t>(rest, 0));
}

bool QVW730ScanJob::CountdownOver() { return platform::Now() > m_deadline; }

// While the class time runs, its end posts `over`; after it the scan window's countdown arms
// the scanner (bit 0) and lets the page be scanned (bit 1).
QVW730ScanJob::Step QVW730ScanJob::CountdownStep(const char (&over)[5], QVResult* m)
{
    if (m_countdown) {
        if (CountdownOver()) {
            // -1 clears all the bits, so a flag raised while the class time ran cannot trigger a
            // page. This poll still answers kWait; the flags are first looked at on the next one.
            m_job->clearTimerScanFlag(-1);
            Post(over);
            m_countdown = false;
        }
        return Step::kWait;
    }
    // One reading serves both tests. A flag of 3 sends mode 1, clears bit 0, then clears bit 1 and
    // returns kPage in the same poll. If SetMode fails, bit 0 stays set and *m carries the error.
    const int32_t flag = m_job->timerScanFlag();
    if (flag & 1) {
        if ((*m = SetMode(1)) != 0)
            return Step::kError;
        m_job->clearTimerScanFlag(1);
    }
    if (flag & 2) {
        m_job->clearTimerScanFlag(2);
        return Step::kPage;
    }
    return Step::kWait;
}

void QVW730ScanJob::AppendEndRecord() { m_dev->PageQueueAppendEndOfJob(); }

void QVW730ScanJob::Run()
{
    JobTraceLog(kFn, "Enter Function");
    m_dev->m_bScanning = true;
    m_ops->ForgetScanRequest();
    // Without the lock neither exit routine may run, since both would unlock; the failure is
    // reported and the scanning flag reset right here.
    if (const QVResult r = m_lock.Lock(); r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "Can not lock the device");
        ReportJobError(r);
        m_dev->m_bScanning = false;
        return;
    }
    // Settled once for the whole job. True implies a controller, which TimerWait relies on.
    m_timerScan = m_job && m_job->scanMode() == 1;
    m_ops->WaitPageTurnStart();
    if (m_job && m_job->checkTurnedPage() && !m_ops->CameraDelivered()) {
        m_job->setCheckTurnedPage(false);
        JobConsoleLog(__LINE__, kFn, kCameraNotUsable, "camera output image no");
        return ExitA(kCameraNotUsable);
    }
    if (m_job && m_job->checkReflection())
        if (const QVResult r = m_ops->ReflectionTest(); r != 0) {
            // The job's end cut the test short: it ends as a stop before the first page does.
            if (m_dev->EndingJob())
                return ExitB(0);
            return ExitA(CheckError(r, "Check error"));
        }
    if (const QVResult r = SetMode(0); r != 0)
        return ExitA(CheckError(r, "Check error"));
    // Must come before FirstWait, which reads m_countdown on its first poll to choose what to
    // announce.
    ArmCountdown();

    QVResult m = 0;
    // False covers a stop, with m at 0, as well as an error in m; ExitB tells them apart.
    if (!FirstWait(&m))
        return ExitB(m);
    if (const QVResult r = m_dev->ScanPrepare(); r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "It's not prepared to scan");
        return ExitA(CheckError(r, "Check error"));
    }
    if (const QVResult r = m_ops->SetHighImageQualityAndOther(); r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "SetHighImageQualityAndOther is fail");
        return ExitA(CheckError(r, "Check error"));
    }
    m_dev->PageQueueEmpty();
    m = PageLoop();
    // Posted whatever PageLoop returned, as its first pass has by then posted "sssc" even when an
    // error was already pending.
    Post("ssso");
    ExitB(m);
}

bool QVW730ScanJob::FirstWait(QVResult* m)
{
    *m = 0;
    m_stopped = false;
    for (bool first = true;; first = false) {
        if (m_dev->m_bStopScan)
            return false;
        QVBookScanStatus s;
        if (const QVResult r = ReadStatus(&s); r != 0) {
            JobConsoleLog(__LINE__, kFn, r, "(W730) Getting ADF information failed");
            *m = r;
            return false;
        }
        if (s.fingerCaught) {
            JobConsoleLog(__LINE__, kFn, kFingerCaught, "Finger caught at moving part of the device may happen");
            *m = kFingerCaught;
            return false;
        }
        NoteStopButton(s);
        // Once the stop button is noted, the countdown and the flags are ignored and no page can
        // start. The loop then keeps polling until m_bStopScan, a failed status read or a caught
        // finger ends it.
        if (!m_stopped) {
            if (first) {
                // The first poll announces the state the wait starts in: "hwws" while class time
                // remains, otherwise "vcds" at once. In the first case CountdownStep posts "vcds"
                // when the time is over.
                if (m_countdown) {
                    Post("hwws");
                } else if (m_job) {
                    m_job->clearTimerScanFlag(-1);
                    Post("vcds");
                } else {
                    Post("vcds");
                }
            }
            if (m_job) {
                const Step step = CountdownStep("vcds", m);
                if (step != Step::kWait)
                    return step == Step::kPage;
            }
        }
        platform::SleepMs(kFirstWaitPollMs);
    }
}

QVResult QVW730ScanJob::PageLoop()
{
    for (uint16_t n = 1;; ++n) {
        const uint64_t start = getCurrentTimes();
        // An error pending before the first page is only logged here; the page is still read, and
        // the check after ReadPage ends the job if the error persists. From the second page on it
        // ends the job before reading.
        if (const QVResult e = m_dev->m_ulImageProcessError; e != 0) {
            JobConsoleLog(__LINE__, kFn, e, "Error returns to monitor");
            if (n > 1)
                return e;
        }
        if (n == 1)
            Post("sssc");
        bool stop = false;
        if (const QVResult r = ReadPage(n, &stop); r != 0 || stop)
            return r;
        if (const QVResult e = m_dev->m_ulImageProcessError; e != 0) {
            JobConsoleLog(__LINE__, kFn, e, "Error returns to monitor");
            return e;
        }
        QVResult m = 0;
        switch (m_timerScan ? TimerWait(&m) : ContinueWait(&m)) {
        case Wait::kStop:
            // The image thread needs one end record to finish. A return of 0 with that thread
            // running means the record is already queued; for an error ExitB appends it. A new way
            // out of this loop must keep to that split.
            AppendEndRecord();
            return 0;
        case Wait::kError: return m;
        case Wait::kPage: break;
        }
        uint64_t last = start;
        m_dev->DoScanDelay(n == 1, &last);
    }
}

QVResult QVW730ScanJob::ReadPage(uint16_t n, bool* stop)
{
    m_dev->m_pImageMutex->lock();
    QVPassBuffers buf;
    // Early returns taken while the image mutex is held go through this, so buffers and mutex are
    // released together. A null text means the failure was logged already or there is none.
    auto fail = [&](QVResult r, const char* text) {
        if (text)
            JobConsoleLog(__LINE__, kFn, r, text);
        buf.Free();
        m_dev->m_pImageMutex->unlock();
        return r;
    };
    if (const QVResult r = m_dev->DoStartScan(); r != 0)
        return fail(r, "Can not start to scan");
    if (const QVResult r = m_dev->DoGetImageData(&buf.front, &buf.frontSize, &buf.back, &buf.backSize); r != 0)
        return fail(r, "Getting image data failed");
    if (const QVResult r = SetMode(2); r != 0)
        return fail(r, nullptr);
    // The job's end (the application quits) keeps the page just read; a user's Stop drops it.
    if (m_dev->m_bStopScan && !m_dev->EndingJob() && (!m_timerScan || (m_job && m_job->timerScanStopFlag() == 3))) {
        // In a timer scan m_bStopScan alone does not drop the page: unless the stop flag is 3, the
        // page is queued and TimerWait ends the job on its first poll. The end record is needed
        // only if an image thread is running.
        if (m_imageThread.joinable())
            AppendEndRecord();
        *stop = true;
        return fail(0, nullptr);
    }
    QV_IMAGEDATA_INFO info{};
    if (const QVResult r = m_dev->DoAdjustmentAfterPageScan(n == 1, &info); r != 0)
        return fail(r, "The DoAdjustmentAfterPageScan() function returns an error");
    auto* page = new QV_SCAN_IMAGE();
    if (const QVResult w = WriteScanPage(kFn, buf, page); w != 0) {
        // The page is not queued yet, so it still belongs to this method.
        delete page;
        return fail(w, nullptr);
    }
    // The page files are written, so the mutex is given back before queueing and pausing. fail()
    // must not be used below this point, as it would unlock a second time.
    m_dev->m_pImageMutex->unlock();
    page->ImageDataInfo = info;
    page->bEndOfJob = 0;
    // The page's fields and its sheet record are complete before the page is queued, because from
    // then on the image thread may take it.
    PlaceSheetRecord(n, NewSheetRecord(m_dev, *page));
    QueuePageAnnounced(m_dev, page, kQueueLimit - 1);
    // No further sheet follows the job's end: nothing to hold back.
    if (!m_dev->EndingJob())
        PauseForLargePdf();
    // The image thread starts once, with the first page already in the queue. If it cannot start,
    // the error ends the job and ExitB finds no thread to join.
    if (n == 1)
        return StartJobImageThread(kFn, m_dev, &m_imageThread);
    return 0;
}

// A stop request is tested first and wins over a pending job error; it returns 0 and ExitB looks
// at the job error again. *s is filled only when the status read is reached.
QVResult QVW730ScanJob::WaitStatus(QVBookScanStatus* s, bool* stopRequested)
{
    *stopRequested = m_dev->m_bStopScan;
    if (*stopRequested)
        return 0;
    if (const QVResult e = m_dev->m_ulImageProcessError; e != 0) {
        JobConsoleLog(__LINE__, kFn, e, "Error returns to monitor");
        return e;
    }
    if (const QVResult r = ReadStatus(s); r != 0) {
        JobConsoleLog(__LINE__, kFn, r, "(W730) Getting ADF information failed");
        return r;
    }
    if (s->fingerCaught) {
        JobConsoleLog(__LINE__, kFn, kFingerCaught, "Finger caught at moving part of the device may happen");
        return kFingerCaught;
    }
    return 0;
}

// The stop button is reported once per wait.
void QVW730ScanJob::NoteStopButton(const QVBookScanStatus& s)
{
    // m_stopped is reset at the start of a wait, and while it is set the waits accept no page.
    if (!m_stopped && s.stopButton) {
        Post("ssbc");
        m_stopped = true;
    }
}

// The lamp-reflection test before a page, when the job asks for it.
QVResult QVW730ScanJob::ReflectionIfChecked()
{
    if (!m_job->checkReflection())
        return 0;
    const QVResult r = m_ops->ReflectionTest();
    if (r != 0)
        JobConsoleLog(__LINE__, kFn, r, "ReflectionTest check failed");
    return r;
}

QVW730ScanJob::Wait QVW730ScanJob::TimerWait(QVResult* m)
{
    // Each timer page gets its own class time, less what has passed since the lamp went off.
    ArmCountdown();
    m_stopped = false;
    for (bool first = true;; first = false) {
        QVBookScanStatus s;
        bool stop = false;
        if ((*m = WaitStatus(&s, &stop)) != 0)
            return Wait::kError;
        if (stop)
            return Wait::kStop;
        NoteStopButton(s);
        if (!m_stopped) {
            if (first) {
                if (m_countdown) {
                    Post("hwws");
                } else {
                    m_job->clearTimerScanFlag(-1);
                    Post("tscd");
                }
            }
            const Step step = CountdownStep("tscd", m);
            if (step == Step::kError)
                return Wait::kError;
            if (step == Step::kPage) {
                // The test runs after the scan bit has been cleared, so a failure leaves no
                // request behind and ends the job instead of reading the page.
                if ((*m = ReflectionIfChecked()) != 0)
                    return Wait::kError;
                return Wait::kPage;
            }
        }
        platform::SleepMs(kWaitPollMs);
    }
}

QVW730ScanJob::Wait QVW730ScanJob::ContinueWait(QVResult* m)
{
    // Without a controller, or with the setting at 0, the job ends after this page. Past this line
    // m_job is not null.
    if (!m_job || m_job->continueScanSetting() == 0)
        return Wait::kStop;
    m_stopped = false;
    bool accepted = false;
    for (;;) {
        QVBookScanStatus s;
        bool stop = false;
        if ((*m = WaitStatus(&s, &stop)) != 0)
            return Wait::kError;
        if (stop)
            return Wait::kStop;
        NoteStopButton(s);
        // Only one scan request is accepted per wait. The reflection test runs here, before the
        // countdown is armed, whereas TimerWait runs it after the countdown.
        if (!m_stopped && !accepted && s.scanRequest) {
            if ((*m = ReflectionIfChecked()) != 0)
                return Wait::kError;
            ArmCountdown();
            if (m_countdown) {
                Post("hwws");
            } else {
                m_job->clearTimerScanFlag(-1);
                Post("vcds");
            }
            accepted = true;
        }
        if (!m_stopped) {
            if (!accepted) {
                // Until a request is accepted, the wait lasts only as long as pages are queued; an
                // empty queue ends the job normally. Once accepted, the queue no longer matters
                // and only CountdownStep, a stop or an error ends the wait.
                if (m_dev->PageQueueCount() == 0)
                    return Wait::kStop;
            } else if (const Step step = CountdownStep("vcds", m); step != Step::kWait) {
                return step == Step::kPage ? Wait::kPage : Wait::kError;
            }
        }
        platform::SleepMs(kWaitPollMs);
    }
}

void QVW730ScanJob::ExitB(QVResult m)
{
    // The result is not used: a failure is logged but does not change the job's outcome.
    SetMode(2);
    if (m_imageThread.joinable()) {
        // With m at 0 the end record was queued before PageLoop returned. On an error nobody has
        // done so, and the join below would wait for a thread that never sees the end.
        if (m != 0)
            AppendEndRecord();
        m_imageThread.join();
        m_dev->PageQueueEmpty();
    }
    // Read after the join, when the image thread can no longer add an error. A job that looks
    // successful still fails if the final status cannot be read or shows a caught finger.
    if (m == 0 && m_dev->m_ulImageProcessError == 0) {
        QVBookScanStatus s;
        if (const QVResult r = ReadStatus(&s); r != 0) {
            JobConsoleLog(__LINE__, kFn, r, "(W730) Getting ADF information failed");
            m = r;
        } else if (s.fingerCaught) {
            JobConsoleLog(__LINE__, kFn, kFingerCaught, "Finger caught at moving part of the device may happen");
            m = kFingerCaught;
        }
    }
    if (m != 0) {
        const QVResult a = CheckError(m, "Check error");
        m_dev->DoClearDeviceDataBuf(true);
        return ExitA(a);
    }
    // The image thread's error goes to ExitA as it is, without the device class's mapping in
    // CheckError.
    if (const QVResult e = m_dev->m_ulImageProcessError; e != 0) {
        JobConsoleLog(__LINE__, kFn, e, "Checking error");
        m_dev->DoClearDeviceDataBuf(true);
        return ExitA(e);
    }
    if (const QVResult v = m_dev->DoClearDeviceDataBuf(false); v != 0)
        return ExitA(CheckError(v, "Checking error"));
    m_ops->ForgetScanRequest();
    // The device is given back before completion is reported; ExitA keeps the same order for a
    // failure.
    m_lock.Unlock();
    QVImageScanServices* img = GetImageScanServices();
    if (m_job && img && m_job->isDeviceConnected())
        img->scanComplete(nullptr, true);
    Finish();
}

void QVW730ScanJob::ExitA(QVResult a)
{
    if (m_imageThread.joinable()) {
        AppendEndRecord();
        m_imageThread.join();
        m_dev->PageQueueEmpty();
    }
    m_ops->ForgetScanRequest();
    m_lock.Unlock();
    ReportJobError(a);
    Finish();
}

void QVW730ScanJob::Finish()
{
    // Cleared after the outcome has been reported, so the device still counts as scanning during
    // that call.
    m_dev->m_bScanning = false;
    JobTraceLog(kFn, "Exit Function");
}

void QVDevCtl::ScanPapers_W730(QVDevCtl* device)
{
    // A null device takes the refusal path too, since dynamic_cast of a null pointer yields null.
    auto* ops = dynamic_cast<QVW730ScanOps*>(device);
    if (!ops) {
        JobConsoleLog(__LINE__, kFn, kQVErrGeneral, "Not an overhead scanner class");
        ReportJobError(kQVErrGeneral);
        return;
    }
    QVW730ScanJob(device, ops).Run();
}

} // namespace qv
