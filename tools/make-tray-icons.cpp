// make-tray-icons <folder> <name>...: draws the tray icon images the build ships, one
// 128 x 128 PNG per name, the picture read from the name: a scanner (two for
// "MultiConnect"), a bolt for "BusPower", Wi-Fi arcs for "Wifi", a cloud for "QvCloud",
// a no-entry sign for "Occupy" (a spanner for "ByTool"), and a greyed, struck-through
// scanner for "Disconnected".
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "WritePictures.h"

namespace {

constexpr int kSize = 128;

bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// A sheet-fed scanner seen from the front, its sheet standing in the feeder; x, y its top left.
void Scanner(QPainter& p, qreal x, qreal y, qreal scale, QColor body)
{
    p.save();
    p.translate(x, y);
    p.scale(scale, scale);
    p.setPen(QPen(QColor(30, 30, 30), 3));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(22, 6, 48, 40)); // the sheet
    p.setPen(QPen(QColor(150, 150, 150), 3));
    for (int line = 0; line < 3; ++line)
        p.drawLine(QPointF(30, 16 + 8 * line), QPointF(62, 16 + 8 * line));
    p.setPen(QPen(QColor(30, 30, 30), 3));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 36, 84, 40), 10, 10); // the body
    p.setBrush(QColor(40, 200, 90));
    p.drawEllipse(QRectF(70, 48, 10, 10)); // the button
    p.setPen(QPen(QColor(30, 30, 30), 4));
    p.drawLine(QPointF(16, 64), QPointF(56, 64)); // the exit slot
    p.restore();
}

void Bolt(QPainter& p)
{
    QPainterPath bolt;
    bolt.moveTo(20, 84);
    bolt.lineTo(6, 108);
    bolt.lineTo(18, 108);
    bolt.lineTo(12, 126);
    bolt.lineTo(32, 98);
    bolt.lineTo(20, 98);
    bolt.lineTo(28, 84);
    bolt.closeSubpath();
    p.setPen(QPen(QColor(60, 40, 0), 2));
    p.setBrush(QColor(255, 200, 0));
    p.drawPath(bolt);
}

void WifiArcs(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 120, 220), 6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(108, 34);
    for (int r : {8, 18, 28})
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    p.setBrush(QColor(20, 120, 220));
    p.drawEllipse(c, 3, 3);
}

void Cloud(QPainter& p)
{
    QPainterPath cloud;
    cloud.addEllipse(QRectF(70, 86, 26, 26));
    cloud.addEllipse(QRectF(86, 76, 32, 32));
    cloud.addEllipse(QRectF(104, 90, 22, 22));
    cloud.addRoundedRect(QRectF(78, 98, 44, 16), 8, 8);
    p.setPen(QPen(QColor(20, 80, 160), 3));
    p.setBrush(QColor(200, 230, 255));
    p.drawPath(cloud.simplified());
}

void NoEntry(QPainter& p, QColor colour)
{
    p.setPen(QPen(QColor(255, 255, 255), 3));
    p.setBrush(colour);
    p.drawEllipse(QRectF(84, 84, 40, 40));
    p.setBrush(QColor(255, 255, 255));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(92, 100, 24, 8));
}

void Spanner(QPainter& p)
{
    p.save();
    p.translate(104, 104);
    p.rotate(-45);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(230, 120, 20));
    p.drawRoundedRect(QRectF(-4, -4, 30, 8), 3, 3);
    QPainterPath head;
    head.addEllipse(QRectF(-18, -11, 22, 22));
    QPainterPath jaw;
    jaw.addRect(QRectF(-20, -4, 10, 8));
    p.drawPath(head.subtracted(jaw));
    p.restore();
}

QImage Draw(const std::string& name)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool disconnected = Has(name, "Disconnected");
    const QColor body = disconnected ? QColor(170, 170, 170) : QColor(60, 90, 140);
    if (Has(name, "MultiConnect")) {
        Scanner(p, 30, 4, 1.0, body.darker(130));
        Scanner(p, 2, 30, 1.0, body);
    } else {
        Scanner(p, 8, 16, 1.2, body);
    }
    if (disconnected) {
        p.setPen(QPen(QColor(200, 30, 30), 10, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(114, 114));
    }
    if (Has(name, "BusPower"))
        Bolt(p);
    if (Has(name, "Wifi"))
        WifiArcs(p);
    if (Has(name, "QvCloud"))
        Cloud(p);
    if (Has(name, "ByTool"))
        Spanner(p);
    else if (Has(name, "Occupy"))
        NoEntry(p, QColor(210, 30, 30));
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv) { return WritePictures(argc, argv, "make-tray-icons", Draw); }
