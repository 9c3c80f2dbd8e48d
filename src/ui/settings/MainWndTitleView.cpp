/*
 * Paints the settings window's title bar as gradient bands with the bold title on top; setRect
 * stores the band widths and paintEvent reads them at the next repaint.
 */
#include "ui/settings/MainWndTitleView.h"

#include <QPainter>

namespace qv::ui {

MainWndTitleView::MainWndTitleView(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setAccessibleName(title);
}

// Main and centre come before left and right; all four are plain ints, so a swapped call still
// compiles.
void MainWndTitleView::setRect(int main, int center, int left, int right)
{
    m_main = main;
    m_center = center;
    m_left = left;
    m_right = right;
}

void MainWndTitleView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    auto part = [&](int x, int pw, QColor top, QColor bottom) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(QRect(x, 0, pw, h), g);
    };
    part(0, w, QColor(66, 108, 160), QColor(38, 70, 118)); // the main picture stretched under the rest
    part(0, m_left, QColor(56, 96, 148), QColor(30, 60, 104));
    part(m_left + m_main, m_center, QColor(76, 120, 174), QColor(44, 80, 130));
    part(w - m_right, m_right, QColor(56, 96, 148), QColor(30, 60, 104));
    p.setPen(Qt::white);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    // The inset is 12 at each side: with w 600 and both ends 20 wide, 536 remain.
    p.drawText(QRect(m_left + 12, 0, w - m_left - m_right - 24, h), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

} // namespace qv::ui
