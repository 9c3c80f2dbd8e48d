/*
 * Paints the title bar above the profile lists. The left title alone decides the layout: when it
 * is empty one centred title fills the bar, otherwise each title is centred over its own width.
 */
#include "ui/prefs/QVClickMenuTitleView.h"

#include <QLinearGradient>
#include <QPainter>

#include "core/Localization.h"

namespace qv::ui {

QVClickMenuTitleView::QVClickMenuTitleView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

// Does not repaint by itself; called before setTitles, it takes effect with the update made there.
void QVClickMenuTitleView::setLeftTitleWidth(float left, float right)
{
    m_fLeftTitleWidth = left;
    m_fRightTitleWidth = right;
}

void QVClickMenuTitleView::setTitles(const QString& left, const QString& right)
{
    m_left = left;
    m_right = right;
    setAccessibleName(m_left.isEmpty() ? singleTitle() : m_left + QStringLiteral(" / ") + m_right);
    update();
}

QString QVClickMenuTitleView::singleTitle() const
{
    return QString::fromStdString(LocalizedString("ProfileWndSingleTitle"));
}

void QVClickMenuTitleView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, Qt::gray);
    p.fillRect(rect(), g);
    p.setPen(QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    if (m_left.isEmpty()) {
        p.drawText(rect(), Qt::AlignCenter, singleTitle());
        return;
    }
    // With widths 200 and 180 the left title is centred in x 0 to 199 and the right one in 200 to
    // 379.
    p.drawText(QRect(0, 0, int(m_fLeftTitleWidth), height()), Qt::AlignCenter, m_left);
    p.drawText(QRect(int(m_fLeftTitleWidth), 0, int(m_fRightTitleWidth), height()), Qt::AlignCenter, m_right);
}

} // namespace qv::ui
