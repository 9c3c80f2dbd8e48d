/*
 * Makes a label act as a link: a left click and the Return, Enter or Space key all lead to the
 * virtual activate, and other input goes on to QLabel.
 */
#include "ui/scan/QVTroubleShootTextField.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace qv::ui {

QVTroubleShootTextField::QVTroubleShootTextField(QWidget* parent) : QLabel(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void QVTroubleShootTextField::setLinkText(const QString& text)
{
    // Changes a copy of the current font, so family and size stay.
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(text);
    setAccessibleName(text);
}

void QVTroubleShootTextField::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        activate();
        return;
    }
    QLabel::mousePressEvent(e);
}

void QVTroubleShootTextField::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QLabel::keyPressEvent(e);
}

} // namespace qv::ui
