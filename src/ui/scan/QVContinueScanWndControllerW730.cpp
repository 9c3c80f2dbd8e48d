/*
 * Runs the waiting state of a window whose form and host it borrows from the scan window's
 * controller. openWindow switches the form with updateLayout(false), then writes title, message,
 * panels and picture from the host's continueLayoutFacts; updateLayout(true) or closeWindow ends
 * the state. m_bOpen records it, and the help key, the strip's selections and continueScan depend
 * on it. Continue leads to the host's resumeJob, while Finish closes the window and then goes on
 * to cropping or ends the job. Texts and geometry read from the form in the constructor are the
 * defaults that later calls return to.
 */
#include "ui/scan/QVContinueScanWndControllerW730.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "core/Localization.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "ui/scan/QVContinueScanInfoView.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVErrorMessageWndView.h"
#include "ui/scan/QVPopupButton.h"
#include "ui/scan/QVScanImagePreviewW730.h"
#include "ui/scan/QVScanWindowHelpTextField.h"
#include "ui/scan/QVScanWindowScrollerViewW730.h"
#include "ui/scan/QVScanWndControllerW730.h"
#include "ui/scan/ScanWindowHost.h"
#include "ui/scan/ScanWindowRules.h"
#include "ui/scan/ScanWindowW730Form.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

constexpr int kWindowA3Half = 16;
constexpr int kOriginLeftKey = 72, kOriginTopKey = 73;
constexpr int kShowScanWindowKey = 75;
constexpr int kEmptyStripResult = 99;
constexpr int kOverheadType = 40;
constexpr int kScanCountQuery = 10;
constexpr int kWindowContinue = 14, kWindowCropEditor = 15;

QString Text(const std::string& key) { return QString::fromStdString(LocalizedString(key)); }

// The format of key applied to name; nullopt when the key has no text.
std::optional<std::string> Formatted(const char* key, const std::string& name)
{
    std::optional<std::string> format = FindLocalizedString(key);
    if (!format)
        return std::nullopt;
    return FillFormat(*format, {name});
}

} // namespace

// Without a form the constructor stops after loading the two pictures: no defaults are read, no
// menu is made and nothing is connected.
QVContinueScanWndControllerW730::QVContinueScanWndControllerW730(QVScanWndControllerW730& scanWindow)
    : m_wndControllerScan(scanWindow)
{
    m_imgFinishScanIcon = LoadWindowPicture("FinishScanIcon");
    m_imgStopScanIcon = LoadWindowPicture("QuitIcon");
    ScanWindowW730Form* f = form();
    if (!f)
        return;
    // The layout's defaults, as the form has them.
    m_strContinueMsg = f->m_txtContinueMsg->text().toStdString();
    m_ImageFrame = f->m_viewScanWindowScrollerView->geometry();
    m_rectSingleDevContinueBtnRect = f->m_btnContinue->geometry();
    const QRect multi = f->m_btnMultiDevContinueScanButton->geometry();
    // The gap is first measured from the multi-device button; if Finish starts left of that
    // button's end the result is negative, and Continue's own edge is used. QRect::right() is x +
    // width - 1, hence the extra 1: with Continue at x 100, width 80, and Finish at 190, the gap
    // is 190 - 179 - 1 = 10.
    m_iSpaceBetweeenContinueFinish = f->m_btnFinish->x() - multi.x() - multi.width();
    if (m_iSpaceBetweeenContinueFinish < 0)
        m_iSpaceBetweeenContinueFinish = f->m_btnFinish->x() - m_rectSingleDevContinueBtnRect.right() - 1;
    m_strContinueBtnTitle = f->m_btnContinue->text().toStdString();
    // The panels save their finish texts now, before openWindow resets them with nullopt.
    for (QVContinueScanInfoView* v : {f->m_viewDetailInfoView, f->m_viewAbstractInfoView,
                                      f->m_viewSingleDeviceAbstractInfoView, f->m_viewSingleDeviceDetailInfoView})
        v->getDefaultString();
    m_menuDeviceSelectMenu = std::make_unique<QMenu>();
    for (int slot = 0; slot < 2; ++slot) {
        QAction* a = m_menuDeviceSelectMenu->addAction(Text(slot == 0 ? "SheetFedDeviceItem" : "OverheadDeviceItem"));
        a->setCheckable(true);
        // Qt has already toggled the clicked item's check mark here; setContinueScanDevice then
        // writes both marks, so the chosen slot ends up checked even when it was checked before.
        QObject::connect(a, &QAction::triggered, this, [this, slot] {
            setContinueScanDevice(slot);
            if (ScanWindowW730Form* form = this->form())
                form->show();
        });
    }
    QObject::connect(f->m_btnContinue, &QPushButton::clicked, this, [this] { resumeAction(); });
    QObject::connect(f->m_btnFinish, &QPushButton::clicked, this, [this] { stopAction(); });
    QObject::connect(f->m_btnHelp, &QPushButton::clicked, this, [this] { helpAction(); });
    f->m_txtTrouble->onHelp = [this] { helpAction(); };
    f->m_viewScanWindowScrollerView->onObservedSelection = [this](int index) { handleNotification(index); };
    // Hidden until the waiting layout.
    updateLayout(true);
}

QVContinueScanWndControllerW730::~QVContinueScanWndControllerW730() = default;

// Asked of the scan window at each call and not stored here; the result can be null, so test it
// before use.
ScanWindowW730Form* QVContinueScanWndControllerW730::form() const { return m_wndControllerScan.form(); }
ScanWindowHost* QVContinueScanWndControllerW730::host() const { return m_wndControllerScan.host(); }

void QVContinueScanWndControllerW730::setEnable(bool enable) { m_wndControllerScan.setEnable(enable); }

void QVContinueScanWndControllerW730::setErrorWindowMembers(int, long, int, uint32_t, const std::string& thumbnail)
{
    // An empty path becomes nullopt, which drawLastScanned takes as no picture; the other
    // arguments are not kept.
    m_urlThumbNai = thumbnail.empty() ? std::nullopt : std::optional<std::string>(thumbnail);
}

// ---- the window's origin ----

int QVContinueScanWndControllerW730::readConfig()
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return 0;
    const int left = h->profileSetting(kOriginLeftKey);
    const int top = h->profileSetting(kOriginTopKey);
    // Only two negative values together count as never placed. A window saved at -20, 100 is still
    // moved there and then passed through keepOnScreen, which reads the position just set.
    if (left < 0 && top < 0) {
        // Never placed: the middle of the screen.
        m_wndControllerScan.repositionWindow(nullptr);
        return 0;
    }
    f->move(left, top);
    keepOnScreen();
    return 0;
}

void QVContinueScanWndControllerW730::keepOnScreen()
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return;
    std::optional<WindowSize> screen;
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen = WindowSize{s->geometry().width(), s->geometry().height()};
    const QSize page = QVScanWndControllerW730::PageViewSize();
    const WindowFrame frame = KeepOnScreen(f->x(), f->y(), f->width(), f->height(), screen, h->isTimerScan(),
                                           f->minimumWidth(), f->minimumHeight(), {page.width(), page.height()});
    f->setGeometry(frame.x, frame.y, frame.width, frame.height);
    if (frame.centre)
        m_wndControllerScan.repositionWindow(nullptr);
}

// ---- layouts ----

void QVContinueScanWndControllerW730::updateLayout(bool forScanWindow)
{
    ScanWindowW730Form* f = form();
    if (!f)
        return;
    QVScanWindowScrollerViewW730* strip = f->m_viewScanWindowScrollerView;
    // Both directions start from the same base: the strip reset, and all four panels hidden with
    // their tips cleared. The branches below set only what differs.
    strip->removeLastViewForContinueScan();
    strip->resetSubviewLayout();
    for (QVContinueScanInfoView* v : {f->m_viewDetailInfoView, f->m_viewAbstractInfoView,
                                      f->m_viewSingleDeviceAbstractInfoView, f->m_viewSingleDeviceDetailInfoView})
        v->removeFromHost();
    strip->setObserveSelection(!forScanWindow);
    ScanWindowHost* h = host();
    if (forScanWindow) {
        m_bOpen = false;
        if (h)
            h->setScanControllerContinueScanWindow(false);
        for (QWidget* w : std::initializer_list<QWidget*>{f->m_btnContinue, f->m_btnFinish})
            w->setEnabled(false);
        for (QWidget* w : std::initializer_list<QWidget*>{
                 f->m_btnContinue, f->m_btnFinish, f->m_imgContinueWndIcon, f->m_viewContinueWndTitle,
                 f->m_txtContinueMsg, f->m_imgViewFinishScanIcon, f->m_boxContinueDivision,
                 f->m_viewContinueScanInfoBaseView, f->m_txtTrouble, f->m_viewScanningPreview})
            w->hide();
        if (h && h->multiFeedNeedDeleteFile())
            strip->removePagesForMultiFeedWindowWithPageCount(h->pageCount());
    } else {
        m_bOpen = true;
        if (h)
            h->setScanControllerContinueScanWindow(true);
        f->m_viewContinueScanInfoBaseView->show();
        updateLayoutForDeviceChange();
        f->m_btnFinish->setEnabled(true);
        f->m_btnFinish->show();
        f->m_imgContinueWndIcon->show();
        f->m_viewContinueWndTitle->show();
        const bool timer = h && h->isTimerScan();
        f->m_txtContinueMsg->setText(timer ? Text("TimerScanContinueWndMsg") : QString::fromStdString(m_strContinueMsg));
        f->m_txtContinueMsg->show();
        // The finish picture is put back here because an earlier opening may have left the stop
        // picture from setTitleAndMessage.
        f->m_imgViewFinishScanIcon->setPixmap(QPixmap::fromImage(m_imgFinishScanIcon));
        f->m_imgViewFinishScanIcon->show();
        f->m_boxContinueDivision->show();
        f->m_txtTrouble->show();
    }
    f->relayout();
}

void QVContinueScanWndControllerW730::placeSingleDevicePanel()
{
    ScanWindowW730Form* f = form();
    for (QVContinueScanInfoView* v : {f->m_viewDetailInfoView, f->m_viewAbstractInfoView,
                                      f->m_viewSingleDeviceAbstractInfoView, f->m_viewSingleDeviceDetailInfoView})
        v->removeFromHost();
    const int b = f->m_viewContinueScanInfoBaseView->height();
    QVContinueScanInfoView* detail = f->m_viewSingleDeviceDetailInfoView;
    // The detail panel must be strictly lower than the base view. At its built height of 194 it
    // needs at least 195 pixels; with 194 or less the abstract panel is used.
    if (b > detail->height()) {
        detail->move(0, 0);
        detail->show();
    } else {
        QVContinueScanInfoView* abstract = f->m_viewSingleDeviceAbstractInfoView;
        abstract->move(0, 0);
        // removeFromHost above cleared the tips, and the compact panel depends on them for the
        // longer texts, so they are set at each placing.
        abstract->setEditTips();
        abstract->setSaveTips();
        abstract->show();
    }
}

void QVContinueScanWndControllerW730::updateLayoutForDeviceChange()
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return;
    const ContinueLayoutFacts facts = h->continueLayoutFacts();
    const int hw = facts.hardwareType;
    // With the portable family and scanFinishFlag 1 or 2 the message is left alone. Otherwise a
    // timer scan wins over the hardware type: type 40 in a timer scan gets TimerScanOnceAgain,
    // type 31 without one gets ContinueMSGJ2180. A key without text gives the form's default
    // message.
    if (!(PortableFamily(hw) && (facts.scanFinishFlag == 1 || facts.scanFinishFlag == 2))) {
        const char* key = facts.timerScan         ? "TimerScanOnceAgain"
                          : hw == 40              ? "ContinueWndMSGW730"
                          : (hw >= 30 && hw <= 32) ? "ContinueMSGJ2180"
                                                  : "ContinueWndMSGJ2XXX";
        const std::optional<std::string> message = Formatted(key, facts.deviceName);
        f->m_txtContinueMsg->setText(QString::fromStdString(message.value_or(m_strContinueMsg)));
    }
    // The message's height sets the band above the strip, and so the panel's room.
    f->relayout();
    placeSingleDevicePanel();
    const bool portable = PortableFamily(hw);
    f->m_btnContinue->setEnabled(!portable);
    f->m_btnContinue->setVisible(!portable);
    // Keys: Help, then Continue (none for the portable family), Finish, the link, the strip.
    if (portable)
        ScanWindowW730Form::SetKeyOrder({f->m_btnHelp, f->m_btnFinish, f->m_txtTrouble, f->m_viewScanWindowScrollerView});
    else
        ScanWindowW730Form::SetKeyOrder(
            {f->m_btnHelp, f->m_btnContinue, f->m_btnFinish, f->m_txtTrouble, f->m_viewScanWindowScrollerView});
    // The saved title is written back when no timer scan runs, which also removes a title left by
    // setPauseButtonTitle or setContinueScanDevice.
    std::string title = m_strContinueBtnTitle;
    if (facts.timerScan)
        title = FindLocalizedString("TimerScanOnceAgain").value_or(m_strContinueBtnTitle);
    f->m_btnContinue->setText(QString::fromStdString(title));
    // Starts from the rectangle saved in the constructor, so repeated calls do not drift. moveLeft
    // keeps the width: with Finish at 300, a width of 80 and a gap of 10, Continue starts at 300 -
    // 80 - 10 = 210 and ends 10 pixels before Finish.
    QRect r = m_rectSingleDevContinueBtnRect;
    r.moveLeft(f->m_btnFinish->x() - r.width() - m_iSpaceBetweeenContinueFinish);
    r.moveTop(f->m_btnFinish->y());
    f->m_btnContinue->setGeometry(r);
    f->m_btnContinue->shouldDrawArrow(false);
}

// Form and host must exist; openWindow checks them before the call. The first matching case
// decides, so the order matters: the two portable cases come before those of type 40, and the
// plain type 40 text comes last in its group.
void QVContinueScanWndControllerW730::setTitleAndMessage()
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    const ContinueLayoutFacts facts = h->continueLayoutFacts();
    const int hw = facts.hardwareType;
    const bool a3Pending = PortableFamily(hw) && (facts.scanFinishFlag == 1 || facts.scanFinishFlag == 2);
    m_iContinueScanWndMode = 0;
    std::string titleKey = "ContinueWndTitle";
    std::optional<std::string> message;
    QWidget* focus = f->m_btnContinue;
    if (a3Pending) {
        titleKey = "ContinueWndTitleA3J2180";
        message = LocalizedString("ContinueMsgA3J2180");
        f->m_imgViewFinishScanIcon->setPixmap(QPixmap::fromImage(m_imgStopScanIcon));
        // In this state the cancel button takes the place of Finish, so Finish is disabled as well
        // as hidden.
        f->m_btnFinish->hide();
        f->m_btnFinish->setEnabled(false);
        f->m_btnScanCancel->setEnabled(true);
        f->m_btnScanCancel->show();
        m_wndControllerScan.setScanWindowScanCancelStatus(false);
        focus = f->m_btnContinueFirstResponder;
        h->setWindowTypeWhenWindowOpen(kWindowA3Half);
    } else if (PortableFamily(hw)) {
        message = Formatted("ContinueMSGJ2180", facts.deviceName);
        focus = f->m_btnFinish;
    } else if (hw == 40 && facts.continueSetting == 1 && facts.continueMode != 1) {
        // Type 40 with continueSetting 1 splits by continueMode: a value other than 1 gives the
        // timer texts and mode 1, which helpKey reads; continueMode 1 without cameraDetection
        // gives the page-turning texts. With cameraDetection it matches neither and falls to
        // ContinueWndMSGW730.
        titleKey = "TimerScanContinueWndTitle";
        message = LocalizedString("TimerScanContinueWndMsg");
        m_iContinueScanWndMode = 1;
    } else if (hw == 40 && facts.continueSetting == 1 && !facts.cameraDetection) {
        titleKey = "TurnOverPageContinueWndTitle";
        message = LocalizedString("TurnOverPageContinueWndMsg");
    } else if (hw == 40) {
        message = Formatted("ContinueWndMSGW730", facts.deviceName);
    } else {
        message = LocalizedString("ContinueWndMSGJ2XXX");
    }
    std::string title = LocalizedString(titleKey);
    // From type 150 up the device's name is added to the title; without a DeviceName text the
    // title stays plain.
    if (facts.connectedDeviceType >= 150)
        if (std::optional<std::string> suffix = Formatted("DeviceName", facts.deviceName))
            title += *suffix;
    f->m_viewContinueWndTitle->setString(title);
    f->m_txtContinueMsg->setText(QString::fromStdString(message.value_or(m_strContinueMsg)));
    f->relayout();
    if (!focus->isVisible())
        focus = f->m_btnFinish;
    focus->setFocus();
    // Return presses the button that has the focus at first, wherever the focus goes then.
    f->m_btnContinue->setDefault(focus == f->m_btnContinue);
    // Both flags are written each time, so a default from an earlier opening does not survive;
    // when the focus goes to neither button, neither is the default.
    f->m_btnFinish->setDefault(focus == f->m_btnFinish);
}

// Returns -50 without a form or host, else 0. updateLayout(false) has to come before
// setTitleAndMessage, which overrides its message and, with a half still pending, its finish
// picture and buttons. The form is shown last, when its contents are in place.
int QVContinueScanWndControllerW730::openWindow()
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return -50;
    f->m_viewScanWindowScrollerView->setScanningSettings(m_ScanningSettings);
    updateLayout(false);
    const ContinueLayoutFacts facts = h->continueLayoutFacts();
    const int hw = facts.hardwareType;
    const bool a3Pending = PortableFamily(hw) && (facts.scanFinishFlag == 1 || facts.scanFinishFlag == 2);
    std::string icon = facts.eScanMode ? "ContinueScanWndEScanIcon" : "ContinueScanWndIcon";
    // The long-page picture wins over the A3 one, and only the long and plain pictures have an
    // e-scan variant.
    if (LongPageCapable(hw) && facts.longPageScan)
        icon = facts.eScanMode ? "ContinueScanWndEScanLongIcon" : "ContinueScanWndLongIcon";
    else if (a3Pending)
        icon = "ContinueScanWndA3Icon";
    f->m_imgContinueWndIcon->setPixmap(QPixmap::fromImage(LoadWindowPicture(icon)));
    setTitleAndMessage();
    h->updateDockIcon();
    // The 1 sent here is followed by a 0 from resumeAction, continueScan or closeWindow.
    if (h->activeScan())
        h->notifyResidentApp(1);
    drawLastScanned();
    h->postAddDeviceByController();
    if (h->mainSetting(kShowScanWindowKey) == 0)
        h->bringApplicationFront();

    for (QVContinueScanInfoView* v : {f->m_viewDetailInfoView, f->m_viewAbstractInfoView,
                                      f->m_viewSingleDeviceAbstractInfoView, f->m_viewSingleDeviceDetailInfoView}) {
        // All four panels are reset, not just the visible one, since a later layout change can
        // switch between detail and abstract. nullopt and a null image bring back the defaults, so
        // stop texts from an earlier opening are gone before the cases below apply.
        v->setFinishIcon(QImage());
        v->setFinishTitle(std::nullopt);
        v->setFinishMessage(std::nullopt);
        if (a3Pending) {
            v->setFinishTitle(LocalizedString("ContinueWndStopTitleJ2180"));
            v->setFinishMessage(LocalizedString("ContinueWndStopMSGJ2180"));
            v->setFinishIcon(m_imgStopScanIcon);
        } else if (PortableFamily(hw) || hw >= 40) {
            v->setFinishMessage(LocalizedString("FinishMSGJ2180"));
        }
    }
    QVScanWindowScrollerViewW730* strip = f->m_viewScanWindowScrollerView;
    strip->stopAnimationOfAllSubviews();
    strip->setMouseEffect(true);
    strip->update();
    f->show();
    return 0;
}

void QVContinueScanWndControllerW730::drawLastScanned()
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    QVErrorMessageWndView* view = f->m_viewScanningPreview;
    const ContinueLayoutFacts facts = h->continueLayoutFacts();
    // Flag 1 uses the left half of the strip's place, flag 2 the right half. With a frame at x 10
    // and width 401 the half is 200 wide by integer division, and the right one starts at 210.
    QRect area = m_ImageFrame;
    if (PortableFamily(facts.hardwareType) && (facts.scanFinishFlag == 1 || facts.scanFinishFlag == 2)) {
        area.setWidth(m_ImageFrame.width() / 2);
        if (facts.scanFinishFlag == 2)
            area.moveLeft(m_ImageFrame.x() + m_ImageFrame.width() / 2);
    }
    // The view is cleared first, so a missing or unreadable picture cannot leave the page of an
    // earlier call; the null image then keeps the view hidden.
    view->setGeometry(m_ImageFrame);
    view->setImage(QImage());
    view->setString(std::nullopt);
    if (PortableFamily(facts.hardwareType) && facts.thumbnailBlank) {
        view->setRect(area.width(), area.height());
        view->setString(LocalizedString("ScanningPreviewBlank"));
    } else if (!m_urlThumbNai) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "drawLastScanned", 0, "m_urlThumbNai is NULL");
    } else if (const QImage page(QString::fromStdString(*m_urlThumbNai)); !page.isNull()) {
        // The scaling may ignore the page's proportions because the target is already the size
        // FitRect returned for that page.
        const QRect fitted = QVScanImagePreviewW730::FitRect(area, page.width(), page.height());
        view->setGeometry(fitted);
        view->setRect(fitted.width(), fitted.height());
        view->setImage(page.scaled(fitted.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // The strip already shows the job's pages; the single page stands in only for an
    // empty strip (a rebuild that found no preview files).
    view->setVisible(f->m_viewScanWindowScrollerView->subviewsCount() == 0 && !view->image().isNull());
    view->update();
    f->m_viewScanWindowScrollerView->scrollToNewest();
}

// ---- Continue, Finish and the scanner's button ----

void QVContinueScanWndControllerW730::resumeAction()
{
    ScanWindowHost* h = host();
    if (!h)
        return;
    if (m_wndControllerScan.isWindowOpenning()) {
        // In the scanning layout of a timer scan the button is Pause.
        m_wndControllerScan.pauseTimerScanAction();
        return;
    }
    if (h->activeScan())
        h->notifyResidentApp(0);
    h->setSheetIMGStatusWhenContinueScan();
    h->statusEndNotify();
    h->updateDockIcon();
    // With the device not open, an error window opens and the job is not resumed.
    if (!h->activeDeviceOpen()) {
        h->openErrorWindowWhenSleepOrPowerOff();
        return;
    }
    h->resumeJob();
}

// Does nothing unless the waiting layout is open. Unlike resumeAction it has no pause role and
// does not ask whether the device is open.
void QVContinueScanWndControllerW730::continueScan()
{
    ScanWindowHost* h = host();
    if (!h || !m_bOpen)
        return;
    if (h->activeScan())
        h->notifyResidentApp(0);
    h->statusEndNotify();
    h->updateDockIcon();
    h->setSheetIMGStatusWhenContinueScan();
    h->resumeJob();
}

void QVContinueScanWndControllerW730::stopAction()
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h)
        return;
    QVScanWindowScrollerViewW730* strip = f->m_viewScanWindowScrollerView;
    strip->stopAnimationOfAllSubviews();
    // The window is closed before either ending, so its window type and status are settled before
    // the host goes on with the job. With no pages in the strip cropping is skipped and the job
    // ends with result 99.
    if (strip->subviewsCount() > 0) {
        closeWindow();
        if (h->query(1) == 32 && h->connectedOverWifi())
            h->cancelReadForKT300Wifi();
        h->setSheetIMGStatusWhenContinueScan();
        h->doCropBySetting(false, false, true);
        h->updateDockIcon();
    } else {
        closeWindow();
        h->endJobWithResult(kEmptyStripResult);
    }
}

// In the waiting layout mode 0 gives ContinueScanURL; mode 1, the timer case, gives ScanWindowURL,
// as does a closed window.
std::string QVContinueScanWndControllerW730::helpKey() const
{
    return (m_bOpen && m_iContinueScanWndMode != 1) ? "ContinueScanURL" : "ScanWindowURL";
}

void QVContinueScanWndControllerW730::helpAction()
{
    if (ScanWindowHost* h = host())
        h->openHelp(helpKey());
}

void QVContinueScanWndControllerW730::closeWindow()
{
    ScanWindowHost* h = host();
    if (h)
        h->setQuorvaneWindowEnable(kWindowContinue, true);
    form()->m_viewScanWindowScrollerView->setObserveSelection(false);
    // Cleared even without a host, so that handleNotification and continueScan refuse to act from
    // here on.
    m_bOpen = false;
    if (!h)
        return;
    h->setScanControllerContinueScanWindow(false);
    m_wndControllerScan.saveConfig();
    form()->hide();
    if (h->activeScan())
        h->notifyResidentApp(0);
    const int deviceType = h->query(0);
    // Types 30 to 39 and those from 170 up get the job end command; type 40 or 169 does not.
    if ((deviceType >= 30 && deviceType <= 39) || deviceType >= 170)
        h->sentJobEndCommandForJ2180();
    h->setWindowTypeWhenWindowClose();
    h->statusEndNotify();
    h->updateDockIcon();
}

// ---- the crop editor ----

void QVContinueScanWndControllerW730::handleNotification(int index)
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    // Choices count only while waiting and on hardware type 40. One made while the editor runs is
    // dropped, not queued.
    if (!f || !h || !m_bOpen || h->continueLayoutFacts().hardwareType != kOverheadType)
        return;
    if (m_cropEditor.isRunning())
        return;
    QVScanWindowScrollerViewW730* strip = f->m_viewScanWindowScrollerView;
    const int origin = strip->getOriginImageIndexOfSelectedView(index);
    if (origin < 0)
        return;
    // The crop results of one scanned page share its origin; the chosen one is counted among them.
    int cropIndex = 0;
    // With origins 0, 1, 1, 2 in the strip and index 2, the origin is 1 and only view 1 before it
    // shares that origin, so cropIndex is 1. The count starts at 0.
    for (int i = 0; i < index; ++i)
        if (strip->getOriginImageIndexOfSelectedView(i) == origin)
            ++cropIndex;
    std::string folder;
    if (GetTempFolder(&folder, nullptr) != 0 || folder.empty())
        return;
    const std::string file = (std::filesystem::path(folder) / "CropInfo.plist").string();
    // The file has to be written before the editor starts; a result other than 0 means no launch.
    if (h->setSettingToQVCropPlist(file, origin, origin, cropIndex, h->query(kScanCountQuery), m_bFace) != 0)
        return;
    m_cropEditor.launch(CropEditorProcess::Program(), file,
                        [this] {
                            // The host is fetched again in each callback, since these can run
                            // after this method has returned.
                            if (ScanWindowHost* host = this->host()) {
                                host->setWindowTypeWhenWindowOpen(kWindowCropEditor);
                                host->setQuorvaneWindowEnable(kWindowContinue, false);
                            }
                        },
                        [this] {
                            if (ScanWindowHost* host = this->host()) {
                                host->setWindowTypeWhenWindowOpen(kWindowContinue);
                                host->setQuorvaneWindowEnable(kWindowContinue, true);
                            }
                        });
}

// ---- the pause role of Continue, the device menu ----

void QVContinueScanWndControllerW730::setPauseButtonTitle(const std::string& title)
{
    // Continue doubles as Pause in the scanning layout; a title set here lasts until
    // updateLayoutForDeviceChange writes its own.
    if (ScanWindowW730Form* f = form())
        f->m_btnContinue->setText(QString::fromStdString(title));
}

void QVContinueScanWndControllerW730::setPauseButtonEnable(bool enable)
{
    if (ScanWindowW730Form* f = form())
        f->m_btnContinue->setEnabled(enable);
}

void QVContinueScanWndControllerW730::setPauseButtonHide(bool hide)
{
    if (ScanWindowW730Form* f = form())
        f->m_btnContinue->setVisible(!hide);
}

// A slot other than 0 or 1 changes nothing. Without a text for the key the button keeps its title,
// but the slot and the check marks still change.
void QVContinueScanWndControllerW730::setContinueScanDevice(int slot)
{
    ScanWindowW730Form* f = form();
    ScanWindowHost* h = host();
    if (!f || !h || slot < 0 || slot > 1)
        return;
    m_iContinueScanDeviceIndex = slot;
    const ContinueLayoutFacts facts = h->continueLayoutFacts();
    if (std::optional<std::string> title = Formatted("Multi device continue scan words", facts.deviceName))
        f->m_btnContinue->setText(QString::fromStdString(*title));
    const QList<QAction*> items = m_menuDeviceSelectMenu->actions();
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == slot);
}

} // namespace qv::ui
