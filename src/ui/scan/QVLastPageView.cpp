/*
 * Reads page files into images, fits the selected side to a rectangle and paints from the stored
 * result. Loading an image or choosing a side neither refits nor redraws, so the fitting call has
 * to come after both. A left click or a confirming key only posts the exchange; the swap itself is
 * not done here.
 */
#include "ui/scan/QVLastPageView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include "ui/scan/LastPageExchange.h"
#include "ui/scan/LastPageFit.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

QImage ReadPage(const std::filesystem::path& file) { return QImage(QString::fromStdString(file.string())); }

} // namespace

QVLastPageView::QVLastPageView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    SetPictureCursor(this, "ZoomOut");
}

void QVLastPageView::setLastPage(const std::optional<std::filesystem::path>& file)
{
    if (file)
        m_imgLastPage = ReadPage(*file);
}

void QVLastPageView::setLastPageBack(const std::optional<std::filesystem::path>& file)
{
    if (file)
        m_imgLastPageBack = ReadPage(*file);
}

void QVLastPageView::setMouseEventAndDisplayRect(const QRectF& rect)
{
    m_rectDefaultRect = rect;
    // Any side above 1 keeps the current size and display rectangle; only the passed rectangle is
    // remembered.
    if (m_iFaceOrBack > 1)
        return;
    // A scroll area's scroll bar takes room unless the style lays it over the content.
    int style = 0;
    qreal scroller = 0;
    if (m_scroll) {
        style = m_scroll->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, m_scroll) ? 1 : 0;
        scroller = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    }
    // A side without an image is fitted with an invalid size. Style and scroller both stay 0 until
    // a scroll view has been given.
    const QImage& page = sideImage();
    const PageFit fit = FitPage(page.isNull() ? QSizeF() : QSizeF(page.size()), rect, style, scroller);
    resize(fit.frame.toSize());
    m_rectMouseEventAndDisplayRect = fit.display;
}

void QVLastPageView::setMouseEventAndDisplayRectInScrollView(QScrollArea* scroll)
{
    if (!scroll)
        return;
    // Stored before the fitting, which reads the scroll bar's style and width from it.
    m_scroll = scroll;
    setMouseEventAndDisplayRect(QRectF(0, 0, scroll->width(), scroll->height()));
    if (height() > scroll->height())
        scroll->verticalScrollBar()->setValue(0);
    update();
}

void QVLastPageView::paintEvent(QPaintEvent*)
{
    if (m_imgLastPage.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The error window's page: always the front, in the rectangle of the last fitting.
    p.drawImage(m_rectMouseEventAndDisplayRect, m_imgLastPage, QRectF(m_imgLastPage.rect()));
}

// QWidget's own handler would ignore the press and let it go on to the parent.
void QVLastPageView::mousePressEvent(QMouseEvent* e) { e->accept(); }

void QVLastPageView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        LastPageExchange::Post(this);
}

void QVLastPageView::keyPressEvent(QKeyEvent* e)
{
    // The keyboard's way to swap the pages back.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        LastPageExchange::Post(this);
        return;
    }
    // Other keys go on to the parent, so the scroll area can still scroll by arrow and page keys.
    QWidget::keyPressEvent(e);
}

} // namespace qv::ui
