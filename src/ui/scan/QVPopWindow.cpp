/*
 * Sets up the frameless tool window; the window flag refuses the focus, while the show attribute
 * keeps show() from activating it.
 */
#include "ui/scan/QVPopWindow.h"

namespace qv::ui {

QVPopWindow::QVPopWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName("PopWindow");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowOpacity(1.0);
}

} // namespace qv::ui
