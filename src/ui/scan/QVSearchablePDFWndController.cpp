/*
 * Builds the progress window of an OCR job and keeps its labels and bar in step with the work.
 * Reports store the finished count and the time estimate; each report and a 250 ms timer then
 * redraw from that stored state, unless a question is up. The page settings must be set after
 * initWindow and before the window opens, because opening converts pages into units with them and
 * both initWindow and closeWindow clear them. Cancel, Esc and the close box share one stop
 * question, and a yes only sends a message: the window stays up until closeWindow.
 */
#include "ui/scan/QVSearchablePDFWndController.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "app/bridge/MainThreadCheck.h"
#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/services/MonitorBridge.h"
#include "core/services/UIControllerServices.h"

namespace qv::ui {
namespace {

constexpr const char* kForm = "SearchablePDFInfoWindow";
constexpr int kTypeOpen = 9;
constexpr int kTypeAsking = 10;
// The bar counts quarters of a unit, so the sliver of nothing done is one quarter.
constexpr int kBarScale = 4;

// The text is shown as given, while accessible is a localization key that is looked up here. The
// object name matters: the constructor finds the label by it.
QLabel* Label(QWidget* parent, const char* name, const std::string& text, const char* accessible)
{
    auto* l = new QLabel(QString::fromStdString(text), parent);
    l->setObjectName(name);
    l->setAccessibleName(QString::fromStdString(LocalizedString(accessible)));
    return l;
}

// Both titles are built here, and opening the window later shows one of them. The children belong
// to the form, so renaming one here without the constructor's lookup would leave its pointer null.
QWidget* MakeForm()
{
    auto* w = new QWidget(nullptr, Qt::Dialog);
    w->setObjectName(kForm);
    w->setWindowTitle(QString::fromStdString(LocalizedString("KyrQvMon")));
    w->setAccessibleName(w->windowTitle());
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(Label(w, "m_txtSearchablePDFTitle", LocalizedString("SearchablePDFWindowTitle"),
                            "SearchablePDFWindowTitle"));
    layout->addWidget(Label(w, "m_txtMarkerOCRTitle", LocalizedString("MarkerOCRWindowTitle"), "MarkerOCRWindowTitle"));
    // The raw format text is a placeholder that DrawCounts replaces before the window is first
    // shown.
    layout->addWidget(Label(w, "m_txtOneFileInfo", LocalizedString("SearchablePDFCountFormat"),
                            "SearchablePDFCountAccessible"));
    auto* bar = new QProgressBar(w);
    bar->setObjectName("m_progrebarAllPage");
    bar->setTextVisible(false);
    bar->setAccessibleName(QString::fromStdString(LocalizedString("SearchablePDFProgressAccessible")));
    bar->setMinimumWidth(360);
    layout->addWidget(bar);
    layout->addWidget(Label(w, "m_txtRemainTime", std::string(), "SearchablePDFRemainAccessible"));
    auto* cancel = new QPushButton(QString::fromStdString(LocalizedString("SheetWindowCancelText")), w);
    cancel->setObjectName("m_btnCancel");
    cancel->setAccessibleName(cancel->text());
    cancel->setDefault(true);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    return w;
}

// May be null, so callers test the result before using it.
QVUIControllerServices* Coordinator() { return g_pUIController; }

} // namespace

QVSearchablePDFWndController::QVSearchablePDFWndController()
    : QVMonitorWndController((RegisterWindowForm(kForm, MakeForm), std::string(kForm)))
{
    QWidget* w = window();
    if (!w)
        return;
    m_progrebarAllPage = w->findChild<QProgressBar*>("m_progrebarAllPage");
    m_txtOneFileInfo = w->findChild<QLabel*>("m_txtOneFileInfo");
    m_btnCancel = w->findChild<QPushButton*>("m_btnCancel");
    m_txtRemainTime = w->findChild<QLabel*>("m_txtRemainTime");
    m_txtMarkerOCRTitle = w->findChild<QLabel*>("m_txtMarkerOCRTitle");
    m_txtSearchablePDFTitle = w->findChild<QLabel*>("m_txtSearchablePDFTitle");
    QObject::connect(m_btnCancel, &QPushButton::clicked, this, [this] { cancelWindow(); });
    m_timer.setInterval(250);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { refreshOCRWindow(); });
    m_lingerTimer.setSingleShot(true);
    m_lingerTimer.setInterval(1000);
    QObject::connect(&m_lingerTimer, &QTimer::timeout, this, [this] {
        // A window that a new job has opened meanwhile must stay, so only a closed one is hidden.
        if (QWidget* w = window(); w && !isWindowOpenning())
            w->hide();
    });
}

QVSearchablePDFWndController::~QVSearchablePDFWndController() = default;

// The title flags are left as they are, but the unit settings go back to their defaults, so a call
// to setOCRSettingPageMode made before this one is lost.
void QVSearchablePDFWndController::initWindow()
{
    m_iFinishPageCount = m_iFullPageCount = m_iPages = 0;
    m_remain = {};
    m_units = {};
    m_iTotalTime = 0;
    m_iMaxProcessNumber = 0;
    m_iAlertReturnCode = 0;
    setWindowOpened(false);
}

void QVSearchablePDFWndController::setOCRSettingPageMode(int pageMode, int pageCntSplit, int pageSplitCnt)
{
    m_units = {pageMode, pageCntSplit, pageSplitCnt};
}

// The flags are read when the window opens, so a change made while it is up shows at the next
// opening.
void QVSearchablePDFWndController::setOCRTitleWithMarkerOCR(int markerOCR, int searchablePDF)
{
    m_iIsDoMarkerOCR = markerOCR;
    m_iIsDoSearchablePDF = searchablePDF;
}

// Without a coordinator the answer is 0, which differs from kTypeAsking, so drawing goes on.
int QVSearchablePDFWndController::CurrentWindowType() const
{
    QVUIControllerServices* ui = Coordinator();
    return ui ? ui->getScanIntValueWithType(11) : 0;
}

std::string QVSearchablePDFWndController::countLine() const
{
    // Names the unit being worked on rather than the last one done: 2 of 5 finished shows 3, and 5
    // of 5 stays at 5 instead of running past the total.
    const int shown = m_iFinishPageCount < m_iFullPageCount ? m_iFinishPageCount + 1 : m_iFinishPageCount;
    // The line says what it counts: the files when the helper writes one file per so many
    // pages, else the pages.
    const std::string format =
        LocalizedString(m_units.pageMode == 1 ? "SearchablePDFCountFilesFormat" : "SearchablePDFCountFormat");
    return FillFormat(format, {std::to_string(shown), std::to_string(m_iFullPageCount)});
}

std::string QVSearchablePDFWndController::remainTimeText() const
{
    // Nothing finished means no pace to estimate from. This test comes first, so 0 of 0 also reads
    // as calculating rather than as nearly done.
    if (m_iFinishPageCount == 0)
        return LocalizedString("SearchablePDFDisplayCalculate");
    if (m_iFinishPageCount >= m_iFullPageCount)
        return LocalizedString("SearchablePDFDisplayOneSecond");
    return FillFormat(LocalizedString(m_remain.text.key), m_remain.text.args);
}

void QVSearchablePDFWndController::DrawCounts()
{
    m_txtOneFileInfo->setText(QString::fromStdString(countLine()));
    m_txtRemainTime->setText(QString::fromStdString(remainTimeText()));
}

void QVSearchablePDFWndController::DrawBar()
{
    // With 10 units the maximum is 40: none done draws 1, three done draw 12. The maximum is at
    // least 1 because Qt shows a busy animation when the range is 0 to 0.
    m_progrebarAllPage->setMaximum(std::max(1, m_iFullPageCount * kBarScale));
    m_progrebarAllPage->setValue(m_iFinishPageCount == 0 ? 1 : m_iFinishPageCount * kBarScale);
}

// Answers 0 when the window is up and also when there are no pages, in which case nothing opens.
// Any other value is the failure code of open, already shown to the user.
int QVSearchablePDFWndController::openWindowWithPageCount(int pages)
{
    app::AssertMainThread("openWindowWithPageCount");
    if (pages == 0)
        return 0;
    if (const int rc = open(); rc != 0) {
        app::MsgAlert("SearchablePDF Window Failed to Open!", "System Error Occured!", int16_t(rc));
        return rc;
    }
    m_lingerTimer.stop(); // the window of the job before is this one's now
    setWindowOpened(true);
    m_iPages = pages;
    // Reports are converted with the same settings, so finished count and total stay in the same
    // unit.
    m_iFullPageCount = UnitsOfPages(pages, m_units);
    UpdateRemainTime(m_remain, m_iFinishPageCount, m_iFullPageCount, m_iTotalTime, m_iMaxProcessNumber);
    DrawCounts();
    // When both kinds of work are on, the searchable PDF title wins.
    const bool markerOnly = m_iIsDoMarkerOCR == 1 && m_iIsDoSearchablePDF == 0;
    m_txtMarkerOCRTitle->setVisible(markerOnly);
    m_txtSearchablePDFTitle->setVisible(!markerOnly);
    // Sized after the titles are switched, so the hidden one takes no room, and before the window
    // is placed and shown.
    window()->adjustSize();
    repositionWindow(nullptr);
    window()->show();
    m_btnCancel->setEnabled(true);
    DrawBar();
    if (QVUIControllerServices* ui = Coordinator())
        ui->setWindowTypeWhenWindowOpen(kTypeOpen);
    // startAction may have come before the window was up; it then only set the flag, and the timer
    // starts here.
    if (m_bAnimating)
        m_timer.start();
    return 0;
}

// Takes pages and stores them as units before deciding whether to draw. A report that arrives
// during the stop question is therefore kept, and the next timer tick after the answer shows it.
// The total given here feeds the time estimate; the label and bar use the total set at opening.
void QVSearchablePDFWndController::refreshWindowWithFinishedPageIndex(int a, int b, int64_t c, int d)
{
    const int finished = UnitsOfPages(a, m_units);
    const int total = UnitsOfPages(b, m_units);
    m_iFinishPageCount = finished;
    m_iTotalTime = c;
    m_iMaxProcessNumber = d;
    UpdateRemainTime(m_remain, finished, total, c, d);
    if (m_bAsking || CurrentWindowType() == kTypeAsking || !isWindowOpenning())
        return;
    DrawBar();
    DrawCounts();
}

void QVSearchablePDFWndController::refreshOCRWindow()
{
    if (!isWindowOpenning() || m_bAsking || CurrentWindowType() == kTypeAsking)
        return;
    DrawCounts();
    if (m_iFinishPageCount >= m_iFullPageCount) {
        // setText only schedules a paint, while repaint draws at once, so the final texts appear
        // without waiting for the event loop.
        m_txtRemainTime->repaint();
        m_txtOneFileInfo->repaint();
    }
    DrawBar();
}

// Works before or after opening: the flag is remembered, and the timer starts now only if the
// window is already up.
void QVSearchablePDFWndController::startAction()
{
    m_bAnimating = true;
    if (isWindowOpenning())
        m_timer.start();
}

void QVSearchablePDFWndController::cancelWindow()
{
    // Without a text there is no question, and so no stop either.
    const std::optional<std::string> text = FindLocalizedString("SearchablePDFStopContents");
    if (!text)
        return;
    QVUIControllerServices* ui = Coordinator();
    if (ui)
        ui->setWindowTypeWhenWindowOpen(kTypeAsking);
    // The message box reports a type of its own while it is up: the window keeps its own
    // note that the question is up, so no report draws behind it.
    m_bAsking = true;
    // The answer stays readable through OCRAlertReturnCode until it is reset, or until initWindow
    // or closeWindow clears it.
    m_iAlertReturnCode = app::MsgNotifyOKOrCancel("Quorvane Manager", *text);
    m_bAsking = false;
    if (ui)
        ui->setWindowTypeWhenWindowOpen(kTypeOpen);
    if (m_iAlertReturnCode == 1)
        SendNotificationQueueToMonitor(FourCC("Stop"), 2);
}

bool QVSearchablePDFWndController::eventFilter(QObject* watched, QEvent* event)
{
    // Esc anywhere in the window asks the stop question, as the Cancel button does.
    if (watched == window() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelWindow();
        // Consumes the key, so Esc gets no further handling that could close the dialog.
        return true;
    }
    return QVMonitorWndController::eventFilter(watched, event);
}

// Refuses the close in every case; the close box only asks the question.
bool QVSearchablePDFWndController::windowShouldClose(QVMonitorWndController*)
{
    cancelWindow();
    return false;
}

void QVSearchablePDFWndController::closeWindow()
{
    app::AssertMainThread("QVSearchablePDFWndController::closeWindow");
    m_timer.stop();
    m_bAnimating = false;
    // The finished state stays on screen for a second, so the user sees it complete; the
    // main loop goes on meanwhile.
    const bool linger = isWindowOpenning() && m_iFinishPageCount >= m_iFullPageCount;
    if (linger) {
        // The last drawing has to come before the reset, or the lingering window would show zero
        // progress.
        DrawBar();
        DrawCounts();
    }
    m_iAlertReturnCode = 0;
    m_units = {};
    m_iTotalTime = 0;
    m_iMaxProcessNumber = 0;
    m_iFinishPageCount = 0;
    if (linger) {
        m_lingerTimer.start();
    } else if (QWidget* w = window()) {
        // A second close during the linger lands here, as the window no longer counts as open, and
        // hides it immediately.
        m_lingerTimer.stop();
        w->hide();
    }
    // Remembered before the flag is cleared, so closing a window that is not open leaves the
    // coordinator's window type alone.
    const bool wasOpen = isWindowOpenning();
    setWindowOpened(false);
    if (QVUIControllerServices* ui = Coordinator(); ui && wasOpen)
        ui->setWindowTypeWhenWindowOpen(0);
}

} // namespace qv::ui
