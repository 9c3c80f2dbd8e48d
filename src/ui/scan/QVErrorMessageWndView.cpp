/*
 * Each setter stores one value and schedules a repaint, and the painting puts the text over the
 * image. Both are placed by the rectangle given to setRect, not by the widget's own size, so that
 * must be set before anything shows properly.
 */
#include "ui/scan/QVErrorMessageWndView.h"

#include <QFontMetricsF>
#include <QPainter>

namespace qv::ui {

QVErrorMessageWndView::QVErrorMessageWndView(QWidget* parent) : QWidget(parent) {}

void QVErrorMessageWndView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void QVErrorMessageWndView::setString(const std::optional<std::string>& text)
{
    m_string = text;
    update();
}

void QVErrorMessageWndView::setColor(const std::optional<QColor>& color)
{
    m_colorText = color;
    update();
}

void QVErrorMessageWndView::setRect(qreal width, qreal height)
{
    m_rect = QRectF(0, 0, width, height);
    update();
}

QPointF QVErrorMessageWndView::TextOrigin(const QRectF& rect, const QSizeF& textSize, int characters)
{
    // No characters means no share, which also avoids a division by zero. With a 100 wide
    // rectangle and a 40 wide text of 4 characters, the share is 10 and x is (100 - 30) / 2 = 35,
    // where plain centring gives 30.
    const qreal share = characters > 0 ? textSize.width() / characters : 0;
    const qreal x = rect.x() + (rect.width() - (textSize.width() - share)) / 2;
    const qreal y = rect.y() + rect.height() / 2 - textSize.height() / 2;
    return {x, y};
}

void QVErrorMessageWndView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(m_rect, m_image, QRectF(m_image.rect()));
    }
    if (!m_string)
        return;
    const QString text = QString::fromStdString(*m_string);
    p.setFont(font());
    p.setPen(m_colorText.value_or(Qt::black));
    const QFontMetricsF metrics(font());
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    p.drawText(QRectF(TextOrigin(m_rect, size, int(text.size())), size), Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace qv::ui
