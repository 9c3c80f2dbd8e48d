/*
 * Paints the widget as one translucent pale-yellow rectangle; its 2-wide darker pen runs 1 unit
 * inside the edge, so the stroke is not clipped.
 */
#include "ui/scan/QVPopWndView.h"

#include <QPainter>

namespace qv::ui {

QVPopWndView::QVPopWndView(QWidget* parent) : QWidget(parent) { setObjectName("m_viewContent"); }

void QVPopWndView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    fill.setRgbF(1.0, 0.95, 0.61, 0.7);
    QColor outline;
    outline.setRgbF(0.73, 0.6, 0.0, 0.8);
    p.setPen(QPen(outline, 2));
    p.setBrush(fill);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

} // namespace qv::ui
