/*
 * Each picture starts as a file load, and a null QImage is the signal that switches to drawing
 * with QPainter on a transparent canvas. A missing file and an undecodable one both give null, so
 * both lead to the drawing. FramePicture passes the null on to its caller instead.
 * CarrierSheetPicture takes its path from the caller, while the other pictures are looked up by
 * name in the resources folder.
 */
#include "ui/settings/SettingsPictures.h"

#include <QPainter>
#include <QPainterPath>

#include <string>

#include "platform/folders/Folders.h"

namespace qv::ui {
namespace {

QImage FromResources(const std::string& name)
{
    QImage image;
    const std::filesystem::path dir = platform::ResourcesFolder() / "Pictures";
    // The result of load is not checked, because a failed load leaves the image null and the
    // callers test for that.
    image.load(QString::fromStdString((dir / (name + ".png")).string()), "PNG");
    return image;
}

QImage Blank(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has uninitialised pixels, so without this fill the undrawn parts
    // would show garbage.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage TabItemIcon(int n)
{
    QImage file = FromResources("TabItemIcon" + std::to_string(n));
    if (!file.isNull())
        return file;
    QImage image = Blank(24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor colours[6] = {QColor(70, 130, 200), QColor(220, 160, 40), QColor(60, 160, 90),
                                      QColor(160, 90, 180), QColor(200, 80, 70), QColor(90, 110, 130)};
    // n 1 to 6 picks entries 0 to 5. Adding 6 before the remainder keeps n 0 in range too: (0 - 1
    // + 6) % 6 is 5.
    const QColor c = colours[(n - 1 + 6) % 6];
    p.setPen(QPen(c.darker(130), 1.5));
    p.setBrush(c);
    switch (n) {
    case 1: p.drawRoundedRect(QRectF(3, 4, 18, 16), 3, 3); break;                 // an application window
    case 2: {                                                                       // a folder
        QPainterPath path;
        path.moveTo(2, 7); path.lineTo(9, 7); path.lineTo(11, 9); path.lineTo(22, 9);
        path.lineTo(22, 20); path.lineTo(2, 20); path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case 3: p.drawRect(QRectF(3, 10, 18, 8)); p.setBrush(Qt::white); p.drawRect(QRectF(6, 4, 12, 6)); break; // a scanner
    case 4: p.setBrush(Qt::white); p.drawRect(QRectF(6, 2, 12, 20)); p.drawLine(9, 8, 15, 8); p.drawLine(9, 12, 15, 12); break; // a page
    // The order matters: the coloured page is drawn second so that it covers the lower right part
    // of the white one.
    case 5: p.setBrush(Qt::white); p.drawRect(QRectF(4, 3, 12, 17)); p.setBrush(c); p.drawRect(QRectF(9, 8, 12, 14)); break; // two sizes
    default: p.drawEllipse(QRectF(4, 4, 16, 16)); p.setBrush(Qt::white); p.drawEllipse(QRectF(9, 9, 6, 6)); break; // a press
    }
    return image;
}

QImage DetailPicture(bool expanded)
{
    QImage file = FromResources(expanded ? "detail_on" : "detail_off");
    if (!file.isNull())
        return file;
    QImage image = Blank(12);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    // y grows downwards, so the triangle with its tip at y 3 points up and the one with its tip at
    // y 9 points down.
    const QPointF up[3] = {{2, 8}, {10, 8}, {6, 3}};
    const QPointF down[3] = {{2, 4}, {10, 4}, {6, 9}};
    p.drawPolygon(expanded ? up : down, 3);
    return image;
}

QImage FramePicture(const char* name) { return FromResources(name); }

QImage CloseWindowPicture()
{
    QImage file = FromResources("closeWindow");
    if (!file.isNull())
        return file;
    QImage image = Blank(14);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(80, 80, 80), 2));
    p.drawLine(3, 3, 11, 11);
    p.drawLine(11, 3, 3, 11);
    return image;
}

QImage CarrierSheetPicture(const QString& file, bool spread)
{
    // The path is used as given; neither the resources folder nor ".png" is added.
    QImage loaded(file);
    if (!loaded.isNull())
        return loaded;
    QImage image(120, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(80, 80, 80), 1.5));
    p.setBrush(Qt::white);
    if (spread) {
        // The two halves side by side, the fold between them.
        p.drawRect(QRectF(10, 15, 100, 60));
        p.setPen(QPen(QColor(80, 80, 80), 1, Qt::DashLine));
        // x 60 is the middle of the sheet, which runs from 10 to 110.
        p.drawLine(QPointF(60, 15), QPointF(60, 75));
    } else {
        p.drawRect(QRectF(8, 15, 46, 60));
        p.drawRect(QRectF(66, 15, 46, 60));
    }
    return image;
}

} // namespace qv::ui
