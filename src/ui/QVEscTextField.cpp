/*
 * Hands each Esc release to the controller first and to QLineEdit afterwards; with no controller
 * set, QLineEdit alone handles the key.
 */
#include "ui/QVEscTextField.h"

#include <QKeyEvent>

#include "app/windows/QVMonitorWndController.h"

namespace qv::ui {

QVEscTextField::QVEscTextField(QWidget* parent) : QLineEdit(parent) { setFocusPolicy(Qt::StrongFocus); }

void QVEscTextField::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && m_wndController)
        m_wndController->windowShouldClose(m_wndController);
    QLineEdit::keyReleaseEvent(e);
}

} // namespace qv::ui
