/*
 * Fills the bounding rectangle of each repaint with white and keeps no state.
 */
#include "ui/settings/MainWndTabContentView.h"

#include <QPaintEvent>
#include <QPainter>

namespace qv::ui {

void MainWndTabContentView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
}

} // namespace qv::ui
