/*
 * Paints a row's picture in code on a transparent 28 by 28 pixmap: the scanner's body at the
 * bottom, then a sign for the state above it. The name is checked before anything is drawn.
 */
#include "ui/prefs/WifiPictures.h"

#include <QPainter>

#include <string_view>

namespace qv::ui {

QPixmap WifiStatePicture(const std::string& fullName)
{
    std::string_view name = fullName;
    // The prefix changes only the body's colour; the rest of the name selects the same sign for
    // both models.
    const bool kt300 = name.starts_with("kt300");
    if (kt300)
        name.remove_prefix(5);
    // Stays -1 for the names without signal bars, which are told apart again by name below.
    int bars = -1;
    if (name == "InsensityLevelOne")
        bars = 1;
    else if (name == "InsensityLevelTwo")
        bars = 2;
    else if (name == "InsensityLevelThree")
        bars = 3;
    else if (name != "Standby" && name != "Register" && name != "Unsupport" && name != "DRCMode")
        return {};
    QPixmap pm(28, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The scanner's body, lighter for the kT300.
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(kt300 ? QColor(235, 235, 240) : QColor(200, 205, 215));
    p.drawRoundedRect(QRectF(2, 14, 24, 11), 2, 2);
    if (bars > 0) {
        for (int i = 0; i < 3; ++i) {
            p.setBrush(i < bars ? QColor(40, 140, 60) : QColor(210, 210, 210));
            // Each bar ends at y 14, the top of the body: the first runs from 11 with height 3,
            // the third from 3 with height 11.
            p.drawRect(QRectF(6 + i * 6, 11 - i * 4, 4, 3 + i * 4));
        }
    } else if (name == "Standby") {
        p.setBrush(QColor(40, 140, 60));
        p.drawEllipse(QRectF(9, 2, 10, 10));
    } else if (name == "Register") {
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(9, 6, 10, 7));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, so this is the upper half circle, the
        // shackle of the padlock.
        p.drawArc(QRectF(10, 1, 8, 10), 0, 180 * 16);
    } else if (name == "Unsupport") {
        p.setPen(QPen(QColor(190, 40, 40), 2.5));
        p.drawLine(QPointF(9, 2), QPointF(19, 12));
        p.drawLine(QPointF(19, 2), QPointF(9, 12));
    } else { // DRCMode: the scanner reached directly, without an access point
        p.setPen(QPen(QColor(30, 90, 170), 2));
        p.drawLine(QPointF(6, 7), QPointF(22, 7));
        p.drawLine(QPointF(17, 3), QPointF(22, 7));
        p.drawLine(QPointF(17, 11), QPointF(22, 7));
    }
    return pm;
}

} // namespace qv::ui
