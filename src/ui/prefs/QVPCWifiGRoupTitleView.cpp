/*
 * Paints a one-line column title over a vertical gradient; the constructor stores the title as the
 * widget's accessible name, and painting reads it back from there.
 */
#include "ui/prefs/QVPCWifiGRoupTitleView.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QPainter>

#include "core/Localization.h"

namespace qv::ui {

QVPCWifiGRoupTitleView::QVPCWifiGRoupTitleView(QWidget* parent) : QWidget(parent)
{
    const QString title = QString::fromStdString(LocalizedString("PCWifiItemViewTitleString"));
    setAccessibleName(title);
    QHeaderView probe(Qt::Horizontal);
    // The larger of an empty table header's height and the font height plus 6 wins, so a 15-pixel
    // font gets at least 21.
    setFixedHeight(std::max(probe.sizeHint().height(), fontMetrics().height() + 6));
}

void QVPCWifiGRoupTitleView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient bar(0, 0, 0, height());
    bar.setColorAt(0, palette().color(QPalette::Light));
    bar.setColorAt(1, palette().color(QPalette::Midlight));
    p.fillRect(rect(), bar);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, height() - 1, width(), height() - 1);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect().adjusted(2, 0, 0, -1), Qt::AlignLeft | Qt::AlignVCenter, accessibleName());
}

} // namespace qv::ui
