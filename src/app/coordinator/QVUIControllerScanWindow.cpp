// What the scan and continue-scan windows need of the coordinator while a scan runs
// (previews, page placeholders, the overhead scanner's buttons and countdown), the reactions
// to a cancelled scan, and the calls of the dispatcher that belong to windows and helpers
// this build does not have.
#include <QTimer>

#include "app/coordinator/CoordinatorWindows.h"
#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/windows/WindowFactory.h"
#include "app/windows/WindowTypeCode.h"
#include "core/ResultCodes.h"
#include "core/log/ConsoleLog.h"

namespace qv::app {
namespace {

// The countdown's timer period: short enough for a smooth countdown without spinning.
constexpr int kCountdownTickMs = 10;

} // namespace

void QVUIController::addScanPreviewImage(std::unique_ptr<QVScanPreview> preview)
{
    // Device thread: the window's state is not read here. The scan window's queue decides
    // under the preview lock whether it takes the preview; one it does not take is freed.
    if (!preview || !m_w->scan)
        return;
    // A preview without data loses its type, except type 4, which is passed on as it is. Ownership
    // then moves to the scan window.
    if (preview->data.empty() && preview->type != 4)
        preview->type = 0;
    m_w->scan->setScanningPreview(std::move(preview));
}

void QVUIController::startFeedingWithScanningSide(int sides)
{
    // The window test also guards the reference below, which needs m_w->scan to exist.
    if (m_scan.isTimerScan() || m_scan.hardWareType() < 30 || !isScanWindowOpenning())
        return;
    ScanWindowPort& scan = *m_w->scan;
    // The first sheet finds one view already made, so two sides add only one view. Clearing the
    // flag makes the next sheet add both. With 0 sides the count drops to -1 and the loop adds
    // nothing.
    if (scan.scanActionBeginning()) {
        scan.setActionBeginning(false);
        --sides; // the page view of the beginning is already there
    }
    for (int i = 0; i < sides; ++i)
        scan.createAndSetNewScanPreview();
}

void QVUIController::setScanWindowScanCancelStatus(bool status)
{
    if (m_w->scan)
        m_w->scan->setScanWindowScanCancelStatus(status);
}

// Acts only while the continue-scan window is open. Half an A3 page is ended through the scan
// window, if there is one; otherwise the continue-scan window stops its own action.
void QVUIController::doScanFinishForJ2180()
{
    if (!isContinueScanWindowOpenning())
        return;
    if (isJ2180A3Half()) {
        if (m_w->scan)
            m_w->scan->cancelScanAction();
    } else {
        m_w->continueScan->stopAction();
    }
}

// A missing key, a value that is not a string or an absent scan window leaves the preview
// unchanged.
void QVUIController::setOriginalImagePreviewForW730(const UserInfo& info)
{
    auto it = info.find("Original Image Preview Path");
    if (it != info.end() && it->second.string() && m_w->scan)
        m_w->scan->setOriginalImageForW730(*it->second.string());
}

void QVUIController::continueScanWhenCropIsOpenning()
{
    // The window type must be the running crop editor; in any other state the call does nothing.
    if (m_iWindowType == kWindowCropEditorRunning && m_w->continueScan)
        m_w->continueScan->continueScan();
}

// Without a scan window there is no preview to wait for, so the answer is true and a caller
// waiting for it is not held up.
bool QVUIController::isScanWindowPreviewShowComplete() { return !m_w->scan || m_w->scan->isPreviewShowComplete(); }

void QVUIController::class1WaitStart()
{
    if (isScanWindowOpenning())
        m_w->scan->createAndSetNewScanPreviewForClass1();
}

void QVUIController::doScanCancel()
{
    // The test below needs a fresh status. A cancel that finds neither a running scan nor an open
    // continue-scan window is ignored, so a late one opens no error window.
    updateMonitorStatus();
    if (m_MonitorStatus != kStatusScanning && !isContinueScanWindowOpenning())
        return;
    closeContinueScanWindow();
    m_scan.setScanCanceled(true);
    closeScanWindow();
    // Set by hand before window 5 opens, as doScanError does for its errors.
    m_MonitorStatus = kStatusError;
    m_scan.flushScanPapeNumber();
    openErrorWindow(5, 0, false);
    updateDockMenu();
    updateDockIcon();
}

void QVUIController::doHW400StopButtonClick()
{
    // The job learns of the button even if no window is open. The continue-scan window is asked
    // first; the scan window gets the stop only when the other is closed.
    m_scan.setStopButtonClicked();
    if (isContinueScanWindowOpenning())
        m_w->continueScan->stopAction();
    else if (isScanWindowOpenning())
        m_w->scan->cancelScanAction();
}

// ---- the timer-scan countdown ----

void QVUIController::countDownStartWithSecounds(int seconds)
{
    if (isScanWindowOpenning())
        m_w->scan->createAndSetNewScanPreviewForCountdown(seconds);
    // Timer and connection are made once and reused. Connecting again on each start would run
    // OnCountdownTick several times per timeout.
    if (!m_timerScanCountDown) {
        m_timerScanCountDown = std::make_unique<QTimer>();
        m_timerScanCountDown->setInterval(kCountdownTickMs);
        QObject::connect(m_timerScanCountDown.get(), &QTimer::timeout, this, [this] { OnCountdownTick(); });
    }
    // A countdown may start while an earlier one runs, so the timer is stopped and the count reset
    // before it starts again.
    m_timerScanCountDown->stop();
    m_countdown.Start(seconds);
    m_timerScanCountDown->start();
}

// Tick returning false means the countdown is over, and the timer must stop or it would go on
// firing every 10 ms.
void QVUIController::OnCountdownTick()
{
    if (!m_countdown.Tick() && m_timerScanCountDown)
        m_timerScanCountDown->stop();
}

// Asks the job for the start time on each call, unlike timerScanCountdownStart, which keeps its
// interval.
void QVUIController::W730ScanCountdownStart() { countDownStartWithSecounds(m_scan.startScanTime()); }

void QVUIController::timerScanCountdownStart()
{
    // The interval is taken once per job; later countdowns of the job reuse it.
    if (m_iTimerScanInterval < 0)
        m_iTimerScanInterval = m_scan.continueScanTime();
    countDownStartWithSecounds(m_iTimerScanInterval);
}

void QVUIController::timerScanStopTimer()
{
    m_countdown.Stop();
    if (m_timerScanCountDown)
        m_timerScanCountDown->stop();
}

void QVUIController::timerScanStoped()
{
    // The countdown is stopped before "scfn" is posted, so no tick follows the end of the job.
    timerScanStopTimer();
    SendNotificationQueueToMonitor(FourCC("scfn"), 2);
}

void QVUIController::cancelTimerScan()
{
    // An open scan window handles the cancel itself. Without one, the countdown is stopped here
    // and the stop flag is set to 2 before the job is cancelled.
    if (isScanWindowOpenning()) {
        m_w->scan->cancelScanAction();
        return;
    }
    timerScanStopTimer();
    m_scan.setTimerScanStopFlag(2);
    m_scan.cancelScan();
}

// ---- searchable-PDF progress ----

int QVUIController::OCRAlertReturnCode() { return m_w->searchablePDF ? m_w->searchablePDF->OCRAlertReturnCode() : 0; }

void QVUIController::resetOCRAlertReturnCode()
{
    if (m_w->searchablePDF)
        m_w->searchablePDF->resetOCRAlertReturnCode();
}

void QVUIController::refreshSearchablePDFWindow(const UserInfo& info)
{
    // A missing key and a value that is not an integer both give nullopt.
    auto number = [&info](const char* key) -> std::optional<int64_t> {
        auto it = info.find(key);
        return it != info.end() ? it->second.integer() : std::nullopt;
    };
    // FinishedPage is required, while TotalTime and MaxProcessNumber fall back to 0. The total
    // number of pages comes from the scan job, not from the message.
    const std::optional<int64_t> finished = number("FinishedPage");
    if (!finished || !m_w->searchablePDF)
        return;
    m_w->searchablePDF->refreshWindowWithFinishedPageIndex(int(*finished), int(m_scan.pageCount()),
                                                           number("TotalTime").value_or(0),
                                                           int(number("MaxProcessNumber").value_or(0)));
}

void QVUIController::initOCRWindow()
{
    // The old window goes first, so a failure below leaves the pointer null. The other
    // searchable-PDF methods test for that, and openSearchablePDFWindow then reports the error.
    m_w->searchablePDF.reset();
    if (!WindowFactory::Available(WindowKind::SearchablePDF))
        return;
    std::unique_ptr<CoordinatedWindow> made = WindowFactory::Make(WindowKind::SearchablePDF);
    // Ownership is released only after the cast has succeeded; a window of another type stays with
    // made and is freed at the end.
    if (auto* w = dynamic_cast<SearchablePDFWindowPort*>(made.get())) {
        made.release();
        m_w->searchablePDF.reset(w);
        m_w->searchablePDF->initWindow();
    } else {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "initOCRWindow", kQVErrGeneral, "init searchablePDF window error");
    }
}

void QVUIController::setOCRSettingPageMode(int pageMode, int split, int splitCount)
{
    if (m_w->searchablePDF)
        m_w->searchablePDF->setOCRSettingPageMode(pageMode, split, splitCount);
}

void QVUIController::startOCRTimerAction()
{
    if (m_w->searchablePDF)
        m_w->searchablePDF->startAction();
}

void QVUIController::openSearchablePDFWindow()
{
    SearchablePDFWindowPort* w = m_w->searchablePDF.get();
    const QV_SCANNING_SETTING s = m_scan.scanningSetting();
    if (w)
        w->setOCRTitleWithMarkerOCR(s.iIsDoMarkerOCR, s.iIsDoSearchablePDF);
    // A missing window and one that fails to open are handled alike: both are logged and posted as
    // "ThEr", so the monitor hears of the failure.
    if (!w || w->openWindowWithPageCount(int(m_scan.pageCount())) != 0) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "openSearchablePDFWindow", kQVErrGeneral,
                        "open searchable pdf window failed");
        SendNotificationQueueToMonitor(FourCC("ThEr"), 2);
    }
}

// ---- helpers and messages outside the scan road ----


} // namespace qv::app
