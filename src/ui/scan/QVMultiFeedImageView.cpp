/*
 * Paints the keep/delete panel and reports a click or an arrow key to the controller. A choice
 * does not change the panel itself: its picture changes only when setMultiDelete is called.
 * setController must come before any choice, as without a controller the input has no effect.
 */
#include "ui/scan/QVMultiFeedImageView.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/scan/MultiFeedStripLayout.h"
#include "ui/scan/QVMultiFeedWndController.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

} // namespace

QVMultiFeedImageView::QVMultiFeedImageView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void QVMultiFeedImageView::setController(QVMultiFeedWndController* controller)
{
    if (!m_controller)
        m_controller = controller;
}

void QVMultiFeedImageView::setMultiDelete(bool deleteChosen)
{
    m_bMultiDelete = deleteChosen;
    update();
}

void QVMultiFeedImageView::setNeedOpenWindowButtonStatue(int value)
{
    if (m_chkNeedOpenWindow)
        m_chkNeedOpenWindow->setChecked(value != 0);
}

void QVMultiFeedImageView::setNeedOpenWindowButtonEnable(bool enable)
{
    if (m_chkNeedOpenWindow)
        m_chkNeedOpenWindow->setEnabled(enable);
}

void QVMultiFeedImageView::paintEvent(QPaintEvent*)
{
    // Picked anew at each paint, so a changed choice needs no more than an update.
    const QImage panel = LoadWindowPicture(m_bMultiDelete ? "DeletedBackground_2" : "UnDeletedBackground_2");
    QPainter p(this);
    if (!panel.isNull())
        p.drawImage(rect(), panel);
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 2, Qt::DotLine));
        // Inset so the two-pixel pen stays inside the widget.
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void QVMultiFeedImageView::Choose(bool deleteChosen)
{
    if (!m_controller)
        return;
    // Choosing delete also turns this setting on, before the choice is reported; keep does not
    // touch it.
    if (deleteChosen)
        m_controller->setNeedOpenMultiFeedWindow(true);
    m_controller->setMultiPageDelete(deleteChosen);
}

void QVMultiFeedImageView::mousePressEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    // Unlike in the strip, a click outside both areas reports nothing.
    if (StrictlyInside(m_delete, at))
        Choose(true);
    else if (StrictlyInside(m_keep, at))
        Choose(false);
}

void QVMultiFeedImageView::keyPressEvent(QKeyEvent* e)
{
    // The keyboard's way to the choice: left keeps, right deletes.
    if (e->key() == Qt::Key_Left) {
        Choose(false);
        return;
    }
    if (e->key() == Qt::Key_Right) {
        Choose(true);
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace qv::ui
