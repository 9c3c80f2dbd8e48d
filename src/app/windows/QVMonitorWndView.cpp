/*
 * Accepting press, release and double-click events keeps Qt from passing them on to the parent
 * widget under the cover.
 */
#include "app/windows/QVMonitorWndView.h"

#include <QMouseEvent>

namespace qv::app {

QVMonitorWndView::QVMonitorWndView(QWidget* parent) : QWidget(parent) {}

void QVMonitorWndView::mousePressEvent(QMouseEvent* e) { e->accept(); }
void QVMonitorWndView::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void QVMonitorWndView::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

} // namespace qv::app
