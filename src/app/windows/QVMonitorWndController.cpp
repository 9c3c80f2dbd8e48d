/*
 * Controls one window made by a form factory. Factories are kept by name in a process-wide map and
 * must be registered before a form of that name is loaded. LoadForm fills m_window, and opening
 * copies that pointer to m_wndWindow, which fronting and the close filter work on. Centring and
 * the cover use m_window directly, so they work before the window has been opened.
 */
#include "app/windows/QVMonitorWndController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <map>

#include "app/bridge/MainThreadCheck.h"
#include "app/windows/QVMonitorWndView.h"
#include "app/windows/ReturnFollowsFocus.h"
#include "core/ResultCodes.h"

namespace qv::app {
namespace {

std::map<std::string, std::function<QWidget*()>>& Forms()
{
    static std::map<std::string, std::function<QWidget*()>> forms;
    return forms;
}

} // namespace

QVMonitorWndController::QVMonitorWndController()
{
    AssertMainThread("QVMonitorWndController");
    ReturnFollowsFocus::Install();
}

// Delegates so that the thread check and the focus setup run before the form is made. The result
// of LoadForm is dropped: with an unknown name there is no window, and opening then answers
// kParamErr.
QVMonitorWndController::QVMonitorWndController(const std::string& formName) : QVMonitorWndController()
{
    LoadForm(formName);
}

QVMonitorWndController::~QVMonitorWndController() = default;

void QVMonitorWndController::RegisterWindowForm(const std::string& name, std::function<QWidget*()> make)
{
    // Registering a name again replaces its factory; windows already made are not affected.
    Forms()[name] = std::move(make);
}

bool QVMonitorWndController::LoadForm(const std::string& name)
{
    auto it = Forms().find(name);
    // An unknown name leaves a window loaded earlier in place, whereas a factory that returns null
    // clears it.
    if (it == Forms().end())
        return false;
    m_window.reset(it->second());
    return m_window != nullptr;
}

int QVMonitorWndController::openWindowMakeFront(bool makeFront)
{
    AssertMainThread("QVMonitorWndController::open");
    // Set before makeWindowFront, which does nothing while this pointer is null.
    m_wndWindow = m_window.get();
    if (!m_wndWindow)
        return kParamErr;
    if (makeFront)
        makeWindowFront();
    // Opening again leaves one filter on the window, not two. The filter is what brings Close
    // events to windowShouldClose.
    m_wndWindow->removeEventFilter(this);
    m_wndWindow->installEventFilter(this);
    if (QWidget* focus = m_wndWindow->focusWidget())
        focus->clearFocus();
    return 0;
}

int QVMonitorWndController::open() { return openWindowMakeFront(true); }

int QVMonitorWndController::open(const std::string* formName)
{
    AssertMainThread("QVMonitorWndController::open");
    // The form is loaded only when there is no window yet. A later call with another name
    // therefore keeps the existing window and changes just the recorded name.
    if (!formName || (!m_wndWindow && !m_window && !LoadForm(*formName))) {
        m_strWindowName.reset();
        return kParamErr;
    }
    m_strWindowName = *formName;
    return open();
}

void QVMonitorWndController::makeWindowFront()
{
    AssertMainThread("QVMonitorWndController::makeWindowFront");
    if (m_wndWindow) {
        m_wndWindow->raise();
        m_wndWindow->activateWindow();
    }
}

QRect QVMonitorWndController::CentredFrame(const QRect& window, const QRect& parent)
{
    // A 400 x 300 window on a 1920 x 1080 area at the origin lands at (760, 390). A window larger
    // than the area gets a negative offset and sticks out evenly on both sides.
    const int x = parent.x() + int((parent.width() - window.width()) * 0.5);
    const int y = parent.y() + int((parent.height() - window.height()) * 0.5);
    return QRect(x, y, window.width(), window.height());
}

void QVMonitorWndController::repositionWindow(QWidget* parent)
{
    AssertMainThread("QVMonitorWndController::repositionWindow");
    QWidget* w = m_window.get();
    if (!w)
        return;
    QRect area;
    if (parent)
        area = parent->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    else
        return;
    // For a top-level window both frameGeometry and move count the border, so the centred corner
    // can be used as it is.
    w->move(CentredFrame(w->frameGeometry(), area).topLeft());
}

void QVMonitorWndController::setEnable(bool enable)
{
    AssertMainThread("QVMonitorWndController::setEnable");
    if (enable) {
        // Deleting null does nothing, so enabling twice is harmless. The pointer is cleared so
        // that the next disable makes a new cover.
        delete m_viewCover;
        m_viewCover = nullptr;
        return;
    }
    // A second disable keeps the cover that is already there instead of stacking another.
    if (m_viewCover || !m_window)
        return;
    // As a child of the window the cover is deleted with it. It takes the window's size at this
    // moment, and raise() puts it above the sibling widgets.
    m_viewCover = new QVMonitorWndView(m_window.get());
    m_viewCover->setGeometry(0, 0, m_window->width(), m_window->height());
    m_viewCover->show();
    m_viewCover->raise();
}

bool QVMonitorWndController::windowShouldClose(QVMonitorWndController*) { return true; }

bool QVMonitorWndController::eventFilter(QObject* watched, QEvent* event)
{
    // windowShouldClose is tested last, so it is asked only about a real Close event of this
    // window. On refusal, ignore() tells Qt that the close was declined, and returning true keeps
    // the event from the widget.
    if (watched == m_wndWindow && event->type() == QEvent::Close && !windowShouldClose(this)) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv::app
