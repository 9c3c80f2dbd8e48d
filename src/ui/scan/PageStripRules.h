// The page strip's arithmetic: the grid of page views (columns, rows, where each view
// goes) and which page an arrow key selects, in grid numbering and in the gap-aware
// numbering of scanners whose strip may hold blank pages between numbered ones.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::ui {

// The arrow keys' characters as the strip takes them.
constexpr uint16_t kUpArrow = 0xF700;
constexpr uint16_t kDownArrow = 0xF701;
constexpr uint16_t kLeftArrow = 0xF702;
constexpr uint16_t kRightArrow = 0xF703;

struct StripGeometry {
    int viewWidth = 0, viewHeight = 0; // one page view
    int minWidth = 0;                  // the strip's minimum width
    int scrollerWidth = 0;
    int frameWidth = 0, frameHeight = 0;
};

struct StripLayout {
    int columns = 1;
    int contentHeight = 0;
    std::vector<int> x, y; // per view, y from the top
};

bool ScrollBarShouldBeDisplayed(const StripGeometry& g, int views);
// Nothing (no columns) while the view width is 0.
StripLayout LayOutStrip(const StripGeometry& g, int views);

// The page an arrow selects in grid numbering; -1 when the key is ignored.
int GridKeyTarget(int selection, int firstPage, int lastPage, int columns, uint16_t key);
// In gap-aware numbering over the views' page numbers (non-positive: blank); -1 for none.
int GapAwareKeyTarget(const std::vector<int>& pages, int columns, int selection, uint16_t key);

} // namespace qv::ui
