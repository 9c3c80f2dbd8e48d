// The frameless window of the scan-settings window. It is dragged from its title area only
// (the owner answers that area), never closer than 21 points to the top of the screen;
// Return runs the default action and Escape the cancel action. Main thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

namespace qv::ui {

class QVMainWindow : public QWidget {
public:
    QVMainWindow();

    // getDraggedArea of the owner, in window coordinates; empty while detached.
    std::function<QRect()> draggedArea;
    // True while a sheet or child window is up: a drag stops at once.
    std::function<bool()> dragBlocked;
    std::function<void()> onReturn;
    std::function<void()> onEscape;
    // The window's close box (Alt+F4): the owner's close action.
    std::function<void()> onCloseRequest;
    // The window became the active one.
    std::function<void()> onActivated;
    // The origin a drag from press to now moves the window to (top kept 21 points below the
    // screen's top).
    static QPoint DragOrigin(QPoint windowOrigin, QPoint pressGlobal, QPoint nowGlobal, QRect screen);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_originAtPress;
};

} // namespace qv::ui
