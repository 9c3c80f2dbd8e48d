/*
 * Measures the count's text, derives a capsule from that size and paints both over a copy of the
 * icon. ComputeBadgeGeometry works with y pointing up, so DrawPageCountBadge mirrors each height
 * before painting.
 */
#include "app/tray/PageCountBadge.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qv::app {

BadgeGeometry ComputeBadgeGeometry(double w, double h, double W, double H)
{
    BadgeGeometry g;
    const double r = h / 2 + 4;
    // Half the circle's width at the text's top edge, which lies r - 4 above the centre. With h =
    // 24, r is 16 and m about 10.6, so text up to 21.2 wide fits a plain circle; wider text
    // stretches the capsule by the excess.
    const double m = std::sqrt(r * r - (r - 4) * (r - 4));
    const double o = w > 2 * m ? w - 2 * m : 0;
    g.radius = r;
    g.extra = o;
    g.leftCx = W - r - o;
    g.rightCx = W - r;
    g.cy = H - r;
    g.textRect = QRectF(W - r - o / 2 - w / 2, H - h - 4, w, h);
    return g;
}

QColor BadgeColour() { return QColor(255, 0, 0, 255); }

QImage DrawPageCountBadge(const QImage& icon, long count)
{
    QImage out = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QString text = QString::number(count);
    QFont font;
    font.setPixelSize(24);
    font.setBold(true);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();
    const double W = out.width(), H = out.height();
    const BadgeGeometry g = ComputeBadgeGeometry(w, h, W, H);

    // The geometry counts y up from the bottom edge; the image counts it down from the top.
    auto flip = [H](double y) { return H - y; };
    QPainterPath path;
    const double r = g.radius;
    path.moveTo(g.leftCx, flip(H));
    // Qt's angles run counter-clockwise from three o'clock: this arc goes from the top round the
    // left to the bottom, the next from the bottom round the right.
    path.arcTo(QRectF(g.leftCx - r, flip(g.cy + r), 2 * r, 2 * r), 90, 180);
    path.lineTo(g.rightCx, flip(H - 2 * r));
    path.arcTo(QRectF(g.rightCx - r, flip(g.cy + r), 2 * r, 2 * r), 270, 180);
    path.closeSubpath();

    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, BadgeColour());
    p.setPen(Qt::white);
    p.setFont(font);
    const QRectF t = g.textRect;
    // The rectangle's upper edge, y + height, becomes its top once mirrored.
    p.drawText(QRectF(t.x(), flip(t.y() + t.height()), t.width(), t.height()), Qt::AlignCenter, text);
    p.end();
    return out;
}

} // namespace qv::app
