#include "ui/scan/QVMultiFeedMouseEventView.h"

#include <QMouseEvent>

#include "ui/scan/LastPageExchange.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {

QVMultiFeedMouseEventView::QVMultiFeedMouseEventView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    resetCursorRects();
}

void QVMultiFeedMouseEventView::resetCursorRects() { SetPictureCursor(this, "ZoomIn"); }

// Taking the press makes the release come back here rather than to the strip below.
void QVMultiFeedMouseEventView::mousePressEvent(QMouseEvent* e) { e->accept(); }

void QVMultiFeedMouseEventView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        LastPageExchange::Post(this);
}

} // namespace qv::ui
