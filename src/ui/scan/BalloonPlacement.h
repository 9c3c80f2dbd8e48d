// Where the balloon notice goes: beside the tray icon, on the side of the screen the icon
// sits on, kept inside the screen's free area. Plain geometry in screen pixels (y down).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace qv::ui {

enum class TraySide { Left, Bottom, Right, Top };

// The screen edge nearest to the icon; Bottom for an unknown (empty) icon rectangle.
TraySide SideOfTray(const QRect& icon, const QRect& screen);

// The balloon's top-left corner for a balloon of size, anchored at anchor (the icon's
// centre, or the pointer), on screen (its frame and its free area).
QPoint PlaceBalloon(TraySide side, QPoint anchor, QSize balloon, const QRect& screen, const QRect& available);

} // namespace qv::ui
