/*
 * Ties the page's fitting to the scroll area's events. Both handlers let the base class finish
 * first, and both can run before a page is set, hence the null checks.
 */
#include "ui/scan/QVErrorWndScrollView.h"

#include <QEvent>

#include "ui/scan/QVLastPageView.h"

namespace qv::ui {

QVErrorWndScrollView::QVErrorWndScrollView(QWidget* parent) : QScrollArea(parent)
{
    // The page view sets its own size when fitted; a resizable widget would have that size
    // overridden by the scroll area.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Dark);
}

void QVErrorWndScrollView::setPageView(QVLastPageView* view)
{
    m_viewPageView = view;
    setWidget(view);
}

void QVErrorWndScrollView::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    if (m_viewPageView)
        m_viewPageView->setMouseEventAndDisplayRectInScrollView(this);
}

void QVErrorWndScrollView::changeEvent(QEvent* e)
{
    QScrollArea::changeEvent(e);
    if (e->type() == QEvent::StyleChange && m_viewPageView)
        m_viewPageView->setMouseEventAndDisplayRectInScrollView(this);
}

} // namespace qv::ui
