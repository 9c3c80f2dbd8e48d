/*
 * Runs the multi-feed window: fills it from a list of sheets, keeps the thumbnail page and the
 * large-view page in step, and turns the user's answer into calls on the host. openWnd prepares
 * the form, and the delete, open-again and front/back setters then each pass one choice to both
 * pages. The run goes on through continueScanAction, or ends through windowShouldClose, which may
 * first put up a question whose answer arrives later in sheetWindowAction. closeWindow stores the
 * delete choice and takes the window down.
 */
#include "ui/scan/QVMultiFeedWndController.h"

#include <QPixmap>
#include <QScrollBar>

#include "app/windows/MessageBoxes.h"
#include "app/windows/QVSheetWndController.h"
#include "core/Localization.h"
#include "core/log/ConsoleLog.h"
#include "ui/scan/LastPageExchange.h"
#include "ui/scan/MultiFeedStripLayout.h"
#include "ui/scan/QVErrorMessageHelpTextField.h"
#include "ui/scan/QVErrorWndScrollView.h"
#include "ui/scan/QVMultiFeedHelpTextField.h"
#include "ui/scan/QVMultiFeedImageListView.h"
#include "ui/scan/QVMultiFeedImageView.h"
#include "ui/scan/QVMultiFeedLargeImageBackground.h"
#include "ui/scan/QVMultiFeedLargeImageView.h"
#include "ui/scan/QVMultiFeedWindowForm.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

constexpr const char* kFormName = "MultiFeedWindow";
constexpr int kWindowMultiFeed = 18;
constexpr uint32_t kSheetDiscardQuestion = 2;

// The key is looked up on each call, so the texts set in openWnd are read again at each opening.
QString Text(const char* key) { return QString::fromStdString(LocalizedString(key)); }

// The function name in the log entry is fixed, so this suits calls from windowShouldClose only.
void LogShowFailed()
{
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "windowShouldClose", 0, "Show Message Failed! System Error Occured!");
}

} // namespace

// Without the form nothing is connected, and openWnd later reports the failure. The handlers are
// tied to this object as context, so Qt drops them when it is destroyed.
QVMultiFeedWndController::QVMultiFeedWndController(MultiFeedWindowHost& host)
    : QVMonitorWndController(kFormName), m_host(host)
{
    QVMultiFeedWindowForm* f = form();
    if (!f)
        return;
    f->m_imgStop->setPixmap(QPixmap::fromImage(LoadWindowPicture("Caution")));
    // Both pages fill the same rectangle, so just one may be visible at a time; ShowPage sees to
    // that.
    const QRect bounds(QPoint(0, 0), f->m_viewBasicView->size());
    f->m_viewMultiFeedPageView->setGeometry(bounds);
    f->m_viewLastPageView->setGeometry(bounds);
    f->m_viewDeleteBackground2->setController(this);
    f->m_txtHelp->setLinkText(Text("MultiFeedHelp"));
    f->m_txtHelpInLargeView->setLinkText(Text("MultiFeedHelp"));
    f->m_txtHelp->setAccessibleName("Help");
    f->m_txtHelpInLargeView->setAccessibleName("Help");
    QObject::connect(f->m_btnSave, &QPushButton::clicked, this, [this] { saveAction(); });
    QObject::connect(f->m_btnContinueScanning, &QPushButton::clicked, this, [this] { continueScanAction(); });
    // clicked fires for the user's clicks and not for setChecked, so setting a box from code does
    // not come back through needOpenWindowAction.
    for (QCheckBox* c : {f->m_chkNeedOpenWindow, f->m_chkNeedOpenWindow2})
        QObject::connect(c, &QCheckBox::clicked, this, [this](bool on) { needOpenWindowAction(on); });
    for (QButtonGroup* g : {f->m_btnFaceOrBack.group, f->m_btnFaceOrBack2.group})
        QObject::connect(g, &QButtonGroup::idClicked, this, [this](int) { faceOrBackAction(); });
    f->onEscape = [this] { closeWndAction(); };
}

QVMultiFeedWndController::~QVMultiFeedWndController() = default;

void QVMultiFeedWndController::RegisterForm()
{
    // The name must be the one the constructor hands to the base, since it ties the window to this
    // factory.
    RegisterWindowForm(kFormName, [] { return new QVMultiFeedWindowForm; });
}

// Null when there is no window or it is of another type. Callers that can run in that state must
// test the result.
QVMultiFeedWindowForm* QVMultiFeedWndController::form() const
{
    return dynamic_cast<QVMultiFeedWindowForm*>(window());
}

bool QVMultiFeedWndController::isLargeViewShown() const
{
    const QVMultiFeedWindowForm* f = form();
    // isHidden reports the page's own hide state. isVisible would also be false while the parent
    // window is not shown, and would then give the wrong page.
    return f && !f->m_viewLastPageView->isHidden();
}

bool QVMultiFeedWndController::isChildWindowOpenning() const
{
    return m_sheetWndController && m_sheetWndController->isWindowOpenning();
}

void QVMultiFeedWndController::endChildWindow()
{
    if (isChildWindowOpenning())
        m_sheetWndController->endSheet();
}

bool QVMultiFeedWndController::deleteChosen() const { return form() && form()->m_viewImageList->multiDelete(); }

// Counts from the host's current sheets, not from the list that openWnd was given, so a sheet
// discarded in between no longer counts.
int QVMultiFeedWndController::MultiFedCount() const
{
    int k = 0;
    for (const MultiFeedSheet& s : m_host.sheets())
        k += s.state == kSheetMultiFed ? 1 : 0;
    return k;
}

// Switches the page and moves the tab order and the focus along with it, so that the keyboard does
// not stay on a control of the hidden page. Needs the form to exist.
void QVMultiFeedWndController::ShowPage(bool large)
{
    QVMultiFeedWindowForm* f = form();
    f->m_viewLastPageView->setVisible(large);
    f->m_viewMultiFeedPageView->setVisible(!large);
    QWidget* side = large ? f->m_btnFaceOrBack2.front : f->m_btnFaceOrBack.front;
    QWidget::setTabOrder(f->m_btnSave, f->m_btnContinueScanning);
    QWidget::setTabOrder(f->m_btnContinueScanning, side);
    if (large)
        f->m_viewDeleteBackground2->setFocus();
    else
        f->m_viewImageList->setFocus();
}

// Opens the window for the given sheets and returns 0, or shows an alert and returns the error.
// The last sheet feeds the large view, so an empty list counts as a failure before sheets.back()
// is reached.
int QVMultiFeedWndController::openWnd(int status, const std::vector<MultiFeedSheet>& sheets)
{
    int result = open();
    QVMultiFeedWindowForm* f = form();
    if (result == 0 && (!f || sheets.empty()))
        result = -50;
    if (result != 0) {
        app::MsgAlert("MultiFeed Window Failed to Open!", "System Error Occured!", int16_t(result));
        return result;
    }
    // Writes the host's own value back to it; the purpose is to bring the check boxes of both
    // pages in line with it.
    setNeedOpenMultiFeedWindow(m_host.needOpenMultiFeedWindow());
    ShowPage(false);
    // Removes the connection of an earlier opening first. With two connections one signal would
    // run exchangeLastPage twice, and the second toggle would undo the first.
    QObject::disconnect(&LastPageExchange::Instance(), nullptr, this, nullptr);
    QObject::connect(&LastPageExchange::Instance(), &LastPageExchange::exchanged, this,
                     [this](QObject*) { exchangeLastPage(); });

    const MultiFeedSheet& last = sheets.back();
    f->m_viewImage2->setLastPage(last.face);
    f->m_viewImage2->setLastPageBack(last.back);
    f->m_viewImage2->setMouseEventAndDisplayRectInScrollView(f->m_viewScrollView);
    QVMultiFeedImageView* panel = f->m_viewDeleteBackground2;
    // A key without a text leaves its label as it was, instead of blanking it.
    for (auto [label, key] : {std::pair{panel->m_txtDeleteTitle2, "MultiDeleteTitle"},
                              std::pair{panel->m_txtDeleteMessage2, "MultiDeleteMessage"},
                              std::pair{panel->m_txtUnDeleteTitle2, "MultiUnDeleteTitle"},
                              std::pair{panel->m_txtUnDeleteMessage2, "MultiUnDeleteMessage"}})
        if (auto text = FindLocalizedString(key))
            label->setText(QString::fromStdString(*text));
    f->m_btnFaceOrBack2.select(f->m_btnFaceOrBack.selected());

    // k decides the window's whole manner below: above 0 it offers to continue the scan, at 0 it
    // only asks for confirmation.
    int k = 0;
    for (const MultiFeedSheet& s : sheets)
        k += s.state == kSheetMultiFed ? 1 : 0;
    f->m_btnCheckDelete->hide();
    setWindowOpened(true);
    m_nStatus = status;
    m_arrImageList = sheets;
    // A simplex scan has no back side to show, so both side controls are disabled and stay on
    // front, which is selected below.
    const bool simplex = m_host.simplexScan();
    f->m_viewImageList->setController(this, sheets, simplex);
    f->m_btnFaceOrBack.setEnabled(!simplex);
    f->m_btnFaceOrBack2.setEnabled(!simplex);
    window()->setMouseTracking(true);
    f->m_btnFaceOrBack.select(0);
    f->m_btnFaceOrBack2.select(0);
    repositionWindow(nullptr);

    // Only the value 1 means delete. setMultiPageDelete then stores the choice as 0 or 1, so a
    // setting of 2, for example, becomes 0, and the host is told the same.
    m_iFileNeedDelete = m_host.multiFeedDeleteSetting();
    setMultiPageDelete(m_iFileNeedDelete == 1);

    const int n = int(f->m_viewImageList->getArrImgList().size());
    const int w = 150;
    f->m_viewImageList->resize(int(StripOpeningWidth(n, k, w)), f->m_viewImageList->height());
    f->m_viewImageList->setPositionMouseEventView();
    window()->show();
    f->m_viewImageList->reflectMouseEventView();
    f->m_viewImageList->relayout();
    // Brings the end of the strip into view, once the strip has been shown and laid out. With n =
    // 4 the centre is 150 + 375 = 525 and the margin 375, so the range asked for runs from 150 to
    // 900.
    if (k > 0 && n >= 4)
        f->m_stripScroll->ensureVisible((n - 3) * w + 5 * w / 2, f->m_viewImageList->height() / 2, 5 * w / 2, 0);
    f->m_viewImageList->repaint();

    // The Return key follows the visible choice: Continue is the default button when a sheet was
    // multi-fed, otherwise Continue is hidden and Save takes its place.
    if (k > 0) {
        f->m_btnContinueScanning->setEnabled(m_host.deviceConnected());
        f->m_btnContinueScanning->show();
        f->m_btnContinueScanning->setDefault(true);
        f->m_btnSave->setDefault(false);
        f->m_btnSave->setText(Text("MultiFeedFinishScan"));
        f->m_txtMessage->setText(Text("MultiFeedOccur"));
        f->m_txtDetailMessage->setText(Text("MultiFeedOccurMsg"));
    } else {
        f->m_btnContinueScanning->hide();
        f->m_btnContinueScanning->setDefault(false);
        f->m_btnSave->setDefault(true);
        f->m_btnSave->setText(Text("MultiFeedOK"));
        f->m_txtMessage->setText(Text("MultiFeedRepeat"));
        f->m_txtDetailMessage->setText(Text("MultiFeedRepeatMsg"));
    }
    f->m_btnSave->setAccessibleName(f->m_btnSave->text());
    m_host.setWindowTypeWhenWindowOpen(kWindowMultiFeed);
    return 0;
}

// The single point through which the keep or delete choice reaches the strip, the large view, its
// background pieces and the host. Changing one of them directly would leave the pages showing
// different choices.
void QVMultiFeedWndController::setMultiPageDelete(bool drop)
{
    QVMultiFeedWindowForm* f = form();
    if (!f)
        return;
    // The strip is told only when its own state differs; the others are set each time.
    if (f->m_viewImageList->multiDelete() != drop)
        f->m_viewImageList->setMultiDelete(drop);
    f->m_viewDeleteBackground2->setMultiDelete(drop);
    f->m_viewImage2->drawDeleteIcon(drop);
    for (QVMultiFeedLargeImageBackground* piece : f->m_viewLargeImageBackground)
        piece->displayBackground(drop);
    setFileNeedDelete(drop);
    f->m_viewImage2->update();
    // The boxes that stop the window from opening again can be used only while the sheet is kept.
    setMultiFeedOpenButtonEnable(!drop);
}

void QVMultiFeedWndController::setFileNeedDelete(bool drop)
{
    m_iFileNeedDelete = drop ? 1 : 0;
    m_host.setMultiFeedNeedDeleteFile(drop);
}

void QVMultiFeedWndController::setMultiFeedOpenButtonEnable(bool enable)
{
    QVMultiFeedWindowForm* f = form();
    f->m_viewImageList->setNeedOpenWindowButtonEnable(enable);
    f->m_viewDeleteBackground2->setNeedOpenWindowButtonEnable(enable);
}

// The check boxes carry the opposite sense: open = true gives state 0 (unchecked), open = false
// gives state 1.
void QVMultiFeedWndController::setNeedOpenMultiFeedWindow(bool open)
{
    m_host.setNeedOpenMultiFeedWindow(open);
    if (QVMultiFeedWindowForm* f = form()) {
        f->m_viewImageList->setNeedOpenWindowButtonStatue(open ? 0 : 1);
        f->m_viewDeleteBackground2->setNeedOpenWindowButtonStatue(open ? 0 : 1);
    }
}

// A checked box means "do not open again", hence the negation.
void QVMultiFeedWndController::needOpenWindowAction(bool checked) { setNeedOpenMultiFeedWindow(!checked); }

// Reads the side from the control on the visible page and copies it to the strip, the large view
// and the other page's control. select uses setChecked, which does not emit idClicked, so this
// does not call itself again.
void QVMultiFeedWndController::faceOrBackAction()
{
    QVMultiFeedWindowForm* f = form();
    const SideChoice& shown = isLargeViewShown() ? f->m_btnFaceOrBack2 : f->m_btnFaceOrBack;
    SideChoice& other = isLargeViewShown() ? f->m_btnFaceOrBack : f->m_btnFaceOrBack2;
    const int side = shown.selected() != 0 ? 1 : 0;
    f->m_viewImageList->displayFaceOrBack(side);
    f->m_viewImage2->displayFaceOrBack(side);
    other.select(shown.selected());
    // The large view now shows another picture, so its display rectangle is set again for the
    // scroll view.
    f->m_viewImage2->setMouseEventAndDisplayRectInScrollView(f->m_viewScrollView);
}

void QVMultiFeedWndController::exchangeLastPage()
{
    // The signal comes from a shared object, so it is ignored when this window is closed or a
    // question sheet is up.
    if (!isWindowOpenning() || !form() || isChildWindowOpenning())
        return;
    ShowPage(!isLargeViewShown());
}

// Escape goes back one step: from the large view to the thumbnails, and from there to the same
// path as Finish.
void QVMultiFeedWndController::closeWndAction()
{
    if (isChildWindowOpenning())
        return;
    if (!isLargeViewShown())
        windowShouldClose(this);
    else
        ShowPage(false);
}

void QVMultiFeedWndController::helpAction() { QVErrorMessageHelpTextField::OpenHelpOfKey(std::string("IMFRURL")); }

void QVMultiFeedWndController::DiscardMultiFedSheet()
{
    const std::vector<MultiFeedSheet> sheets = m_host.sheets();
    if (!sheets.empty() && sheets.back().state == kSheetMultiFed)
        m_host.discardLastSheet();
}

// Applies the keep or delete choice to the multi-fed sheet and lets the job go on. With a device
// error pending it closes the window and opens the error window instead.
void QVMultiFeedWndController::continueScanAction()
{
    QVMultiFeedWindowForm* f = form();
    if (!f)
        return;
    if (m_host.multiDevError()) {
        closeWindow();
        m_host.openErrorWindow(24, 0, false);
        return;
    }
    // The coordinator can call this without a click, so the button's state is checked here: a
    // hidden or disabled Continue does nothing.
    if (!f->m_btnContinueScanning->isEnabled() || f->m_btnContinueScanning->isHidden() || isChildWindowOpenning())
        return;
    const bool drop = deleteChosen();
    if (drop) {
        DiscardMultiFedSheet();
        m_host.disposeHeldPages();
    } else {
        m_host.setLastSheetState(1);
        m_host.keepHeldPages();
    }
    // The start index moves, and a dropped sheet is counted, only when no image failed to save.
    // The job below resumes on the same condition.
    if (m_host.imfrSaveImageError() == 0) {
        m_host.setIMFRStartIndex();
        if (drop)
            m_host.addIMFRScanCount();
    }
    m_host.disposeHeldPages();
    // The coordinator releases this window after the call returns; only the host from here.
    MultiFeedWindowHost& host = m_host;
    host.closeMultiFeedWindow();
    if (host.activeDeviceOpen()) {
        if (host.imfrSaveImageError() == 0)
            host.resumeJob();
    } else {
        host.openErrorWindowWhenSleepOrPowerOff();
    }
}

void QVMultiFeedWndController::saveAction() { windowShouldClose(this); }

// Returns true when the close may go ahead and false when it must wait, either for a sheet already
// up or for the answer to the question opened here.
bool QVMultiFeedWndController::windowShouldClose(app::QVMonitorWndController*)
{
    // closeWindow sets this flag around its own close(), so a close made by the code does not ask
    // the user.
    if (m_bClosing)
        return true;
    if (isChildWindowOpenning())
        return false;
    if (window() && !m_sheetWndController)
        m_sheetWndController = app::QVSheetWndController::initWithObserver(this);
    if (!window() || !m_sheetWndController) {
        LogShowFailed();
        return true;
    }
    // With a single sheet that is to be deleted nothing would remain to save, so the question is
    // skipped.
    if (m_host.sheets().size() == 1 && deleteChosen()) {
        MultiFeedWindowHost& host = m_host;
        saveSheetImg();
        host.closeMultiFeedWindow();
        return true;
    }
    if (m_sheetWndController->openWindow(kSheetDiscardQuestion) != 0) {
        LogShowFailed();
        return true;
    }
    const std::string question = LocalizedString("DeleteConfirmMsg");
    const std::string none;
    m_sheetWndController->setText(&question, &none);
    m_sheetWndController->setButton(0, 2, true, false, false);
    m_sheetWndController->setButton(1, 1, true, true, true);
    m_sheetWndController->setButton(2, 3, true, false, false);
    m_sheetWndController->showWindow(window());
    return false;
}

// Button 0 discards the scan, button 2 saves it, and other values leave the window open. The sheet
// is ended first, because isChildWindowOpenning blocks most actions while it is up.
void QVMultiFeedWndController::sheetWindowAction(QObject*, int button, uint32_t)
{
    m_host.updateDockIcon();
    if (m_sheetWndController)
        m_sheetWndController->endSheet();
    MultiFeedWindowHost& host = m_host;
    if (button == 0) {
        // Yes: the whole scan is discarded.
        host.closeMultiFeedWindow();
        host.finishScan(true, true, true);
    } else if (button == 2) {
        if (saveSheetImg())
            host.closeMultiFeedWindow();
    }
    // Cancel: the window stays open.
}

// Ends the job with the choice applied. Held pages are kept only if a sheet was multi-fed and the
// user did not choose delete; otherwise they are disposed of.
bool QVMultiFeedWndController::saveSheetImg()
{
    const int k = MultiFedCount();
    const bool drop = deleteChosen();
    if (drop)
        DiscardMultiFedSheet();
    MultiFeedWindowHost& host = m_host;
    if (k > 0 && !drop) {
        if (host.keepHeldPages() != 0) {
            // The coordinator closes the window and reports the error; the job stays.
            host.disposeHeldPages();
            return true;
        }
    } else {
        host.disposeHeldPages();
    }
    host.closeMultiFeedWindow();
    // The first argument is false here and true when the user discards the whole scan.
    host.finishScan(false, true, true);
    return true;
}

// The setting is saved and the held pages are released even when the window is not open; the rest
// runs only for an open window, so a second call does not repeat it.
void QVMultiFeedWndController::closeWindow()
{
    m_host.saveMultiFeedDeleteSetting(m_iFileNeedDelete);
    m_host.disposeHeldPages();
    if (!isWindowOpenning())
        return;
    setWindowOpened(false);
    m_host.updateMonitorStatus();
    m_host.updateDockIcon();
    m_host.setWindowTypeWhenWindowClose();
    QObject::disconnect(&LastPageExchange::Instance(), nullptr, this, nullptr);
    if (QWidget* w = window()) {
        m_bClosing = true;
        w->close();
        m_bClosing = false;
    }
}

} // namespace qv::ui
