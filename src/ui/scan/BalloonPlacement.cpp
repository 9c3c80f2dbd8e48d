#include "ui/scan/BalloonPlacement.h"

#include <algorithm>

namespace qv::ui {
namespace {

// The balloon keeps clear of a side panel by this much, and of a bottom or top panel by
// this much beyond its own height.
constexpr int kSideGap = 128;
constexpr int kEdgeGap = 64;

} // namespace

TraySide SideOfTray(const QRect& icon, const QRect& screen)
{
    if (icon.isEmpty() || screen.isEmpty())
        return TraySide::Bottom;
    const QPoint c = icon.center();
    const int left = c.x() - screen.left(), right = screen.right() - c.x();
    const int top = c.y() - screen.top(), bottom = screen.bottom() - c.y();
    const int nearest = std::min({left, right, top, bottom});
    if (nearest == bottom)
        return TraySide::Bottom;
    if (nearest == top)
        return TraySide::Top;
    return nearest == left ? TraySide::Left : TraySide::Right;
}

QPoint PlaceBalloon(TraySide side, QPoint anchor, QSize balloon, const QRect& screen, const QRect& available)
{
    const int w = balloon.width(), h = balloon.height();
    if (side == TraySide::Bottom || side == TraySide::Top) {
        int x = anchor.x();
        const int right = available.x() + available.width();
        if (x + w > right)
            x = right - w;
        else if (available.x() > anchor.x())
            x = available.x();
        const int y = side == TraySide::Bottom ? screen.y() + screen.height() - kEdgeGap - 2 * h
                                               : screen.y() + kEdgeGap + h;
        return {x, y};
    }
    const int x = side == TraySide::Left ? screen.x() + kSideGap : screen.x() + screen.width() - w - kSideGap;
    // The balloon's lower edge at the anchor, but never above the free area.
    int y = anchor.y() - h;
    if (y < available.y())
        y = available.y();
    return {x, y};
}

} // namespace qv::ui
