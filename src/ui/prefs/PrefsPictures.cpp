/*
 * Supplies pixmaps to the windows: battery symbols painted afresh from the step and letter in
 * their name, and the application icon read from the resources folder.
 */
#include "ui/prefs/PrefsPictures.h"

#include <QPainter>

#include <cstdio>

#include "platform/folders/Folders.h"

namespace qv::ui {

QPixmap BatteryPicture(const std::string& name)
{
    int step = 0;
    char kind = 0;
    // Both fields must parse: "Battery_Remain_3_N" gives step 3 and 'N', while step 0 or 6 ends in
    // the null pixmap.
    if (std::sscanf(name.c_str(), "Battery_Remain_%d_%c", &step, &kind) != 2 || step < 1 || step > 5 ||
        (kind != 'N' && kind != 'C'))
        return {};
    QPixmap pm(34, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(0, 1, 29, 13);
    p.fillRect(30, 5, 3, 6, Qt::black);
    const QColor fill = step == 1 ? QColor(200, 40, 40) : QColor(60, 160, 60);
    // The i / 2 term widens every second gap by one: five bars start at x 2, 7, 13, 18 and 24.
    for (int i = 0; i < step; ++i)
        p.fillRect(2 + i * 5 + i / 2, 3, 4, 10, fill);
    if (kind == 'C') {
        // The charging bolt over the bars.
        p.setPen(QPen(QColor(230, 170, 0), 2));
        p.drawPolyline(QPolygon({QPoint(17, 2), QPoint(12, 8), QPoint(18, 8), QPoint(13, 14)}));
    }
    return pm;
}

QPixmap AppPicture()
{
    return QPixmap(QString::fromStdString((platform::ResourcesFolder() / "icon.png").string()));
}

} // namespace qv::ui
