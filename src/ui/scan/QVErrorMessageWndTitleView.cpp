/*
 * Keeps the heading as a UTF-8 string and does all layout at paint time, so a new text or a new
 * size needs only a repaint.
 */
#include "ui/scan/QVErrorMessageWndTitleView.h"

#include <QFontMetrics>
#include <QPainter>

namespace qv::ui {

QVErrorMessageWndTitleView::QVErrorMessageWndTitleView(QWidget* parent) : QWidget(parent) {}

void QVErrorMessageWndTitleView::setString(const std::string& text)
{
    m_string = text;
    setAccessibleName(QString::fromStdString(text));
    update();
}

void QVErrorMessageWndTitleView::paintEvent(QPaintEvent*)
{
    if (m_string.empty())
        return;
    QPainter p(this);
    p.setPen(Qt::black);
    p.setFont(font());
    const QString text = QString::fromStdString(m_string);
    const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    const QRect measured = QFontMetrics(font()).boundingRect(QRect(0, 0, width(), height()), flags, text);
    // A 20 pixel high text in a 60 pixel high view starts at 20. A text taller than the view gives
    // a negative y and loses lines at both ends.
    const int y = (height() - measured.height()) / 2;
    p.drawText(QRect(0, y, width(), measured.height()), flags, text);
}

} // namespace qv::ui
