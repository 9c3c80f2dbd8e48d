/*
 * Shows a short text in a small window by the tray icon and hides it again after a few timer
 * ticks. openWindow asks the facts function for the current state, picks the text, sizes and
 * places the window, then starts the timer. DrawView counts the ticks and calls closeWindow, which
 * also resets the count for the next opening.
 */
#include "ui/scan/QVPopWndController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "app/windows/MessageBoxes.h"
#include "app/coordinator/QVUIController.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "ui/scan/BalloonPlacement.h"
#include "ui/scan/QVPopWindow.h"
#include "ui/scan/QVPopWndView.h"

namespace qv::ui {
namespace {

using namespace std::chrono_literals;

constexpr const char* kForm = "PopWindow";
constexpr int kLastTick = 6;

QWidget* MakeForm()
{
    auto* w = new QVPopWindow;
    w->setAccessibleName(QString::fromStdString(LocalizedString("PopWndAccessible")));
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* view = new QVPopWndView(w);
    outer->addWidget(view);
    auto* inner = new QVBoxLayout(view);
    inner->setContentsMargins(14, 10, 14, 10);
    auto* text = new QLabel(view);
    // The constructor finds the label by this object name, so the two strings must stay the same.
    text->setObjectName("m_txtContext");
    text->setWordWrap(true);
    // The fixed width lets the wrapped text grow in height only: 300 plus the two margins of 14
    // gives 328 across.
    text->setFixedWidth(300);
    text->setAccessibleName(w->accessibleName());
    inner->addWidget(text);
    return w;
}

// Without a coordinator of the expected type the defaults stand: not registered, no e-Scan message
// and an empty icon rectangle.
QVPopWndController::Facts CoordinatorFacts()
{
    QVPopWndController::Facts f;
    auto* ui = dynamic_cast<app::QVUIController*>(g_pUIController);
    if (!ui)
        return f;
    f.registeredByExtApp = ui->isRegisterByExtApp();
    if (f.registeredByExtApp)
        f.registerAppName = ui->getRegisterApplicationName().value_or("");
    f.eScanModeMessage = ui->isLeftPopShowEscanModeMSG();
    if (QSystemTrayIcon* tray = ui->trayIcon())
        f.trayIcon = tray->geometry();
    return f;
}

} // namespace

QVPopWndController::QVPopWndController()
    : QVMonitorWndController((RegisterWindowForm(kForm, MakeForm), std::string(kForm))), facts(CoordinatorFacts)
{
    if (QWidget* w = window())
        m_txtContext = w->findChild<QLabel*>("m_txtContext");
}

QVPopWndController::~QVPopWndController() = default;

std::string QVPopWndController::text() const { return m_txtContext ? m_txtContext->text().toStdString() : std::string(); }

int QVPopWndController::openWindow()
{
    if (const int rc = openWindowMakeFront(false); rc != 0) {
        app::MsgAlert("Pop Window Failed to Open!", "System Error Occured!", int16_t(rc));
        return rc;
    }
    // The facts are read at each opening, so a change of mode shows in the next balloon. An empty
    // function gives the defaults.
    const Facts f = facts ? facts() : Facts{};
    std::optional<std::string> text;
    // A registered application takes precedence over the e-Scan message. Its name is passed twice,
    // as the two arguments for the format.
    if (f.registeredByExtApp) {
        if (auto format = FindLocalizedString("ReserveContext"))
            text = FillFormat(*format, {f.registerAppName, f.registerAppName});
    } else {
        text = FindLocalizedString(f.eScanModeMessage ? "PopWndEscanModeMSG" : "QMModeContext");
    }
    if (!text || text->empty()) {
        app::MsgAlert("Pop Window Failed to Open!", "System Error Occured!", 1);
        return int(kQVErrGeneral);
    }
    m_txtContext->setText(QString::fromStdString(*text));
    // The size must follow the new text before RePositionWindow, which places the balloon by
    // window()->size().
    window()->adjustSize();
    RePositionWindow(f.trayIcon);
    window()->show();
    setWindowOpened(true);
    m_nTimeCount = 0;
    m_timer.start(1000ms, true, [this] { DrawView(); });
    return 0;
}

void QVPopWndController::DrawView()
{
    // The count is raised before the test, so the tick that finds 5 makes it 6 and closes the
    // balloon.
    if (++m_nTimeCount >= kLastTick)
        closeWindow();
}

void QVPopWndController::closeWindow()
{
    setWindowOpened(false);
    if (QWidget* w = window())
        w->hide();
    m_nTimeCount = 0;
    m_timer.stop();
}

void QVPopWndController::RePositionWindow(const QRect& trayIcon)
{
    // By the tray icon when the desktop says where it is, else at the pointer.
    const QPoint anchor = trayIcon.isEmpty() ? QCursor::pos() : trayIcon.center();
    // An anchor outside all screens gives null, and both rectangles are then passed on empty.
    QScreen* screen = QGuiApplication::screenAt(anchor);
    const QRect frame = screen ? screen->geometry() : QRect();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const TraySide side = trayIcon.isEmpty() ? TraySide::Bottom : SideOfTray(trayIcon, frame);
    window()->move(PlaceBalloon(side, anchor, window()->size(), frame, available));
}

} // namespace qv::ui
