// make-window-pictures <folder> <name>...: draws the pictures the error and multi-feed
// windows load by name, one PNG per name: the window icons (a caution triangle, a stop
// sign, continue and quit arrows), the coloured lines under the heading, the zoom cursors,
// the delete mark, the multi-feed title marks and the backgrounds of the thumbnail strip
// and its keep/delete panels; the profile popup's scroll arrows and check marks, and the
// consumables window's scanner picture.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <string>

#include "WritePictures.h"

namespace {

QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

void Triangle(QPainter& p, const QRectF& r, QColor fill)
{
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(QColor(60, 40, 0), 2));
    p.setBrush(fill);
    p.drawPath(path);
    p.setPen(QPen(Qt::black, r.width() / 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.35), QPointF(r.center().x(), r.top() + r.height() * 0.7));
    p.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.85));
}

void Octagon(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    const qreal a = r.width() * 0.29;
    path.moveTo(r.left() + a, r.top());
    path.lineTo(r.right() - a, r.top());
    path.lineTo(r.right(), r.top() + a);
    path.lineTo(r.right(), r.bottom() - a);
    path.lineTo(r.right() - a, r.bottom());
    path.lineTo(r.left() + a, r.bottom());
    path.lineTo(r.left(), r.bottom() - a);
    path.lineTo(r.left(), r.top() + a);
    path.closeSubpath();
    p.setPen(QPen(QColor(90, 0, 0), 2));
    p.setBrush(QColor(210, 30, 30));
    p.drawPath(path);
    p.setPen(QPen(Qt::white, r.width() / 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + r.width() * 0.25, r.center().y()), QPointF(r.right() - r.width() * 0.25, r.center().y()));
}

void Arrow(QPainter& p, const QRectF& r, QColor colour, bool round)
{
    p.setPen(QPen(colour.darker(), 2));
    p.setBrush(colour);
    if (round)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, 6, 6);
    QPainterPath head;
    head.moveTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.25);
    head.lineTo(r.left() + r.width() * 0.75, r.center().y());
    head.lineTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.75);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(head);
}

void Magnifier(QPainter& p, bool plus)
{
    p.setPen(QPen(Qt::black, 3));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(18, 18), QPointF(29, 29));
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(7, 12), QPointF(17, 12));
    if (plus)
        p.drawLine(QPointF(12, 7), QPointF(12, 17));
}

void Panel(QPainter& p, int w, int h, bool deleteChosen)
{
    // Two choices side by side, the chosen one highlighted: keep on the left, delete on the right.
    const QRectF keep(4, 4, w / 2.0 - 6, h - 8), drop(w / 2.0 + 2, 4, w / 2.0 - 6, h - 8);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(deleteChosen ? QColor(235, 235, 235) : QColor(255, 255, 255));
    p.drawRoundedRect(keep, 8, 8);
    p.setBrush(deleteChosen ? QColor(255, 255, 255) : QColor(235, 235, 235));
    p.drawRoundedRect(drop, 8, 8);
    p.setPen(QPen(QColor(30, 120, 220), 4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(deleteChosen ? drop : keep, 8, 8);
}

QImage Draw(const std::string& name)
{
    QImage image;
    if (name == "CautionWndLine" || name == "ErrorWndLine") {
        image = Blank(400, 4);
        image.fill(name == "CautionWndLine" ? QColor(240, 180, 0) : QColor(210, 30, 30));
        return image;
    }
    if (name == "MultiListBack" || name == "MultiListBack2" || name == "MultiImageListBack" || name == "MultiWndBack") {
        image = Blank(64, 64);
        image.fill(name == "MultiWndBack" ? QColor(236, 236, 236) : QColor(222, 226, 232));
        return image;
    }
    if (name.rfind("DeletedBackground_", 0) == 0 || name.rfind("UnDeletedBackground_", 0) == 0) {
        image = Blank(300, 120);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        Panel(p, 300, 120, name[0] == 'D');
        return image;
    }
    if (name == "arrow_up" || name == "arrow_down") {
        image = Blank(12, 8);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath head;
        const bool up = name == "arrow_up";
        head.moveTo(1, up ? 7 : 1);
        head.lineTo(11, up ? 7 : 1);
        head.lineTo(6, up ? 1 : 7);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 60));
        p.drawPath(head);
        return image;
    }
    if (name == "struck_on" || name == "struck_off") {
        // The check mark: white on a highlighted row, dark on a plain one.
        image = Blank(16, 16);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(name == "struck_on" ? Qt::white : QColor(40, 40, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 8.5), QPointF(6.5, 12));
        p.drawLine(QPointF(6.5, 12), QPointF(13, 4));
        return image;
    }
    if (name == "mew") {
        // A sheet-fed scanner seen from the front, a sheet in its feeder.
        image = Blank(96, 96);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 90, 90), 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(30, 10, 36, 40));
        p.setBrush(QColor(70, 74, 82));
        p.drawRoundedRect(QRectF(10, 40, 76, 40), 10, 10);
        p.setBrush(QColor(40, 160, 220));
        p.drawEllipse(QRectF(70, 64, 8, 8));
        return image;
    }
    image = Blank(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (name == "Caution" || name == "MultiTitle") {
        Triangle(p, QRectF(4, 6, 56, 52), QColor(250, 200, 0));
    } else if (name == "SameTitle") {
        Triangle(p, QRectF(4, 6, 56, 52), QColor(160, 200, 250));
    } else if (name == "StopMessage") {
        Octagon(p, QRectF(4, 4, 56, 56));
    } else if (name == "ContinueScanIcon") {
        Arrow(p, QRectF(4, 4, 56, 56), QColor(40, 160, 80), true);
    } else if (name == "QuitIcon") {
        Arrow(p, QRectF(4, 4, 56, 56), QColor(120, 120, 120), false);
    } else if (name == "Delete") {
        p.setPen(QPen(QColor(120, 0, 0), 2));
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QRectF(4, 4, 56, 56));
        p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 20), QPointF(44, 44));
        p.drawLine(QPointF(44, 20), QPointF(20, 44));
    } else if (name == "ZoomIn" || name == "ZoomOut") {
        p.end();
        image = Blank(32, 32);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        Magnifier(q, name == "ZoomIn");
    }
    return image;
}

} // namespace

int main(int argc, char** argv) { return WritePictures(argc, argv, "make-window-pictures", Draw); }
