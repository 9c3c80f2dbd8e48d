/*
 * Runs the window that reports a scan error or caution and turns the user's answer into the job's
 * next step. Opening restores the form's saved state, lets the error code choose texts, icon and
 * layout, and then shows the window. Continuing or stopping closes the window before the host
 * takes the job further. Stopping may first ask about deleting on a sheet, whose answer arrives
 * later in sheetWindowAction. The error code, the continue flag and the closed flag are shared by
 * these paths, so setErrorWindowMembers has to run before an opening.
 */
#include "ui/scan/QVErrorMessageWndController.h"

#include <QFontMetrics>
#include <QPixmap>
#include <QTimer>

#include "app/windows/MessageBoxes.h"
#include "app/windows/QVSheetWndController.h"
#include "core/Localization.h"
#include "core/util/LocaleNumbers.h"
#include "platform/folders/Folders.h"
#include "ui/scan/ErrorWindowHost.h"
#include "ui/scan/ErrorWindowRules.h"
#include "ui/scan/ErrorWindowTexts.h"
#include "ui/scan/LastPageExchange.h"
#include "ui/scan/QVErrorMessageHelpTextField.h"
#include "ui/scan/QVErrorMessageWindowForm.h"
#include "ui/scan/QVErrorMessageWndTitleView.h"
#include "ui/scan/QVErrorMessageWndView.h"
#include "ui/scan/QVErrorWndScrollView.h"
#include "ui/scan/QVLastPageView.h"
#include "ui/scan/QVMultiFeedMouseEventView.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

constexpr const char* kFormName = "MessageWindow";
constexpr int kWindowError = 1;
constexpr int kWindowCaution = 2;
constexpr uint32_t kFormFailed = 0xF0000001;
constexpr int kPictureMissing = -4960;
constexpr uint32_t kSheetDeleteQuestion = 0;

QString Text(const std::string& key) { return QString::fromStdString(LocalizedString(key)); }

// Takes in 30 to 39 and everything from 170 up: 35 and 170 belong, 40 and 169 don't.
bool PortableFamily(int t) { return (t >= 30 && t <= 39) || t >= 170; }

void Move(QWidget* w, const QPoint& at) { w->move(at); }

} // namespace

// Saves the form's texts, pictures and positions while they are untouched, because OpenAs and
// PlaceStopParts later put them back. Without a form nothing is saved or connected.
QVErrorMessageWndController::QVErrorMessageWndController(ErrorWindowHost& host)
    : QVMonitorWndController(kFormName), m_host(host)
{
    m_sheetWndController = app::QVSheetWndController::initWithObserver(this);
    QVErrorMessageWindowForm* f = form();
    if (!f)
        return;
    // What the form holds before any error changes it.
    m_strSheetNumMsg = f->m_txtSheetNumMsg->text();
    m_strBtnTitle = f->m_btnFinishOrQuit->text();
    m_strFinishOrQuit = f->m_txtFinishOrQuit->text();
    m_strFinishOrQuitMsg = f->m_txtFinishOrQuitMsg->text();
    m_strContinueMsg = f->m_txtContinueMsg->text();
    m_ImageFrame = f->m_viewLastScan->geometry();
    m_imageContinueScan = LoadWindowPicture("ContinueScanIcon");
    m_imageFinishScan = m_imageQuitScan = LoadWindowPicture("QuitIcon");
    m_imageCautionLine = LoadWindowPicture("CautionWndLine");
    m_imageErrorLine = LoadWindowPicture("ErrorWndLine");
    f->m_viewContinueScan->setPixmap(QPixmap::fromImage(m_imageContinueScan));
    m_pointContinueIcon = f->m_viewContinueScan->pos();
    m_pointContinueTitle = f->m_txtContinueScan->pos();
    m_pointContinueMsg = f->m_txtContinueMsg->pos();
    m_pointQuitIcon = f->m_viewFinishScan->pos();
    m_pointQuitTitle = f->m_txtFinishOrQuit->pos();
    m_pointQuitMsg = f->m_txtFinishOrQuitMsg->pos();
    // Both views are children of the body, so its bounds start at 0, 0. The scroll view keeps a
    // margin of 10: a body of 620 by 360 leaves it 600 by 340.
    const QRect bounds(QPoint(0, 0), f->m_viewBasicView->size());
    f->m_viewLargeImageView->setGeometry(bounds);
    f->m_viewScrollView->setGeometry(bounds.adjusted(10, 10, -10, -10));
    f->m_viewErrorView->setGeometry(bounds);
    ShowEnlarged(false);

    QObject::connect(f->m_btnContinue, &QPushButton::clicked, this, [this] { resumeAction(); });
    QObject::connect(f->m_btnFinishOrQuit, &QPushButton::clicked, this, [this] { stopAction(); });
    QObject::connect(f->m_btnHelp, &QPushButton::clicked, this, [this] { helpAction(); });
    QObject::connect(f->m_btnHelpForClose, &QPushButton::clicked, this, [this] { helpAction(); });
    f->onEscape = [this] { escapeAction(); };
    // The signal comes from a shared instance, not from this form, so exchangeLastPage first
    // checks that this window is open.
    QObject::connect(&LastPageExchange::Instance(), &LastPageExchange::exchanged, this,
                     [this](QObject*) { exchangeLastPage(); });
}

QVErrorMessageWndController::~QVErrorMessageWndController() = default;

void QVErrorMessageWndController::RegisterForm()
{
    RegisterWindowForm(kFormName, [] { return new QVErrorMessageWindowForm; });
}

std::string QVErrorMessageWndController::heading() const
{
    QVErrorMessageWindowForm* f = form();
    return f && f->m_viewHeadMsg ? f->m_viewHeadMsg->string() : std::string();
}

// Null when there is no window or it is of another type. The layout helpers use the result
// unchecked, so call them only once a form is known to exist.
QVErrorMessageWindowForm* QVErrorMessageWndController::form() const
{
    return dynamic_cast<QVErrorMessageWindowForm*>(window());
}

// Asks isHidden, not isVisible, because a child of a window not yet shown is never visible, while
// isHidden still tells which view was chosen.
bool QVErrorMessageWndController::isEnlarged() const
{
    const QVErrorMessageWindowForm* f = form();
    return f && !f->m_viewLargeImageView->isHidden();
}

bool QVErrorMessageWndController::isChildWindowOpenning() const
{
    return m_sheetWndController && m_sheetWndController->isWindowOpenning();
}

void QVErrorMessageWndController::endChildWindow()
{
    if (isChildWindowOpenning())
        m_sheetWndController->endSheet();
}

// Stores the facts of the next error for OpenAs to read. An empty thumbnail path becomes no path,
// which hides the click area and the enlarge prompt.
void QVErrorMessageWndController::setErrorWindowMembers(int uiError, long allPages, int sheets, uint32_t unknownCode,
                                                        const std::string& thumbnail)
{
    m_lErrorCode = uiError;
    m_u32AllPages = uint32_t(allPages);
    m_siScanCnt = sheets;
    m_uiUnkErr = unknownCode;
    m_urlThumbNai = thumbnail.empty() ? std::nullopt : std::optional<std::string>(thumbnail);
}

int QVErrorMessageWndController::openErrorWindow() { return OpenAs(false); }
int QVErrorMessageWndController::openCautionWindow() { return OpenAs(true); }

// Exactly one of the two views is on at a time. The enlarged page takes the focus so that it
// receives the keys.
void QVErrorMessageWndController::ShowEnlarged(bool enlarged)
{
    QVErrorMessageWindowForm* f = form();
    f->m_viewLargeImageView->setVisible(enlarged);
    f->m_viewErrorView->setVisible(!enlarged);
    if (enlarged)
        f->m_viewImage->setFocus();
}

// Puts the stop icon, title and text into the upper panel when the continue parts are gone, or
// back into the lower one. With the form's positions, the icon goes from y 268 to y 178.
void QVErrorMessageWndController::PlaceStopParts(bool atContinue)
{
    QVErrorMessageWindowForm* f = form();
    Move(f->m_viewFinishScan, atContinue ? m_pointContinueIcon : m_pointQuitIcon);
    Move(f->m_txtFinishOrQuit, atContinue ? m_pointContinueTitle : m_pointQuitTitle);
    Move(f->m_txtFinishOrQuitMsg, atContinue ? m_pointContinueMsg : m_pointQuitMsg);
}

void QVErrorMessageWndController::SetSheetCountVisible(bool visible)
{
    QVErrorMessageWindowForm* f = form();
    for (QWidget* w : {static_cast<QWidget*>(f->m_txtSheetNumMsg), static_cast<QWidget*>(f->m_txtSheetNumTitle),
                       static_cast<QWidget*>(f->m_txtSheetCount), static_cast<QWidget*>(f->m_txtSheetCountUnit)})
        w->setVisible(visible);
}

// Works in three stages: reset the form, let onOpen fill it for the error, then show it and tell
// the host. A failure in the first two skips the third and ends in an alert; the result is
// returned either way.
int QVErrorMessageWndController::OpenAs(bool caution)
{
    m_bCaution = caution;
    int result = open();
    QVErrorMessageWindowForm* f = form();
    if (result == 0 && !f)
        result = -50;
    if (result == 0) {
        // Back to the form's own texts and pictures.
        f->m_txtSheetNumMsg->setText(m_strSheetNumMsg);
        f->m_viewLastScan->setImage(QImage());
        f->m_viewLastScan->setString(std::nullopt);
        // The previous page may have shrunk the thumbnail to its own shape, so the full frame is
        // restored.
        f->m_viewLastScan->setGeometry(m_ImageFrame);
        f->m_btnFinishOrQuit->setText(m_strBtnTitle);
        f->m_txtFinishOrQuit->setText(m_strFinishOrQuit);
        f->m_txtFinishOrQuitMsg->setText(m_strFinishOrQuitMsg);
        f->m_viewFinishScan->setPixmap(QPixmap::fromImage(m_imageQuitScan));
        const bool continueParts = !caution;
        if (caution) {
            m_bContinueScanEnabled = false;
            f->m_btnContinue->hide();
        } else {
            f->m_btnContinue->show();
            const int t = m_host.hardwareType();
            // The first matching range wins: 25 or 165 takes the first text, 35 or 175 the second,
            // 100 the third, and 155 keeps the form's own.
            if ((t >= 20 && t <= 29) || (t >= 162 && t <= 169))
                f->m_txtContinueMsg->setText(Text("ErrWndContinueMSGJ620Series"));
            else if (PortableFamily(t))
                f->m_txtContinueMsg->setText(Text("ErrWndContinueMSGJ2180"));
            else if (t >= 40 && t <= 149)
                f->m_txtContinueMsg->setText(Text("ErrWndContinueMSGHW400"));
            else
                f->m_txtContinueMsg->setText(m_strContinueMsg);
        }
        for (QWidget* w : {static_cast<QWidget*>(f->m_viewContinueScan), static_cast<QWidget*>(f->m_txtContinueScan),
                           static_cast<QWidget*>(f->m_txtContinueMsg)})
            w->setVisible(continueParts);
        // The previous opening may have ended in the close layout, which hides all of these, so
        // they are shown again whatever comes next.
        for (QWidget* w : {static_cast<QWidget*>(f->m_txtFinishOrQuit), static_cast<QWidget*>(f->m_txtFinishOrQuitMsg),
                           static_cast<QWidget*>(f->m_viewFinishScan), f->m_boxUp, f->m_boxDown,
                           static_cast<QWidget*>(f->m_btnHelp), static_cast<QWidget*>(f->m_txtTrouble)})
            w->show();
        f->m_btnHelpForClose->hide();
        f->m_txtTroubleForClose->hide();
        // Only the path's presence counts here; drawLastScanned hides both again if the picture
        // can't be read.
        f->m_viewMouseEventView->setVisible(m_urlThumbNai.has_value());
        f->m_txtEnlargePrompt->setVisible(m_urlThumbNai.has_value());
        ShowEnlarged(false);
        PlaceStopParts(caution);

        // The texts are those of the mapped code; the buttons work with the code as it came.
        const int code = m_lErrorCode;
        // onOpen reads the code from the member, so the mapped code is swapped in for that call
        // and the original is put back even if the call fails.
        m_lErrorCode = ErrorCodeForTexts(code);
        result = onOpen();
        m_lErrorCode = code;
    }
    if (result == 0) {
        QWidget* w = window();
        w->setMouseTracking(true);
        // Changing a window flag in Qt hides the window, so this has to come before show().
        w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        repositionWindow(nullptr);
        w->show();
        // Asked after show(), since isVisible is false for every child of a hidden window and the
        // choice would always fall on the stop button.
        QPushButton* first = f->m_btnContinue->isVisible() ? f->m_btnContinue : f->m_btnFinishOrQuit;
        first->setDefault(true);
        first->setFocus();
        m_host.setWindowTypeWhenWindowOpen(caution ? kWindowCaution : kWindowError);
        setWindowOpened(true);
        if (m_host.activeScan())
            m_host.notifyResidentApp(2);
        drawLastScanned();
        if (PortableFamily(m_host.query(0)))
            m_host.sentJobEndCommandForJ2180();
        // The code tested here is the original one again, not the mapped one.
        if (!caution && m_host.query(1) == 32 && m_host.connectedOverWifi() && ErrorCancelsWifiRead(m_lErrorCode))
            m_host.cancelReadForKT300Wifi();
    } else {
        app::MsgAlert(caution ? "Caution Window Failed to Open!" : "Message Window Failed to Open!",
                      "System Error Occured!", int16_t(result));
    }
    if (f)
        f->m_viewBasicView->update();
    return result;
}

// Fills the form for the current code: gathers the facts from the host, has the texts made from
// them, then sets the sheet count, the button layout and the icon. Returns 0, or the form failure
// after its own alert.
int QVErrorMessageWndController::onOpen()
{
    QVErrorMessageWindowForm* f = form();
    m_host.updateDockIcon();
    m_host.setLastScanError(m_lErrorCode);

    ErrorTextFacts facts;
    facts.code = m_lErrorCode;
    facts.unknownCode = m_uiUnkErr;
    facts.hardwareType = m_host.hardwareType();
    facts.deviceType = m_host.query(0);
    facts.activeType = m_host.query(1);
    facts.firstType = m_host.query(2);
    facts.secondType = m_host.query(3);
    facts.disconnectedType = m_host.disconnectedDeviceType();
    facts.longPageScan = m_host.longPageScan();
    if (const auto loss = m_host.saveFolderLoss()) {
        facts.lostFolder = loss->folder;
        facts.keptIn = loss->keptIn;
    }
    ErrorTextSources sources;
    sources.deviceName = [this](int type) { return m_host.deviceName(type); };
    sources.deviceNameByFormat = [this](int type) { return m_host.deviceNameByFormat(type); };
    sources.numberSeparator = [](bool decimal) { return CopyCurrentLocaleNumberSeparator(decimal); };
    sources.tempFolderRefusal = [] { return platform::TempFolderRefusal(); };
    const std::optional<ErrorTexts> texts = MakeErrorTexts(facts, sources);
    // The caller gets the same failure value for each cause; the particular code appears only in
    // the alert.
    auto fail = [](int code) {
        app::MsgAlert("Form Openning Failed!", "System Error Occured!", int16_t(code));
        return int(kFormFailed);
    };
    if (!texts)
        return fail(0);
    // The key is kept here for the two "?" buttons and given to both links, so whichever pair is
    // visible opens the same page.
    m_strHelpLinkKey = texts->helpKey;
    f->m_txtTrouble->setHelpLink(m_strHelpLinkKey);
    f->m_txtTroubleForClose->setHelpLink(m_strHelpLinkKey);
    f->m_viewHeadMsg->setString(texts->title);
    f->m_txtMainMessage->setText(QString::fromStdString(texts->message));
    f->setWindowTitle(QString::fromStdString(texts->title));

    const int code = m_lErrorCode;
    if (m_siScanCnt == -1) {
        f->m_txtSheetNumMsg->hide();
    } else {
        SetSheetCountVisible(!ErrorHidesSheetCount(code));
        uint32_t sheets = m_host.scannedPaperCount();
        if (m_host.faceOrBackError()) {
            // The sheet whose back failed was scanned too. The count the host adds it to may
            // be the smaller of the two it keeps, so the sheet is counted here whatever it shows.
            m_host.addScannedPaperCount();
            // If the host said 4 and now says 5, the result is 5; if it still says 4, 4 + 1 gives
            // 5 as well.
            sheets = std::max(m_host.scannedPaperCount(), sheets + 1);
        }
        f->m_txtSheetCount->setText(QString::number(sheets));
        f->m_txtSheetCountUnit->setText(Text(sheets == 1 ? "ErrWndSheetUnitOne" : "ErrWndSheetUnit"));
        // The saved form text still has its placeholder, which a label filled earlier would have
        // lost. Exactly one page takes the singular text.
        const QString pages = m_u32AllPages == 1 ? Text("ErrWndSheetNumMsgOne") : m_strSheetNumMsg;
        f->m_txtSheetNumMsg->setText(
            QString::fromStdString(FillFormat(pages.toStdString(), {std::to_string(m_u32AllPages)})));
        // One line: the page count follows the unit's text after a space, whatever its width.
        const QFontMetrics metrics(f->m_txtSheetCountUnit->font());
        // With the unit at x 384, a text 30 wide and a space 4 wide, the page count starts at 384
        // + 30 + 4 = 418.
        const int unitEnd = f->m_txtSheetCountUnit->x() + metrics.horizontalAdvance(f->m_txtSheetCountUnit->text());
        f->m_txtSheetNumMsg->move(unitEnd + metrics.horizontalAdvance(QLatin1Char(' ')), f->m_txtSheetNumMsg->y());
    }
    // For these codes the stop button carries the scan on, so it takes the continue wording and
    // picture; OpenAs undoes this at the next opening.
    if (ErrorStopKeepsScan(code)) {
        f->m_btnFinishOrQuit->setText(Text("ContinueScanBtn"));
        f->m_txtFinishOrQuit->setText(Text("ContinueScanTxt"));
        f->m_txtFinishOrQuitMsg->setText(Text("ContinueScanMsg"));
        f->m_viewFinishScan->setPixmap(QPixmap::fromImage(m_imageFinishScan));
    }
    std::optional<std::string> icon;
    const bool multiDev = m_host.multiDevError();
    if (code == 54 && multiDev) {
        // Continue stays to open the two-scanner error; the window keeps its form's icon.
    } else if (ErrorContinueAllowed(code, multiDev)) {
        // A caution window has no Continue, so the scanner's button does not continue either.
        m_bContinueScanEnabled = !m_bCaution;
        icon = "Caution.png";
        // Remembered so that resumeAction and continueScan can compare it with the host's type
        // before they switch scanners.
        if (code == 98)
            m_ucLongScanHardWareType = uint8_t(m_host.currentDeviceHardwareType());
    } else {
        // Nothing can be continued, so the continue parts go and the stop parts move up into their
        // place.
        m_bContinueScanEnabled = false;
        for (QWidget* w : {static_cast<QWidget*>(f->m_btnContinue), static_cast<QWidget*>(f->m_viewContinueScan),
                           static_cast<QWidget*>(f->m_txtContinueScan), static_cast<QWidget*>(f->m_txtContinueMsg)})
            w->hide();
        if (!ErrorStopKeepsScan(code)) {
            // With pages already scanned, only the title changes, to speak of cancelling. With
            // none there is nothing to keep, and the window is reduced to a close button and help.
            if (m_u32AllPages != 0) {
                f->m_txtFinishOrQuit->setText(Text("ErrWndCancelScanningTitle"));
            } else {
                f->m_btnFinishOrQuit->setText(Text("ErrWndCloseButtonTitle"));
                f->m_txtFinishOrQuit->setText(Text("ErrWndCloseTitle"));
                f->m_txtFinishOrQuitMsg->setText(Text("ErrWndCloseMsg"));
                // The close layout: nothing to continue or stop, help where the panels were.
                for (QWidget* w : {static_cast<QWidget*>(f->m_viewFinishScan), f->m_boxUp, f->m_boxDown,
                                   static_cast<QWidget*>(f->m_btnHelp), static_cast<QWidget*>(f->m_txtTrouble),
                                   static_cast<QWidget*>(f->m_txtFinishOrQuit),
                                   static_cast<QWidget*>(f->m_txtFinishOrQuitMsg)})
                    w->hide();
                SetSheetCountVisible(false);
                f->m_btnHelpForClose->show();
                f->m_txtTroubleForClose->show();
            }
        }
        PlaceStopParts(true);
        icon = "StopMessage.png";
    }
    if (icon) {
        // A missing icon picture fails the whole opening, although the texts are already set.
        if (int r = drawWndTypeImage(*icon); r != 0)
            return fail(r);
    }
    // This code shows no help at all. It comes after the layout choice, because the close layout
    // would otherwise show its help pair again.
    if (code == 12292) {
        for (QWidget* w : {static_cast<QWidget*>(f->m_btnHelp), static_cast<QWidget*>(f->m_btnHelpForClose),
                           static_cast<QWidget*>(f->m_txtTrouble), static_cast<QWidget*>(f->m_txtTroubleForClose)})
            w->hide();
    }
    // From here on the close box counts as a request to stop; see windowShouldClose.
    m_bClosed = false;
    // Runs once control is back in the event loop, after this opening has finished. With this
    // object as context, Qt drops the call if the controller is destroyed first.
    QTimer::singleShot(0, this, [this] { m_host.postAddDeviceByController(); });
    return 0;
}

// The name chooses both the icon and the matching line: "Caution.png" gets the caution line, any
// other name the error line. A picture that can't be loaded leaves the form unchanged.
int QVErrorMessageWndController::drawWndTypeImage(const std::string& name)
{
    const QImage picture = LoadWindowPicture(name);
    if (picture.isNull())
        return kPictureMissing;
    QVErrorMessageWindowForm* f = form();
    f->m_viewWindowType->setPixmap(QPixmap::fromImage(picture));
    f->m_viewWindowType->setAccessibleName(name == "Caution.png" ? "Caution icon" : "Error icon");
    f->m_viewMessageLine->setPixmap(QPixmap::fromImage(name == "Caution.png" ? m_imageCautionLine : m_imageErrorLine));
    return 0;
}

// No path and an unreadable file are treated alike: the no-image text appears and enlarging is
// switched off.
void QVErrorMessageWndController::drawLastScanned()
{
    QVErrorMessageWindowForm* f = form();
    const QImage page = m_urlThumbNai ? QImage(QString::fromStdString(*m_urlThumbNai)) : QImage();
    if (page.isNull()) {
        f->m_txtNoImg->show();
        f->m_viewMouseEventView->hide();
        f->m_txtEnlargePrompt->hide();
        return;
    }
    f->m_txtNoImg->hide();
    // Fit the page into the thumbnail's frame keeping its shape.
    const QRect frame = m_ImageFrame;
    QRect at;
    // Compares height to width. In the form's 150 by 210 frame (1.4), a 1000 by 2000 page (2.0) is
    // limited by height: 105 by 210 at x 20 + 22 = 42. A 2000 by 1000 page (0.5) is limited by
    // width: 150 by 75 at y 20 + 67 = 87.
    if (double(page.height()) / page.width() > double(frame.height()) / frame.width()) {
        const int w = int(double(frame.height()) * page.width() / page.height());
        at = QRect(frame.x() + (frame.width() - w) / 2, frame.y(), w, frame.height());
    } else {
        const int h = int(double(page.height()) / page.width() * frame.width());
        at = QRect(frame.x(), frame.y() + (frame.height() - h) / 2, frame.width(), h);
    }
    f->m_viewLastScan->setGeometry(at);
    f->m_viewLastScan->setRect(at.width(), at.height());
    // The target already has the page's proportions, so ignoring the aspect ratio distorts nothing
    // beyond rounding.
    f->m_viewLastScan->setImage(page.scaled(at.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    f->m_viewLastScan->setString(std::nullopt);
    // The click area shrinks with the page, so the empty margin beside it doesn't enlarge
    // anything.
    f->m_viewMouseEventView->setGeometry(at);
    // QRect's bottom() is the last row inside, hence the + 1 before the gap of 4: a full frame
    // ends at 229 and the prompt stands at 234, its place in the form.
    f->m_txtEnlargePrompt->move(at.x(), at.bottom() + 1 + 4);
    // The enlarged view gets the file's path, not the scaled thumbnail, so no detail is lost.
    f->m_viewImage->setLastPage(std::filesystem::path(*m_urlThumbNai));
    f->m_viewImage->setMouseEventAndDisplayRectInScrollView(f->m_viewScrollView);
}

void QVErrorMessageWndController::exchangeLastPage()
{
    if (!isWindowOpenning() || !form())
        return;
    ShowEnlarged(!isEnlarged());
    // Asked again after the switch. Going back hides the page view that held the focus, so a
    // button has to take it over.
    if (!isEnlarged()) {
        QPushButton* first = form()->m_btnContinue->isVisible() ? form()->m_btnContinue : form()->m_btnFinishOrQuit;
        first->setFocus();
    }
}

// Escape undoes one layer at a time: an open question keeps it from doing anything, an enlarged
// page shrinks back, and only then does it mean stop.
void QVErrorMessageWndController::escapeAction()
{
    if (isChildWindowOpenning())
        return;
    if (isEnlarged()) {
        exchangeLastPage();
        return;
    }
    stopAction();
}

void QVErrorMessageWndController::helpAction() { QVErrorMessageHelpTextField::OpenHelpOfKey(m_strHelpLinkKey); }

// Closes the window and goes on with the job, unless the host's state calls for another error
// first. Returning before the close leaves the window up for another try.
void QVErrorMessageWndController::resumeAction()
{
    // Code 54 passes without the flag, because its Continue leads to the next error and not
    // straight on with the scan.
    if (!m_bContinueScanEnabled && m_lErrorCode != 54)
        return;
    // The scan goes on with another scanner here, so the switch must succeed before the window may
    // close.
    if (m_lErrorCode == 98 && m_host.currentDeviceHardwareType() > 0) {
        if (m_ucLongScanHardWareType != m_host.query(2))
            return;
        if (!m_host.changeActiveDevice(m_host.currentDeviceHardwareType()))
            return;
    }
    m_bClosed = true;
    closeWindow();
    if (m_lErrorCode == 39)
        m_host.setSheetIMGStatusWhenContinueScan();
    // The facts are read after closing, and the step's marks are set before the next error opens,
    // so that error already finds them at the host.
    const ContinueStep step = ErrorContinueStep(m_host.continueFacts());
    if (step.languageErrorNowShown)
        m_host.setLanguagePackageErrorShowed();
    if (step.clearWifiDisconnected)
        m_host.clearWifiDisconnected();
    if (step.errorCode != 0) {
        // The coordinator replaces this window; nothing of it is used after this call.
        m_host.openErrorWindow(step.errorCode, step.unknownCode, false);
        return;
    }
    m_host.continueJob();
}

// Continues without the Continue button being pressed, so it checks for itself that continuing is
// allowed, that no question is up and that the window is open. Code 54 gets no exception here.
void QVErrorMessageWndController::continueScan()
{
    if (m_lErrorCode == 98 && m_host.currentDeviceHardwareType() > 0) {
        if (m_ucLongScanHardWareType != m_host.query(2))
            return;
        if (!m_host.changeActiveDevice(m_host.currentDeviceHardwareType()))
            return;
    }
    if (!m_bContinueScanEnabled || isChildWindowOpenning() || !isWindowOpenning())
        return;
    const ContinueFacts facts = m_host.continueFacts();
    m_bClosed = true;
    closeWindow();
    // A wanted language package that is missing is reported once instead of continuing; the mark
    // is set first so that the next attempt passes.
    if (facts.ocrWanted && !facts.languagePackage && !facts.languageErrorShown) {
        m_host.setLanguagePackageErrorShowed();
        m_host.openErrorWindow(12295, 0, false);
        return;
    }
    if (m_lErrorCode == 39)
        m_host.setSheetIMGStatusWhenContinueScan();
    m_host.continueJob();
}

void QVErrorMessageWndController::stopAction()
{
    if (isChildWindowOpenning())
        return;
    m_bClosed = true;
    doStop();
    m_host.updateDockIcon();
}

// The close box means stop. The close is refused here because doStop closes the window itself or
// puts up its question; true is returned only when a close is already under way.
bool QVErrorMessageWndController::windowShouldClose(app::QVMonitorWndController*)
{
    if (m_bClosed)
        return true;
    if (!isChildWindowOpenning())
        doStop();
    return false;
}

// Either asks whether to delete and returns with the window still open, or closes it and ends the
// job at once.
void QVErrorMessageWndController::doStop()
{
    if (ErrorStopAsksDelete(m_lErrorCode, m_u32AllPages)) {
        const std::string question = LocalizedString("DeleteConfirmMsg");
        const std::string none;
        // If the question can't be shown, the job isn't ended: the window stays and the user can
        // choose again.
        if (!m_sheetWndController || !window() || m_sheetWndController->openWindow(kSheetDeleteQuestion) != 0) {
            app::MsgAlert("Show Message Failed!", "System Error Occured!", -50);
            return;
        }
        m_sheetWndController->setText(&question, &none);
        // The first argument is the index that sheetWindowAction receives: 0 for yes, 1 for
        // cancel, 2 for no.
        m_sheetWndController->setButton(0, 2, true, false, false);
        m_sheetWndController->setButton(1, 1, true, true, true);
        m_sheetWndController->setButton(2, 3, true, false, false);
        m_sheetWndController->showWindow(window());
        // stopAction has set the flag already; it is cleared while the question waits, so the
        // close box isn't let through.
        m_bClosed = false;
        return;
    }
    m_bClosed = true;
    closeWindow();
    EndBy(ErrorStopOutcome(m_lErrorCode, m_host.cropWindowOpenedBefore()));
}

// Sheets are marked first, then either cropping or finishing, never both, takes over with the same
// three flags.
void QVErrorMessageWndController::EndBy(const StopOutcome& outcome)
{
    if (outcome.markSheetsForContinue)
        m_host.setSheetIMGStatusWhenContinueScan();
    if (outcome.toCrop)
        m_host.doCropBySetting(outcome.discard, outcome.validate, outcome.launch);
    else
        m_host.finishScan(outcome.discard, outcome.validate, outcome.launch);
}

void QVErrorMessageWndController::sheetWindowAction(QObject*, int button, uint32_t)
{
    // The answer belongs to the question of this window's job: once the window has closed
    // (the job ended, or another error replaced it) a late answer ends nothing.
    if (!isWindowOpenning() || !isChildWindowOpenning())
        return;
    m_host.updateDockIcon();
    m_sheetWndController->endSheet();
    if (button == 1)
        return; // Cancel: back to the window
    m_bClosed = true;
    closeWindow();
    // Cancel has returned above, so any button other than 0 is taken as no.
    EndBy(button == 0 ? ErrorDeleteAnswerYes() : ErrorDeleteAnswerNo(m_lErrorCode, m_host.cropWindowOpenedBefore()));
}

void QVErrorMessageWndController::closeWindow()
{
    QWidget* w = window();
    if (!w || !isWindowOpenning())
        return;
    // Cleared before w->close(), so a nested call finds the window no longer open and returns at
    // once; the closed flag makes windowShouldClose agree to the close.
    setWindowOpened(false);
    m_bClosed = true;
    // A question still up goes with its window: it could only be answered for a job that
    // has ended.
    endChildWindow();
    w->close();
    // When the close box's own close event ends the job, this close from inside it is
    // dropped: the window must not stay on the screen.
    if (w->isVisible())
        w->hide();
    if (m_host.activeScan())
        m_host.notifyResidentApp(0);
    m_host.statusEndNotify();
    m_host.updateDockIcon();
    QObject::disconnect(&LastPageExchange::Instance(), nullptr, this, nullptr);
    m_host.setWindowTypeWhenWindowClose();
}

} // namespace qv::ui
