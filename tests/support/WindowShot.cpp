/*
 * Grabs windows into PNG files and measures their layout, so a test leaves a picture behind and
 * fails on text that does not fit. The two shot functions save the image first and then run the
 * label check, which adds a non-fatal failure for each cut text, so the caller still gets the
 * image. The measuring functions compare rectangles in one shared coordinate system and answer
 * lines of text, with an empty list meaning nothing was found.
 */
#include "support/WindowShot.h"
#include "support/SheetShot.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qv::test {

QString WindowShotFolder()
{
    const QString dir = QStringLiteral(QV_TEST_OUTPUT_DIR "/windows");
    QDir().mkpath(dir);
    return dir;
}

QImage SaveWindowShot(QWidget* window, const QString& name)
{
    window->ensurePolished();
    if (!window->isVisible())
        window->show();
    // Delivers the pending show, resize and layout events; without this the grab could catch the
    // window before its controls have their places.
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    image.save(WindowShotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
    for (const QString& cut : CutLabels(window))
        ADD_FAILURE() << name.toStdString() << ": " << cut.toStdString();
    return image;
}

QImage SaveSheetShot(QWidget* window, QWidget* sheet, const QString& name)
{
    QApplication::processEvents();
    const QRect w = window->frameGeometry(), s = sheet->frameGeometry();
    // The canvas covers both frames, so a sheet that overhangs its window is still drawn whole.
    // With the window at (100,100) and the sheet at (80,150), the canvas starts at (80,100): the
    // window is drawn at (20,0) and the sheet at (0,50).
    const QRect all = w.united(s);
    QImage image(all.size(), QImage::Format_ARGB32);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    painter.drawPixmap(w.topLeft() - all.topLeft(), window->grab());
    painter.drawPixmap(s.topLeft() - all.topLeft(), sheet->grab());
    painter.setPen(Qt::red);
    // A one-pixel pen draws a rectangle one pixel wider and taller than its size, so the outline
    // is shrunk by one to stay on the sheet's edge.
    painter.drawRect(QRect(s.topLeft() - all.topLeft(), s.size()).adjusted(0, 0, -1, -1));
    painter.end();
    image.save(WindowShotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
    for (const QString& cut : CutLabels(sheet))
        ADD_FAILURE() << name.toStdString() << ": " << cut.toStdString();
    return image;
}

QStringList SheetOutside(QWidget* window, QWidget* sheet)
{
    const QRect w = window->frameGeometry(), s = sheet->frameGeometry();
    QStringList out;
    // Each difference is positive only when the sheet sticks out on that side: a window starting
    // at x 100 and a sheet at x 80 give "left by 20 px".
    auto by = [&](const char* what, int pixels) {
        if (pixels > 0)
            out << QStringLiteral("%1 by %2 px").arg(QLatin1String(what)).arg(pixels);
    };
    by("wider", s.width() - w.width());
    by("left", w.left() - s.left());
    by("right", s.right() - w.right());
    by("above", w.top() - s.top());
    by("below", s.bottom() - w.bottom());
    return out;
}

QStringList CutLabels(QWidget* window)
{
    QStringList out;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if the window did, so a window that is
        // itself hidden can be checked too. Labels with a picture have no text to cut.
        if (!label->isVisibleTo(window) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        // The room the label has: its own box, cut by every ancestor up to the window or to
        // a scroll area's viewport (what scrolls can be reached).
        QRect room(label->mapTo(window, QPoint(0, 0)), label->size());
        bool scrolls = false;
        // Climbs from the label towards the window, narrowing the room by each parent. A widget
        // whose parent is a scroll area is taken as its viewport, and the climb ends before that
        // clips the room.
        for (QWidget* up = label->parentWidget(); up && up != window; up = up->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(up->parentWidget())) {
                scrolls = true;
                break;
            }
            room &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
        }
        if (!scrolls) // what scrolls may lie past the window's edge and is still reached
            room &= window->rect();
        if (room.isEmpty())
            continue; // inside a collapsed or scrolled-away part: not shown at all
        const QSize hint = label->sizeHint();
        // A wrapping label may be narrower than its hint, and pays for it in height: 100 px wide
        // with a hint of 140, it needs 100 px and the height its text takes at that width. Without
        // wrapping it needs the full 140.
        const int neededWidth = label->wordWrap() ? std::min(label->width(), hint.width()) : hint.width();
        const int neededHeight = label->wordWrap() ? label->heightForWidth(label->width()) : hint.height();
        // A pixel of slack for rounding in the font metrics.
        if (room.width() + 1 < neededWidth || room.height() + 1 < neededHeight)
            out << QStringLiteral("the label %1 \"%2\" needs %3x%4 and has %5x%6")
                       .arg(label->objectName().isEmpty() ? label->accessibleName() : label->objectName(),
                            label->text().left(60))
                       .arg(neededWidth)
                       .arg(neededHeight)
                       .arg(room.width())
                       .arg(room.height());
    }
    return out;
}

QStringList EmptyBands(QWidget* window, int most)
{
    // One mark per pixel row of the window; the rows left unmarked form the bands.
    std::vector<bool> covered(size_t(std::max(0, window->height())), false);
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisibleTo(window) || child->isWindow() || child->size().isEmpty())
            continue;
        int top = child->y(), bottom = child->y() + child->height();
        // A label's box may be taller than its text: only the text's lines count.
        if (auto* label = qobject_cast<QLabel*>(child); label && label->pixmap().isNull()) {
            const int text = std::min(
                label->height(), label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height());
            // Moves the counted rows to where the text sits in the box. A label at y 10, 40 px
            // tall with 16 px of text, covers rows 10 to 25 when aligned to the top, 34 to 49 at
            // the bottom and 22 to 37 when centred.
            const Qt::Alignment v = label->alignment() & Qt::AlignVertical_Mask;
            if (v & Qt::AlignBottom)
                top = bottom - text;
            else if (v & Qt::AlignTop)
                bottom = top + text;
            else
                top += (label->height() - text) / 2, bottom = top + text;
        }
        // Clamped to the window, as a child may reach past its edges and the index must stay
        // inside covered.
        for (int y = std::max(0, top); y < std::min(bottom, window->height()); ++y)
            covered[size_t(y)] = true;
    }
    QStringList out;
    int start = -1;
    // Runs one row past the end, which counts as not free, so a band touching the bottom edge is
    // closed as well. In a window 100 px tall with rows 80 to 99 free and most 10, y 100 ends the
    // band and gives "80..99".
    for (int y = 0; y <= window->height(); ++y) {
        const bool free = y < window->height() && !covered[size_t(y)];
        if (free && start < 0)
            start = y;
        if (!free && start >= 0) {
            if (y - start > most)
                out << QStringLiteral("%1..%2").arg(start).arg(y - 1);
            start = -1;
        }
    }
    return out;
}

bool ImageHasContent(const QImage& image)
{
    if (image.isNull())
        return false;
    // The top-left pixel stands for the background; every second pixel of every second row is
    // compared with it, and the first difference settles the answer.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace qv::test
