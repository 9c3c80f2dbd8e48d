// make-window-pictures <folder> <name>...: draws the pictures the error and multi-feed
// windows load by name, one PNG per name: the window icons (a caution triangle, a stop
// sign, continue and quit arrows), the coloured lines under the heading, the zoom cursors,
// the delete mark, the multi-feed title marks and the backgrounds of the thumbnail strip
// and its keep/delete panels; the profile popup's scroll arrows and check marks, and the
// consumables window's scanner picture; and the scan window's: its icons and coloured lines,
// the continue layout's icons, the info panels' icons, the page views' scanning frames (plain,
// long-page and e-Scan), the page-turn wait's two blink frames and the countdown frames; the
// book-division sheet's three choices (the spread kept whole, or cut with its page order); the
// crop-mode choice's two tiles and its two pictures (cut paper and book); the scanning tab's
// image-quality and colour-mode pictures.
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

// A sheet with a scan bar at pos (0 top .. 1 bottom) sweeping down it.
void ScanFrame(QPainter& p, const QRectF& sheet, qreal pos, QColor bar)
{
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(200, 200, 200), 1.5));
    for (qreal y = sheet.top() + 6; y < sheet.top() + (sheet.height() - 6) * pos; y += 5)
        p.drawLine(QPointF(sheet.left() + 5, y), QPointF(sheet.right() - 5, y));
    const qreal y = sheet.top() + sheet.height() * pos;
    p.setPen(QPen(bar, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(sheet.left() - 3, y), QPointF(sheet.right() + 3, y));
}

// A sheet-fed scanner with a sheet in its feeder; long: a long sheet; a3: a folded carrier
// sheet; badge: a small coloured mark in the corner (e-Scan mode, continue).
void ScannerIcon(QPainter& p, bool longSheet, bool a3, QColor badge, bool plus)
{
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(a3 ? QColor(250, 245, 220) : Qt::white);
    const QRectF sheet = longSheet ? QRectF(22, 2, 20, 44) : QRectF(18, 10, 28, 36);
    p.drawRect(sheet);
    if (a3)
        p.drawLine(QPointF(sheet.center().x(), sheet.top()), QPointF(sheet.center().x(), sheet.bottom()));
    p.setBrush(QColor(70, 74, 82));
    p.drawRoundedRect(QRectF(6, 34, 52, 24), 7, 7);
    p.setBrush(QColor(40, 160, 220));
    p.drawEllipse(QRectF(46, 44, 6, 6));
    if (badge.isValid()) {
        p.setPen(QPen(badge.darker(), 1.5));
        p.setBrush(badge);
        p.drawEllipse(QRectF(40, 2, 22, 22));
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        if (plus) {
            p.drawLine(QPointF(45, 13), QPointF(57, 13));
            p.drawLine(QPointF(51, 7), QPointF(51, 19));
        } else {
            p.drawLine(QPointF(46, 13), QPointF(56, 13));
        }
    }
}

// The countdown frame of s seconds: the number in a ring filled by quarter q (0..3).
void CountdownFrame(QPainter& p, int s, int q)
{
    const QRectF ring(6, 6, 48, 48);
    p.setPen(QPen(QColor(200, 200, 200), 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.setPen(QPen(QColor(40, 160, 80), 5, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, 90 * 16, -(4 - q) * 90 * 16);
    QFont font = p.font();
    font.setPixelSize(s >= 10 ? 20 : 26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(ring, Qt::AlignCenter, QString::number(s));
}

// The scan window's pictures; a null image for a name of another window.
QImage ScanWindowPicture(const std::string& name)
{
    static const std::pair<const char*, QColor> kLines[] = {{"ContinueScanWndLine", QColor(40, 120, 210)},
                                                            {"ContinueLScanWndLine", QColor(30, 160, 160)},
                                                            {"ContinueScanWndEScanLine", QColor(230, 130, 20)}};
    for (const auto& [line, colour] : kLines) {
        if (name == line) {
            QImage image = Blank(400, 4);
            image.fill(colour);
            return image;
        }
    }
    const QColor eScan(230, 130, 20), more(40, 160, 80);
    QImage image = Blank(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    int frame = -1, s = 0, q = 0;
    char prefix[16] = {};
    if (std::sscanf(name.c_str(), "Roll_Cnt2-%d_%d", &s, &q) == 2 && s >= 1 && q >= 0 && q <= 3) {
        p.end();
        image = Blank(60, 60);
        QPainter c(&image);
        c.setRenderHint(QPainter::Antialiasing);
        CountdownFrame(c, s, q);
    } else if (std::sscanf(name.c_str(), "%15[A-Za-z]%2d", prefix, &frame) == 2 && frame >= 0 && frame <= 11 &&
               (std::string(prefix) == "ScanImg" || std::string(prefix) == "ScanLongImg" ||
                std::string(prefix) == "ScanEScanImg")) {
        // Played from 11 down to 00: the bar runs from the top of the sheet to its foot.
        p.end();
        image = Blank(60, 60);
        QPainter c(&image);
        c.setRenderHint(QPainter::Antialiasing);
        const bool longSheet = std::string(prefix) == "ScanLongImg";
        const QRectF sheet = longSheet ? QRectF(20, 2, 20, 56) : QRectF(12, 6, 36, 48);
        ScanFrame(c, sheet, (11 - frame) / 11.0, std::string(prefix) == "ScanEScanImg" ? eScan : QColor(40, 120, 210));
    } else if (name == "Blink_Wait_Class1_0" || name == "Blink_Wait_Class1_1") {
        // An open book whose right page turns over: bright, then dimmed.
        p.end();
        image = Blank(60, 60);
        QPainter c(&image);
        c.setRenderHint(QPainter::Antialiasing);
        const bool on = name.back() == '1';
        c.setPen(QPen(QColor(90, 90, 90), 1.5));
        c.setBrush(on ? Qt::white : QColor(190, 190, 190));
        c.drawRect(QRectF(6, 14, 24, 34));
        c.drawRect(QRectF(30, 14, 24, 34));
        c.setPen(QPen(on ? QColor(40, 160, 80) : QColor(120, 120, 120), 3, Qt::SolidLine, Qt::RoundCap));
        c.setBrush(Qt::NoBrush);
        c.drawArc(QRectF(16, 4, 28, 18), 20 * 16, 140 * 16);
        c.drawLine(QPointF(18, 10), QPointF(16, 4));
    } else if (name == "ScanWndIcon" || name == "ScanWndLongIcon" || name == "ScanWndA3Icon" ||
               name == "ScanWndEScanIcon" || name == "ScanWndEScanLongIcon") {
        const bool e = name.find("EScan") != std::string::npos;
        ScannerIcon(p, name.find("Long") != std::string::npos, name == "ScanWndA3Icon", e ? eScan : QColor(), false);
    } else if (name.rfind("ContinueScanWnd", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, "Icon") == 0) {
        const bool e = name.find("EScan") != std::string::npos;
        ScannerIcon(p, name.find("Long") != std::string::npos, name == "ContinueScanWndA3Icon", e ? eScan : more, true);
    } else if (name == "FinishScanIcon") {
        // A finished document: the pages stacked into one file, its first page written on.
        // Nothing of a control about it (no frame with a check mark), since it is not one.
        p.setPen(QPen(QColor(120, 120, 120), 2));
        p.setBrush(QColor(225, 225, 225));
        p.drawRect(QRectF(20, 4, 34, 44));
        QPainterPath page;
        page.moveTo(10, 14);
        page.lineTo(34, 14);
        page.lineTo(44, 24);
        page.lineTo(44, 60);
        page.lineTo(10, 60);
        page.closeSubpath();
        p.setPen(QPen(QColor(90, 90, 90), 2));
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.drawLine(QPointF(34, 14), QPointF(34, 24));
        p.drawLine(QPointF(34, 24), QPointF(44, 24));
        p.setPen(QPen(more, 3, Qt::SolidLine, Qt::RoundCap));
        for (int y = 32; y <= 52; y += 7)
            p.drawLine(QPointF(16, y), QPointF(38, y));
    } else if (name == "InsertButton") {
        // The scanner's button seen from above.
        p.setPen(QPen(QColor(60, 60, 60), 3));
        p.setBrush(QColor(40, 160, 220));
        p.drawEllipse(QRectF(6, 6, 52, 52));
        p.setBrush(QColor(90, 190, 240));
        p.drawEllipse(QRectF(18, 18, 28, 28));
    } else if (name == "Pause") {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 80, 80));
        p.drawRoundedRect(QRectF(14, 8, 12, 48), 3, 3);
        p.drawRoundedRect(QRectF(38, 8, 12, 48), 3, 3);
    } else {
        return QImage();
    }
    return image;
}

// An open book from above; split: a cut between the pages and their order numbered.
QImage BookSpread(int split)
{
    QImage image = Blank(120, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF left(8, 10, 50, 62), right(62, 10, 50, 62);
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(Qt::white);
    if (split == 0) {
        p.drawRect(left.united(right));
    } else {
        p.drawRect(left);
        p.drawRect(right);
    }
    // The spine and a few text lines on each page.
    p.setPen(QPen(QColor(150, 150, 150), 1, split == 0 ? Qt::SolidLine : Qt::DashLine));
    p.drawLine(QPointF(60, 10), QPointF(60, 72));
    p.setPen(QPen(QColor(180, 180, 180), 2));
    for (const QRectF& page : {left, right})
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(page.left() + 8, page.top() + 10 + i * 8), QPointF(page.right() - 8, page.top() + 10 + i * 8));
    if (split != 0) {
        QFont font = p.font();
        font.setPixelSize(18);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(40, 110, 200));
        const bool leftFirst = split == 1;
        p.drawText(left.adjusted(0, 30, 0, 0), Qt::AlignCenter, leftFirst ? "1" : "2");
        p.drawText(right.adjusted(0, 30, 0, 0), Qt::AlignCenter, leftFirst ? "2" : "1");
    }
    return image;
}

// Small documents lying apart on the scan area, each in a dashed cut frame.
void CutPaper(QPainter& p, const QRectF& area)
{
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(QColor(70, 74, 82));
    p.drawRoundedRect(area, 4, 4);
    const qreal u = area.width() / 10;
    const QRectF docs[] = {{area.left() + u * 0.8, area.top() + u * 0.8, u * 3.6, u * 2.4},
                           {area.left() + u * 5.4, area.top() + u * 0.8, u * 3.8, u * 2.6},
                           {area.left() + u * 2.6, area.top() + u * 4.0, u * 4.4, area.height() - u * 4.8}};
    for (const QRectF& doc : docs) {
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.setBrush(Qt::white);
        p.drawRect(doc);
        p.setPen(QPen(QColor(190, 190, 190), 1.5));
        for (qreal y = doc.top() + u * 0.6; y < doc.bottom() - u * 0.3; y += u * 0.6)
            p.drawLine(QPointF(doc.left() + u * 0.4, y), QPointF(doc.right() - u * 0.4, y));
        p.setPen(QPen(QColor(40, 110, 200), 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(doc.adjusted(-u * 0.25, -u * 0.25, u * 0.25, u * 0.25));
    }
}

// An open bound book from above, its pages curving up from the spine; flat: the two pages
// as they are after the correction, flat and apart.
void BoundBook(QPainter& p, const QRectF& r, bool flat)
{
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(Qt::white);
    const qreal mid = r.center().x(), lift = r.height() * 0.12;
    QRectF pages[2] = {QRectF(r.left(), r.top() + lift, r.width() / 2 - (flat ? 3 : 0), r.height() - lift),
                       QRectF(mid + (flat ? 3 : 0), r.top() + lift, r.width() / 2 - (flat ? 3 : 0), r.height() - lift)};
    if (flat) {
        p.drawRect(pages[0]);
        p.drawRect(pages[1]);
    } else {
        // Each page's top and foot bow from its outer edge up to the spine.
        for (int side = 0; side < 2; ++side) {
            const qreal outer = side == 0 ? r.left() : r.right();
            QPainterPath page;
            page.moveTo(outer, r.top() + lift);
            page.quadTo(QPointF((outer + mid) / 2, r.top() + lift), QPointF(mid, r.top()));
            page.lineTo(mid, r.bottom() - lift);
            page.quadTo(QPointF((outer + mid) / 2, r.bottom()), QPointF(outer, r.bottom()));
            page.closeSubpath();
            p.drawPath(page);
        }
        p.setPen(QPen(QColor(120, 120, 120), 1.5));
        p.drawLine(QPointF(mid, r.top()), QPointF(mid, r.bottom() - lift));
    }
    p.setPen(QPen(QColor(190, 190, 190), 1.5));
    for (const QRectF& page : pages)
        for (qreal y = page.top() + page.height() * 0.2; y < page.bottom() - page.height() * 0.15; y += page.height() * 0.14)
            p.drawLine(QPointF(page.left() + page.width() * 0.18, y), QPointF(page.right() - page.width() * 0.18, y));
}

// The picture of a crop mode: the scan as it lies, an arrow, and what comes out of it.
QImage CropModePicture(bool book)
{
    QImage image = Blank(240, 150);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (book) {
        BoundBook(p, QRectF(6, 34, 94, 80), false);
        BoundBook(p, QRectF(144, 34, 90, 80), true);
    } else {
        CutPaper(p, QRectF(6, 30, 100, 90));
        // The documents cut out, one under the other.
        p.setBrush(Qt::white);
        for (const QRectF& doc : {QRectF(150, 14, 40, 28), QRectF(178, 50, 44, 30), QRectF(154, 88, 46, 50)}) {
            p.setPen(QPen(QColor(150, 150, 150), 1));
            p.drawRect(doc);
            p.setPen(QPen(QColor(190, 190, 190), 1.5));
            for (qreal y = doc.top() + 6; y < doc.bottom() - 3; y += 6)
                p.drawLine(QPointF(doc.left() + 4, y), QPointF(doc.right() - 4, y));
        }
    }
    QPainterPath arrow;
    arrow.moveTo(112, 66);
    arrow.lineTo(126, 66);
    arrow.lineTo(126, 58);
    arrow.lineTo(138, 75);
    arrow.lineTo(126, 92);
    arrow.lineTo(126, 84);
    arrow.lineTo(112, 84);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 160, 80));
    p.drawPath(arrow);
    return image;
}

// The scanning tab's pop-up pictures, 32 px: image quality as a meter of four rising bars,
// as many filled as the quality is high (automatic: an "A" on a meter), colour mode as a
// swatch (automatic: half colour, half grey; black and white: a split square).
QImage ScanModePicture(const std::string& name)
{
    static const char* const kQuality[] = {"RgbNml", "RgbFin", "rgbbest", "rgbexcel"};
    QImage image = Blank(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(3, 3, 26, 26);
    for (int q = 0; q < 4; ++q)
        if (name == kQuality[q] || (name == "rgbaut" && q == 3)) {
            const bool automatic = name == "rgbaut";
            p.setPen(Qt::NoPen);
            for (int bar = 0; bar < 4; ++bar) {
                const qreal h = 8 + bar * 6.0;
                const bool filled = automatic || bar <= q;
                p.setBrush(filled ? (automatic ? QColor(150, 170, 200) : QColor(40, 120, 210)) : QColor(205, 205, 205));
                p.drawRect(QRectF(3 + bar * 7, 29 - h, 5, h));
            }
            if (automatic) {
                QFont f = p.font();
                f.setPixelSize(20);
                f.setBold(true);
                p.setFont(f);
                p.setPen(QColor(20, 60, 130));
                p.drawText(frame, Qt::AlignCenter, "A");
            }
            return image;
        }
    p.setPen(QPen(QColor(90, 90, 90), 1));
    if (name == "clrrgb") {
        const QColor bands[3] = {QColor(220, 50, 50), QColor(50, 170, 70), QColor(40, 110, 220)};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            p.setBrush(bands[i]);
            p.drawRect(QRectF(3 + i * 26.0 / 3, 3, 26.0 / 3 + 0.5, 26));
        }
    } else if (name == "clrgray") {
        QLinearGradient g(3, 0, 29, 0);
        g.setColorAt(0, QColor(30, 30, 30));
        g.setColorAt(1, QColor(235, 235, 235));
        p.setBrush(g);
        p.drawRect(frame);
    } else if (name == "clrbin") {
        p.setBrush(Qt::white);
        p.drawRect(frame);
        QPainterPath half;
        half.moveTo(3, 29);
        half.lineTo(29, 3);
        half.lineTo(29, 29);
        half.closeSubpath();
        p.setBrush(Qt::black);
        p.drawPath(half);
    } else if (name == "clraut") {
        QLinearGradient g(3, 3, 29, 29);
        g.setColorAt(0, QColor(220, 50, 50));
        g.setColorAt(0.5, QColor(40, 110, 220));
        g.setColorAt(0.5001, QColor(150, 150, 150));
        g.setColorAt(1, QColor(40, 40, 40));
        p.setBrush(g);
        p.drawRect(frame);
        p.setPen(QColor(255, 255, 255));
        QFont f = p.font();
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.drawText(frame, Qt::AlignCenter, "A");
    } else {
        return QImage();
    }
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    return image;
}

QImage Draw(const std::string& name)
{
    if (QImage picture = ScanModePicture(name); !picture.isNull())
        return picture;
    if (name == "img_cutPaper" || name == "img_book")
        return CropModePicture(name == "img_book");
    if (name == "icn_cutPaper" || name == "icn_book") {
        QImage image = Blank(64, 64);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (name == "icn_book")
            BoundBook(p, QRectF(3, 10, 58, 46), false);
        else
            CutPaper(p, QRectF(3, 6, 58, 52));
        return image;
    }
    if (name == "Book1" || name == "Book2" || name == "Book3")
        return BookSpread(name[4] - '1');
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
    if (QImage scan = ScanWindowPicture(name); !scan.isNull())
        return scan;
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
