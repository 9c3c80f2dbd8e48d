/*
 * Turns mouse, key, close and activation events into calls on the hooks its owner sets; an unset
 * hook is skipped. A left press in the dragged area hands the move to the window system or, if
 * that declines, starts a drag kept in m_dragging, m_pressGlobal and m_originAtPress until the
 * release.
 */
#include "ui/settings/QVMainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace qv::ui {
namespace {

constexpr int kTopMargin = 21;

} // namespace

QVMainWindow::QVMainWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("MainWindow"));
}

// Works from the press, not the last move, so rounding cannot add up. With the screen top at 0, a
// window at y 100 pressed at 110 and dragged to 20 would land at 10 and is held at 21.
QPoint QVMainWindow::DragOrigin(QPoint windowOrigin, QPoint pressGlobal, QPoint nowGlobal, QRect screen)
{
    QPoint origin = windowOrigin + (nowGlobal - pressGlobal);
    if (origin.y() < screen.top() + kTopMargin)
        origin.setY(screen.top() + kTopMargin);
    return origin;
}

void QVMainWindow::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !draggedArea || !draggedArea().contains(event->position().toPoint()))
        return;
    if (dragBlocked && dragBlocked())
        return;
    // The window manager moves the window where it can; otherwise we follow the pointer.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_originAtPress = pos();
}

void QVMainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        // Clearing m_dragging means the drag does not resume when the block lifts; a new press is
        // needed.
        if (dragBlocked && dragBlocked()) {
            m_dragging = false;
            return;
        }
        // With no screen known, this far-up top keeps the limit from taking effect.
        QRect screenArea(0, -100000, 0, 0);
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            screenArea = s->geometry();
        move(DragOrigin(m_originAtPress, m_pressGlobal, event->globalPosition().toPoint(), screenArea));
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void QVMainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void QVMainWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onReturn)
            onReturn();
        return;
    case Qt::Key_Escape:
        if (onEscape)
            onEscape();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void QVMainWindow::closeEvent(QCloseEvent* event)
{
    // Only the owner closes the window (after its question).
    event->ignore();
    if (onCloseRequest)
        onCloseRequest();
}

bool QVMainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && onActivated)
        onActivated();
    return QWidget::event(event);
}

void QVMainWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(120, 120, 120));
    // drawRect with a one-pixel pen covers one pixel more than the given size, so the right and
    // bottom edges are pulled in.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace qv::ui
