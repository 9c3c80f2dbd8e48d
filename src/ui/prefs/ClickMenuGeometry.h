// Where the profile popup goes and how many rows it shows, as plain functions of the screen's
// geometry. The panel that holds the tray stands for the Dock: its edge is the popup's side
// and its thickness the distance kept from that edge. Qt's screen coordinates (y down).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace qv::ui {

enum class DockEdge { Bottom, Left, Right, Top };

struct DockPlacement {
    DockEdge edge = DockEdge::Bottom;
    int distance = 0; // the panel's thickness; 0 without a panel
};

// The screen under the pointer: its whole frame and the part panels leave free. Empty
// rectangles when no screen holds the pointer.
struct ScreenArea {
    QRect frame;
    QRect available;
};

// The panel's edge from the tray icon's geometry (the frame edge nearest its centre), else
// from the pointer's nearest edge; its thickness is the frame less the available area there.
DockPlacement DockOf(const ScreenArea& screen, const std::optional<QRect>& trayIcon, QPoint pointer);
// getValidNumber: the rows of n profiles that fit on the screen, at least one of them.
int RowsThatFit(int n, int rowHeight, int titleHeight, const ScreenArea& screen, const DockPlacement& dock);
// setWindowOrigin: the popup's top-left corner beside the panel, inside the available area.
QPoint PopupOrigin(QSize popup, QPoint pointer, const ScreenArea& screen, const DockPlacement& dock);

} // namespace qv::ui
