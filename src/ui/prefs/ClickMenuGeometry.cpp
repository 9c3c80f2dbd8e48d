#include "ui/prefs/ClickMenuGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace qv::ui {
namespace {

// Distances from a point to the frame's four edges.
DockEdge NearestEdge(const QRect& frame, QPoint p)
{
    const int bottom = std::abs(frame.bottom() - p.y());
    const int top = std::abs(p.y() - frame.top());
    const int left = std::abs(p.x() - frame.left());
    const int right = std::abs(frame.right() - p.x());
    const int least = std::min({bottom, top, left, right});
    if (least == bottom)
        return DockEdge::Bottom;
    if (least == left)
        return DockEdge::Left;
    if (least == right)
        return DockEdge::Right;
    return DockEdge::Top;
}

} // namespace

DockPlacement DockOf(const ScreenArea& screen, const std::optional<QRect>& trayIcon, QPoint pointer)
{
    DockPlacement d;
    if (screen.frame.isEmpty())
        return d;
    d.edge = NearestEdge(screen.frame, trayIcon && trayIcon->isValid() ? trayIcon->center() : pointer);
    const QRect& f = screen.frame;
    const QRect& a = screen.available;
    switch (d.edge) {
    case DockEdge::Bottom: d.distance = f.bottom() - a.bottom(); break;
    case DockEdge::Left: d.distance = a.left() - f.left(); break;
    case DockEdge::Right: d.distance = f.right() - a.right(); break;
    case DockEdge::Top: d.distance = a.top() - f.top(); break;
    }
    d.distance = std::max(d.distance, 0);
    return d;
}

int RowsThatFit(int n, int rowHeight, int titleHeight, const ScreenArea& screen, const DockPlacement& dock)
{
    if (n <= 0 || rowHeight <= 0)
        return std::max(n, 0);
    // The height below a top panel; the bottom panel's own thickness is kept free as well.
    const int topInset = std::max(screen.available.top() - screen.frame.top(), 0);
    const int available = screen.frame.height() - topInset;
    const int needed = n * rowHeight + titleHeight;
    int rows = n;
    if (dock.edge == DockEdge::Bottom) {
        if (needed > available - dock.distance)
            rows = (available - dock.distance - titleHeight) / rowHeight;
    } else if (available < needed) {
        rows = (available - titleHeight) / rowHeight;
    }
    // A screen too small (or none under the pointer) still shows one row to scroll.
    return std::clamp(rows, 1, n);
}

QPoint PopupOrigin(QSize popup, QPoint pointer, const ScreenArea& screen, const DockPlacement& dock)
{
    const QRect& f = screen.frame;
    const QRect& a = screen.available;
    const int w = popup.width(), h = popup.height();
    // The popup's bottom edge at the pointer, kept below the available area's top.
    auto besidePointer = [&] { return std::max(pointer.y() - h, a.top()); };
    switch (dock.edge) {
    case DockEdge::Left:
        return {f.left() + dock.distance, besidePointer()};
    case DockEdge::Bottom: {
        const int y = std::max(f.bottom() + 1 - dock.distance - h, a.top());
        int x = pointer.x();
        if (x + w > a.right() + 1)
            x = a.right() + 1 - w;
        else if (x < a.left())
            x = a.left();
        return {x, y};
    }
    case DockEdge::Right:
        return {f.right() + 1 - w - dock.distance, besidePointer()};
    default: // a panel at the top: against the right edge, below the panel
        return {f.right() + 1 - w, besidePointer()};
    }
}

} // namespace qv::ui
