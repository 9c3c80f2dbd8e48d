// The page-count badge drawn on the tray icon while a scan runs without its window: a red
// capsule at the icon's top-right corner, as wide as the count needs, with the count in
// white bold text. The geometry is a plain function so it can be checked without drawing.
#pragma once

#include <QImage>
#include <QRectF>

namespace qv::app {

struct BadgeGeometry {
    double radius = 0;    // of the two half circles
    double extra = 0;     // straight length between them
    double leftCx = 0;    // centre x of the left half circle
    double rightCx = 0;   // centre x of the right half circle
    double cy = 0;        // centre y of both
    QRectF textRect;      // where the count is drawn
};

// textW, textH: the size of the count's text; iconW, iconH: the icon's size. The y axis
// points up from the icon's bottom edge, as the drawing code mirrors it.
BadgeGeometry ComputeBadgeGeometry(double textW, double textH, double iconW, double iconH);

// The badge colour: opaque red, every component on the one 0..255 scale.
QColor BadgeColour();

// A copy of icon with count drawn on it (bold system font of size 24).
QImage DrawPageCountBadge(const QImage& icon, long count);

} // namespace qv::app
