/*
 * Runs the scan window as a state machine with two layouts over one form. updateLayout switches
 * between the scanning layout, which accepts previews and runs a 100 ms tick, and the continue
 * layout, which draws what is queued, stops the tick and leaves the form to the continue
 * controller. Each tick drains the queue through drawPreview and makePreviewImage into the strip,
 * and a run of empty ticks leads to a placeholder instead. Cancel, Escape and the close box stop
 * the scan through the host but leave the window open. The form and the host are looked up on each
 * use, so many methods start by testing both for null.
 */
#include "ui/scan/QVScanWndControllerW730.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

#include "core/Localization.h"
#include "core/log/ConsoleLog.h"
#include "core/services/MonitorBridge.h"
#include "ui/scan/QVContinueScanInfoView.h"
#include "ui/scan/QVContinueScanWndControllerW730.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVPopupButton.h"
#include "ui/scan/QVScanImagePreviewW730.h"
#include "ui/scan/QVScanWindowScrollerViewW730.h"
#include "ui/scan/ScanWindowHost.h"
#include "ui/scan/ScanWindowRules.h"
#include "ui/scan/ScanWindowW730Form.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

constexpr const char* kFormName = "ScanWindowW730";
constexpr const char* kPreviewFormName = "ScanPreviewW730";
constexpr int kScanningType = 17;
constexpr int kContinueType = 14;
// One above the limit of 13 tested in timerAction, so a scan that has just begun counts as idle
// already and its first empty tick calls drawAnimation at once.
constexpr int kIdleStart = 14;
constexpr int kTickMs = 100;
// Settings of the window's size and origin.
constexpr int kContinueWidthKey = 107, kContinueHeightKey = 108;
constexpr int kTimerWidthKey = 117, kTimerHeightKey = 118;
// Unlike the sizes above, which go through setMainSetting, the origin is saved with
// setProfileSetting.
constexpr int kOriginLeftKey = 72, kOriginTopKey = 73;
constexpr uint32_t kFormFailed = uint32_t(-50);

QString Text(const std::string& key) { return QString::fromStdString(LocalizedString(key)); }

void LogPreview(const char* message)
{
    // __LINE__ expands here, inside the helper, so both failures are logged with the same line
    // number and only the message tells them apart.
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "makePreviewImage", kFormFailed, message);
}

} // namespace

QVScanWndControllerW730::QVScanWndControllerW730(HostResolver host, LockResolver previewLock)
    : QVMonitorWndController(kFormName), m_host(std::move(host)), m_lock(std::move(previewLock)),
      m_arrScanningPreview([this]() -> std::mutex& {
          // The shared lock is looked up each time the queue asks for its mutex, because it is
          // published after this object is made. With no resolver, or a null result from it, the
          // queue locks the member mutex instead.
          std::mutex* shared = m_lock ? m_lock() : nullptr;
          return shared ? *shared : m_fallbackLock;
      })
{
    m_animationTimer.setInterval(kTickMs);
    if (QWidget* w = window()) // above ordinary windows, as a torn-off menu is
        w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QObject::connect(&m_animationTimer, &QTimer::timeout, this, [this] { timerAction(); });
    ScanWindowW730Form* f = form();
    // Without a form the constructor ends here: no continue controller is made and nothing is
    // connected. Code that may run in that state has to test form() or the controller pointer
    // first.
    if (!f)
        return;
    m_wndControllerContinueScan = std::make_unique<QVContinueScanWndControllerW730>(*this);
    for (QVContinueScanInfoView* v : {f->m_viewDetailInfoView, f->m_viewAbstractInfoView,
                                      f->m_viewSingleDeviceAbstractInfoView, f->m_viewSingleDeviceDetailInfoView,
                                      f->m_viewTimerScanDetailView, f->m_viewTimerScanAbstractView})
        v->setViewIcon();
    // The strip's narrowest: one page view with its scroller and a little room.
    f->m_viewScanWindowScrollerView->setScrollViewMinWidth(
        PageViewSize().width() + f->m_viewScanWindowScrollerView->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 20);
    QObject::connect(f->m_btnScanCancel, &QPushButton::clicked, this, [this] { cancelScanAction(); });
    f->onEscape = [this] { clickESCAction(); };
    f->onArrow = [this](uint16_t c) { strip()->keyDownWithChar(c); };
    f->onResized = [this] { windowDidResize(); };
}

QVScanWndControllerW730::~QVScanWndControllerW730() { stopImages(); }

void QVScanWndControllerW730::RegisterForm()
{
    RegisterWindowForm(kFormName, [] { return new ScanWindowW730Form; });
    RegisterWindowForm(kPreviewFormName, [] { return new QVScanImagePreviewW730; });
}

QSize QVScanWndControllerW730::PageViewSize() { return QVScanImagePreviewW730::ViewSize(); }

// Gives null both when there is no window and when the window is of another class, so one null
// test covers both cases.
ScanWindowW730Form* QVScanWndControllerW730::form() const { return dynamic_cast<ScanWindowW730Form*>(window()); }
QVScanWindowScrollerViewW730* QVScanWndControllerW730::strip() const
{
    return form() ? form()->m_viewScanWindowScrollerView : nullptr;
}

app::ContinueScanWindowPort* QVScanWndControllerW730::continueScanWindow() { return m_wndControllerContinueScan.get(); }

// Without a host the answers are "no timer scan" here and hardware type 0 below.
bool QVScanWndControllerW730::TimerScan() { return host() && host()->isTimerScan(); }
int QVScanWndControllerW730::HardwareType() { return host() ? host()->query(1) : 0; }

// Settings reach the continue controller at once, but the strip gets its copy only in openWnd and
// the queue gets the paper type only in updateLayout and closeWindow. Call this before openWnd if
// a new scan is to use them.
void QVScanWndControllerW730::setScanningSettings(const QV_SCANNING_SETTING& settings)
{
    m_ScanningSettings = settings;
    if (m_wndControllerContinueScan)
        m_wndControllerContinueScan->setScanningSettings(settings);
}

// ---- opening and the two layouts ----

int QVScanWndControllerW730::openWndNibFile()
{
    ScanWindowW730Form* f = form();
    if (!f)
        return -50;
    // A nonzero result is passed straight back, before the host is handed to the views and before
    // a saved size is restored.
    const int r = openWindowMakeFront(m_bShowScanWnd);
    if (r != 0)
        return r;
    // The host is published after the window is made: hand it on now.
    if (ScanWindowHost* h = host()) {
        f->m_viewScanWindowScrollerView->setUIControllerToScrollView(h);
        for (QVContinueScanInfoView* v : {f->m_viewDetailInfoView, f->m_viewAbstractInfoView,
                                          f->m_viewSingleDeviceAbstractInfoView, f->m_viewSingleDeviceDetailInfoView,
                                          f->m_viewTimerScanDetailView, f->m_viewTimerScanAbstractView})
            v->setUIControllerToInfoView(h);
    }
    if (TimerScan())
        readAndSetWindowSizeFromPlistWhenTimerScan();
    else
        readAndSetWindowSizeFromPlist();
    return r;
}

int QVScanWndControllerW730::openWnd(int mode, bool isScanWnd)
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return -50;
    // The continue controller reads its settings first, whichever layout is about to be shown.
    m_wndControllerContinueScan->readConfig();
    f->showPageCount(uint32_t(h->pageCount()));
    f->showSheetCount(uint32_t(h->sheetCount()));
    setScanWindowScanCancelStatus(false);
    strip()->setScanningSettings(m_ScanningSettings);
    int r = 0;
    if (isScanWnd) {
        // The continue controller is switched to the scanning layout before this one, because
        // updateLayout below goes on to set the pause button through it.
        m_wndControllerContinueScan->updateLayout(true);
        r = updateLayout(mode, true);
        if (r != 0)
            return r;
    } else {
        // The strip is rebuilt from the job's records only when query 11 gives 0; otherwise the
        // views it holds stay. The question has to come before updateLayout, which reports window
        // type 14 to the host.
        if (h->query(11) == 0)
            strip()->displayAllPreviewImages();
        r = updateLayout(mode, false);
        if (r != 0)
            return r;
        r = m_wndControllerContinueScan->openWindow();
    }
    return r;
}

void QVScanWndControllerW730::ShowScanningParts(bool show)
{
    ScanWindowW730Form* f = form();
    for (QWidget* w : std::initializer_list<QWidget*>{f->m_viewScanStatus, f->m_imgViewScanWndIcon, f->m_txtScanMode,
                                                      f->m_boxDivision, f->m_boxDivision2, f->m_imgWndLine,
                                                      f->m_txtPageCount, f->m_txtPageCountUnit, f->m_txtSheetCount,
                                                      f->m_txtSheetCountUnit})
        w->setVisible(show);
    // The form has seven title and value pairs; readConfig fills the same seven, so a change in
    // their number must be made in both places.
    for (size_t i = 0; i < 7; ++i) {
        f->m_txtScanInfo[i]->setVisible(show);
        f->m_txtScanInfoTitle[i]->setVisible(show);
    }
}

// Switches the form to the scanning layout, or to the continue layout when isScanWnd is false, and
// can be called again while the window is up. Returns -50 without a form or a host, and 0 on
// success. The continue branch returns early, so all that follows it belongs to scanning alone.
int QVScanWndControllerW730::updateLayout(int mode, bool isScanWnd)
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return -50;
    const int hw = h->query(1);
    const bool timer = h->isTimerScan();
    // Stored before readConfig runs, which passes it to the host to choose the inputs of the
    // summary.
    m_ScanType = uint32_t(mode);
    if (!isScanWnd) {
        // The continue layout: the scan window counts as closed, its continue controller as open.
        h->setWindowTypeWhenWindowOpen(kContinueType);
        setWindowOpened(false);
        // Previews still queued are drawn first. Further down the tick is stopped, and after that
        // nothing would move them into the strip.
        drainPreviews();
        m_arrScanningPreview.setAccepting(false, m_ScanningSettings.iPaperType);
        setScanWindowScanCancelStatus(false);
        f->m_btnScanCancel->hide();
        f->m_btnScanCancel->setEnabled(false);
        ShowScanningParts(false);
        stopImages();
        f->m_btnPauseButton->hide();
        f->m_btnPauseButton->setEnabled(false);
        f->m_viewTimerScanDetailView->hide();
        f->m_viewTimerScanAbstractView->hide();
        f->m_viewTimerScanBackgroundView->hide();
        // True only if the last scanning layout was shown on screen. If it ran hidden, or none has
        // run yet, keepOnScreen is called before the form appears.
        if (!m_bWasShownWhileScanning) {
            m_wndControllerContinueScan->keepOnScreen();
        }
        f->show();
        return 0;
    }

    // Stays true until setActionBeginning(false) is called; nothing in this class clears it by
    // itself.
    m_bScanBeginning = true;
    // Blank page views left in the strip are taken out for the portable family before new pages
    // arrive.
    if (PortableFamily(hw))
        strip()->removeBlankOrA3HalfViews(kViewBlank);
    strip()->update();
    h->setWindowTypeWhenWindowOpen(kScanningType);
    setWindowOpened(true);
    m_arrScanningPreview.setAccepting(true, m_ScanningSettings.iPaperType);
    // Types up to 39 get their first placeholder here. For types 30 to 39 the tick adds none
    // later, as drawAnimation returns from 30 upwards.
    if (hw <= 39)
        createAndSetNewScanPreview();

    setScanWindowScanCancelStatus(false);
    f->m_btnScanCancel->setText(Text(CancelTitleKey(hw, timer)));
    f->m_btnScanCancel->show();
    ShowScanningParts(true);
    // Hidden and disabled for every scan first; only the timer branch below asks the continue
    // controller to bring the pause button back.
    f->m_btnPauseButton->hide();
    f->m_btnPauseButton->setEnabled(false);
    if (timer) {
        m_wndControllerContinueScan->setPauseButtonHide(false);
        m_wndControllerContinueScan->setPauseButtonEnable(true);
        m_wndControllerContinueScan->setPauseButtonTitle(f->m_btnPauseButton->text().toStdString());
        f->m_viewTimerScanBackgroundView->show();
        chooseTimerScanPanel();
    } else {
        f->m_viewTimerScanBackgroundView->hide();
        f->m_viewTimerScanDetailView->hide();
        f->m_viewTimerScanAbstractView->hide();
        ScanWindowW730Form::SetKeyOrder({f->m_btnHelp, f->m_btnScanCancel, f->m_viewScanWindowScrollerView});
    }
    f->m_btnFirstResponder->setFocus();
    // Return stops nothing while a scan runs.
    f->m_btnContinue->setDefault(false);
    f->m_btnFinish->setDefault(false);
    if (int r = readConfig(); r != 0)
        return r;

    const ScanIcons icons = ScanningIcons(hw, h->flag(3), h->flag(1));
    f->m_imgViewScanWndIcon->setPixmap(QPixmap::fromImage(LoadWindowPicture(icons.icon)));
    f->m_imgWndLine->setPixmap(QPixmap::fromImage(LoadWindowPicture(icons.line)));
    f->m_viewScanStatus->setString(LocalizedString("StatusPreparing"));
    f->m_viewScanStatus->update();
    // A count left from an earlier scan would hold back the first animation; for example, at 0 it
    // would take 14 more empty ticks to become idle.
    m_iPreviewLastTime = kIdleStart;
    playImages();
    // Remembered for the continue layout, because setShowScanWnd may change m_bShowScanWnd in the
    // meantime.
    m_bWasShownWhileScanning = m_bShowScanWnd;
    if (m_bShowScanWnd)
        f->show();
    else
        f->hide();
    return 0;
}

int QVScanWndControllerW730::readConfig()
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return 0;
    const Summary s = BuildSummary(h->summaryInputs(int(m_ScanType)));
    f->m_txtScanMode->setText(QString::fromStdString(s.modeLine));
    // The order has to match the form's title labels, as each value is placed by its index alone.
    const std::string values[7] = {s.application, s.quality, s.colour, s.side, s.format, s.paperSize, s.others};
    for (size_t i = 0; i < 7; ++i)
        f->m_txtScanInfo[i]->setText(QString::fromStdString(values[i]));
    // The values wrap: the summary's rows take the height their texts need.
    f->relayout();
    // These three values are kept because updateStatus builds the status line from them later,
    // without asking for the summary again.
    m_iPaperType = s.paperType;
    m_iContinueScanModeSetting = s.continueScanModeSetting;
    m_iContinueScanMode = s.continueScanMode;
    setScanWindowScanCancelStatus(false);
    // This is query 0, the device type, not the hardware type of query 1 used elsewhere. Types 30
    // to 39 and from 170 up take the value from the summary; for the others the member keeps what
    // it had.
    const int deviceType = h->query(0);
    if ((deviceType >= 30 && deviceType <= 39) || deviceType >= 170)
        m_iContinueScan4J2180 = s.continue4J2180;
    return 0;
}

// Shows the fullest timer panel that fits the background's height, or none. With a detail panel
// 200 high and an abstract one 120 high, a background of 150 gets the abstract panel and one of
// 100 gets neither. Both are removed first, so the two never overlap when a resize changes the
// choice.
void QVScanWndControllerW730::chooseTimerScanPanel()
{
    ScanWindowW730Form* f = form();
    QVContinueScanInfoView* detail = f->m_viewTimerScanDetailView;
    QVContinueScanInfoView* abstract = f->m_viewTimerScanAbstractView;
    detail->removeFromHost();
    abstract->removeFromHost();
    const int b = f->m_viewTimerScanBackgroundView->height();
    if (b >= detail->height()) {
        detail->move(0, 0);
        detail->show();
    } else if (b >= abstract->height()) {
        abstract->setTimerScanPauseTips();
        abstract->setTimerScanStopTips();
        abstract->move(0, 0);
        abstract->show();
    }
}

// ---- status and counts ----

void QVScanWndControllerW730::updateStatus(uint32_t code)
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return;
    const int hw = h->query(1);
    // These four codes share one text, which depends on the scanner and its settings and not on
    // which of the codes came.
    if (code == FourCC("ssas") || code == FourCC("qvcs") || code == FourCC("sssc") || code == FourCC("ssih")) {
        StatusFacts facts;
        facts.hardwareType = hw;
        facts.paperType = m_iPaperType;
        facts.eScanMode = h->flag(3);
        facts.longPageScan = h->flag(1);
        facts.continueScanModeSetting = m_iContinueScanModeSetting;
        facts.continueScanMode = m_iContinueScanMode;
        facts.cameraDetection = h->cameraDetection();
        const StatusText text = ScanningStatusText(facts);
        std::string shown = LocalizedString(text.key);
        // A suffix key may be present but empty; it then adds nothing, and no lookup is made with
        // an empty key.
        if (text.suffixKey)
            shown += text.suffixKey->empty() ? std::string() : LocalizedString(*text.suffixKey);
        f->m_viewScanStatus->setString(shown);
        f->m_viewScanStatus->update();
    } else if (code == FourCC("ssso")) {
        // Paper over: no cancel once the last sheet is in, unless the portable scanner can
        // still take a sheet.
        if (!PortableFamily(hw) || (m_iContinueScan4J2180 != 1 && !h->j2180A3Pending()))
            setScanWindowScanCancelStatus(true);
    }
}

void QVScanWndControllerW730::scanComplete(uint16_t pages)
{
    if (ScanWindowW730Form* f = form())
        f->showPageCount(pages);
}

// Takes no count from the caller but asks the host for the current one, whereas scanComplete shows
// the page number it is given.
void QVScanWndControllerW730::updateSheetCount()
{
    if (ScanWindowW730Form* f = form(); f && host())
        f->showSheetCount(uint32_t(host()->sheetCount()));
}

// The flag reads the other way round from what one may expect: true locks Cancel and the close
// box, false frees them. openWnd, updateLayout and readConfig all free them, and baseCancel locks
// them.
void QVScanWndControllerW730::setScanWindowScanCancelStatus(bool status)
{
    ScanWindowW730Form* f = form();
    if (!f)
        return;
    // The close box stays on the frame (changing a shown window's flags hides it); while
    // Cancel is locked it does nothing.
    f->m_btnScanCancel->setEnabled(!status);
    m_bCloseBoxEnabled = !status;
}

// ---- previews ----

void QVScanWndControllerW730::setScanningPreview(std::unique_ptr<QVScanPreview> preview)
{
    // May run on a device thread, so it only queues the record. Touching the strip here would use
    // widgets off the main thread; the drawing waits for timerAction or drainPreviews.
    m_arrScanningPreview.push(std::move(preview));
}

void QVScanWndControllerW730::playImages()
{
    m_animationTimer.start();
}

void QVScanWndControllerW730::stopImages() { m_animationTimer.stop(); }

// Does the drawing of a tick without its idle count, so that a layout change or a close leaves no
// queued preview undrawn.
void QVScanWndControllerW730::drainPreviews()
{
    m_arrScanningPreview.drain([this](QVScanPreview& record) { drawPreview(record); });
}

// One tick: draw what is queued, or else count towards idle. After a preview sets the counter to
// 0, 14 empty ticks raise it to 14 and the 15th calls drawAnimation, about 1.5 s after the
// preview. The counter then rests at 14, so each further empty tick calls it again.
void QVScanWndControllerW730::timerAction()
{
    // A tick that drew something ends here, which leaves the counter as drawPreview set it.
    if (m_arrScanningPreview.drain([this](QVScanPreview& record) { drawPreview(record); }) > 0)
        return;
    if (m_iPreviewLastTime > 13)
        drawAnimation();
    if (m_iPreviewLastTime <= 13)
        ++m_iPreviewLastTime;
}

// Sends one record to the strip. While the host's first-page flag is set, records go to the
// multi-scan calls; otherwise they go to the first-page path below, which sets the flag for the
// portable family. An empty image is a normal case and means a blank page or no picture yet,
// depending on the scanner.
void QVScanWndControllerW730::drawPreview(QVScanPreview& record)
{
    ScanWindowHost* h = host();
    QVScanWindowScrollerViewW730* s = strip();
    if (!h || !s)
        return;
    // Type 4 carries no picture to draw. It only clears the first-page flag, so the next record is
    // treated as a first page again.
    if (record.type == 4) {
        h->setIsFirstPageDrawed(false);
        return;
    }
    const int hw = h->query(1);
    const bool firstDrawn = h->isFirstPageDrawed();
    const QImage image = makePreviewImage(record);
    if (firstDrawn) {
        m_iPreviewLastTime = 0;
        if (!image.isNull())
            s->setPreviewImageForMultiScan(image);
        else
            s->setBlankForMultiScan();
        return;
    }
    if (!image.isNull()) {
        m_iPreviewLastTime = 0;
        s->setPreviewImage(image, record.type);
    } else if (PortableFamily(hw)) {
        m_iPreviewLastTime = 0;
        s->drawBlankAndA3FirstHalfForJ2180();
    } else if (hw < 40) {
        // This tick did drain a record, so timerAction will not count it. Counting it here lets
        // records without a picture still lead to the animation: from 13 the counter goes to 14,
        // and the next empty tick draws.
        ++m_iPreviewLastTime;
    } else {
        m_iPreviewLastTime = 0;
    }
    // Set even when the first page was blank, since that page has its place in the strip as well.
    if (PortableFamily(hw))
        h->setIsFirstPageDrawed(true);
}

// Gives the record's JPEG scaled to fit a page view, or a null image. Null stands for missing
// data, a missing host, a failed decode, an empty fit, or finish value 1 or 2 on the portable
// family; drawPreview handles them all alike, and only the decode and fit failures are logged.
QImage QVScanWndControllerW730::makePreviewImage(const QVScanPreview& record)
{
    ScanWindowHost* h = host();
    if (record.data.empty() || !h)
        return QImage();
    const int hw = h->query(1);
    const int finish = h->query(6);
    if (PortableFamily(hw) && (finish == 1 || finish == 2))
        return QImage();
    QSize box = strip()->getSubviewsSize();
    // Before the first page view exists the box is the size every page view has.
    if (box.isEmpty())
        box = PageViewSize();
    QImage decoded;
    if (!decoded.loadFromData(record.data.data(), int(record.data.size()), "JPG") || decoded.isNull()) {
        LogPreview("drawPreview_Create CGImage failed!");
        return QImage();
    }
    const QRect fitted = QVScanImagePreviewW730::FitRect(QRect(QPoint(0, 0), box), decoded.width(), decoded.height());
    if (fitted.isEmpty()) {
        LogPreview("drawPreview_Create image failed!");
        return QImage();
    }
    // FitRect has already worked out the target size from the picture's width and height, so the
    // scaling takes it exactly and must not fit it a second time.
    return decoded.scaled(fitted.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Adds a placeholder only when the strip is empty or its last view is not scanning. Without that
// test every idle tick, ten a second, would add another view.
void QVScanWndControllerW730::drawAnimation()
{
    if (HardwareType() >= 30)
        return;
    QVScanWindowScrollerViewW730* s = strip();
    if (s->subviewsCount() == 0 || s->viewStateOfIndexView(s->subviewsCount() - 1) != kViewScanning)
        createAndSetNewScanPreview();
}

void QVScanWndControllerW730::createAndSetNewScanPreview()
{
    // With flag 2 off no view is added, but the strip still scrolls to its newest page.
    if (host() && host()->flag(2))
        strip()->createSubviewWithUIController();
    strip()->scrollToNewest();
}

// Replaces the class 1 view with a countdown view, or with an ordinary scanning view when seconds
// is 0 or less. The time is set before the view is made, so that the strip already holds it at
// that point.
void QVScanWndControllerW730::createAndSetNewScanPreviewForCountdown(int seconds)
{
    QVScanWindowScrollerViewW730* s = strip();
    s->removeClass1SubView();
    s->setCountdownTime(seconds);
    if (seconds > 0)
        s->createSubviewWithUIControllerForTimerScan();
    else
        s->createSubviewWithUIController();
    s->scrollToNewest();
}

void QVScanWndControllerW730::drawCountdownAnimation(double secondsLeft) { strip()->drawCountdownAnimation(secondsLeft); }

void QVScanWndControllerW730::createAndSetNewScanPreviewForClass1()
{
    strip()->createClass1SubviewWithUIController();
    strip()->scrollToNewest();
}

void QVScanWndControllerW730::resetScanWindowWhenStartScan()
{
    if (strip())
        strip()->resetScanWindowWhenStartScan();
}

void QVScanWndControllerW730::removeA3HalfSubViews()
{
    if (strip())
        strip()->removeBlankOrA3HalfViews(kViewA3FirstHalf);
}

// A file that is missing or cannot be decoded gives a null image, and the strip then stays as it
// is.
void QVScanWndControllerW730::setOriginalImageForW730(const std::string& path)
{
    const QImage image(QString::fromStdString(path));
    if (!image.isNull() && strip())
        strip()->setOriginalImageForW730(image);
}

// ---- cancel, close box, Escape and pause ----

void QVScanWndControllerW730::baseCancel()
{
    // Locked before the host is told, so a second click on Cancel or the close box, or Escape,
    // does nothing while the scan winds down.
    setScanWindowScanCancelStatus(true);
    if (host())
        host()->cancelScan();
}

// Removes the last view if it is still counting down or waiting for a page turn, since no page
// will come for it. A view in any other state, such as scanning, is kept.
void QVScanWndControllerW730::stopUnfinishedLastView()
{
    QVScanWindowScrollerViewW730* s = strip();
    const int status = s->viewStateOfIndexView(s->subviewsCount() - 1);
    if (status == kViewCountdown || status == kViewPageTurnWait) {
        // The animation has to be stopped before the removal; afterwards the last view would be a
        // different one.
        s->stopLastViewAnimation();
        s->removeLastViewForContinueScan();
    }
}

// Cancels the scan and, for a timer scan, leaves stop flag 2. The flag tells the ways of stopping
// apart: 1 for pause, 2 for Cancel, 3 for the close box or Escape.
void QVScanWndControllerW730::cancelScanAction()
{
    baseCancel();
    m_wndControllerContinueScan->setPauseButtonEnable(false);
    if (ScanWindowHost* h = host()) {
        h->timerScanStopTimer();
        if (h->isTimerScan()) {
            h->setTimerScanStopFlag(2);
            stopUnfinishedLastView();
        }
    }
}

// The flag is set after cancelScanAction because that call writes 2; in the other order a pause
// would end up marked as a cancel.
void QVScanWndControllerW730::pauseTimerScanAction()
{
    cancelScanAction();
    if (TimerScan())
        host()->setTimerScanStopFlag(1);
}

// Returns false on every path, so the close box and Escape stop the scan but never close the
// window themselves. While Cancel is locked nothing happens at all. In a timer scan, flag 3 is
// already set when baseCancel reaches the host.
bool QVScanWndControllerW730::windowShouldClose(app::QVMonitorWndController*)
{
    if (!m_bCloseBoxEnabled)
        return false;
    m_wndControllerContinueScan->setPauseButtonEnable(false);
    if (ScanWindowHost* h = host()) {
        h->timerScanStopTimer();
        if (h->isTimerScan()) {
            h->setTimerScanStopFlag(3);
            stopUnfinishedLastView();
        }
    }
    baseCancel();
    // Only the coordinator closes the window.
    return false;
}

// The sender is not used and the result is always false, so both can be ignored here.
void QVScanWndControllerW730::clickESCAction() { windowShouldClose(this); }

// ---- closing, size and origin ----

void QVScanWndControllerW730::closeWindow()
{
    if (QVScanWindowScrollerViewW730* s = strip())
        s->stopAnimationOfAllSubviews();
    ScanWindowW730Form* f = form();
    if (!f)
        return;
    // The same order as in the continue layout: draw what is queued, refuse more, then stop the
    // tick. saveConfig follows while the form is still shown, and the host is told of the close
    // last of all.
    drainPreviews();
    m_arrScanningPreview.setAccepting(false, m_ScanningSettings.iPaperType);
    stopImages();
    saveConfig();
    setWindowOpened(false);
    f->hide();
    if (host())
        host()->setWindowTypeWhenWindowClose();
}

void QVScanWndControllerW730::readAndSetWindowSizeFromPlist()
{
    ScanWindowW730Form* f = form();
    const WindowSize s = RestoredSize(host()->mainSetting(kContinueWidthKey), host()->mainSetting(kContinueHeightKey),
                                      f->minimumWidth(), f->minimumHeight());
    f->resize(s.width, s.height);
    // Saves the size the form really took, which can differ from the one asked for because Qt
    // keeps a resize within the widget's minimum and maximum.
    saveWindowSizeToPlist();
}

// Timer scans have their own pair of keys, so their size and the ordinary one do not overwrite
// each other. The page view's size is passed as well, which the ordinary restore does not need.
void QVScanWndControllerW730::readAndSetWindowSizeFromPlistWhenTimerScan()
{
    ScanWindowW730Form* f = form();
    const QSize page = PageViewSize();
    const WindowSize s = RestoredTimerScanSize(host()->mainSetting(kTimerWidthKey), host()->mainSetting(kTimerHeightKey),
                                               f->minimumWidth(), f->minimumHeight(), {page.width(), page.height()});
    f->resize(s.width, s.height);
    saveWindowSizeToPlistWhenTimerScan();
}

void QVScanWndControllerW730::saveWindowSizeToPlist()
{
    if (host() && form()) {
        host()->setMainSetting(kContinueWidthKey, form()->width());
        host()->setMainSetting(kContinueHeightKey, form()->height());
    }
}

void QVScanWndControllerW730::saveWindowSizeToPlistWhenTimerScan()
{
    if (host() && form()) {
        host()->setMainSetting(kTimerWidthKey, form()->width());
        host()->setMainSetting(kTimerHeightKey, form()->height());
    }
}

// Picks the pair of size keys by the kind of scan and stores the origin too. Returns 0 even when
// the form or the host is absent and nothing was saved.
int QVScanWndControllerW730::saveConfig()
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return 0;
    if (h->isTimerScan())
        saveWindowSizeToPlistWhenTimerScan();
    else
        saveWindowSizeToPlist();
    // For a top-level widget, x() and y() include the window frame, so the saved origin is the
    // frame's corner and not that of the contents.
    h->setProfileSetting(kOriginLeftKey, f->x());
    h->setProfileSetting(kOriginTopKey, f->y());
    return 0;
}

void QVScanWndControllerW730::windowDidResize()
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return;
    // The strip is laid out anew first, since a different width can change how many columns fit.
    strip()->resetSubviewLayout();
    if (h->query(11) == kContinueType)
        m_wndControllerContinueScan->placeSingleDevicePanel();
    const bool timer = h->isTimerScan();
    // The open state is false in the continue layout, even though the form is visible there. A
    // timer panel is therefore chosen only while scanning; in all other cases both panels are
    // taken away, and the size is saved either way.
    if (timer && isWindowOpenning()) {
        chooseTimerScanPanel();
        saveWindowSizeToPlistWhenTimerScan();
    } else {
        f->m_viewTimerScanDetailView->removeFromHost();
        f->m_viewTimerScanAbstractView->removeFromHost();
        if (timer)
            saveWindowSizeToPlistWhenTimerScan();
        else
            saveWindowSizeToPlist();
    }
}

} // namespace qv::ui
