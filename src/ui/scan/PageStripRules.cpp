/*
 * Works out where page views go in a grid and which page an arrow key leads to, from its arguments
 * alone and without stored state. LayOutStrip first asks ScrollBarShouldBeDisplayed whether the
 * rows overflow the frame, since the bar takes width from the columns. The two key functions
 * return a page number, or -1 when the selection should stay.
 */
#include "ui/scan/PageStripRules.h"

#include <algorithm>

namespace qv::ui {

bool ScrollBarShouldBeDisplayed(const StripGeometry& g, int views)
{
    if (g.viewWidth <= 0)
        return false;
    const int w = g.frameWidth - g.scrollerWidth;
    // The leftover width is rounded down to an even number. With a frame of 640, a scroller of 15
    // and views of 200, w is 625, k is 24 and 601 / 200 gives 3 columns; 7 views then need 3 rows.
    const int k = (w % g.viewWidth) & ~1;
    const int columns = std::max(1, (w - k) / g.viewWidth);
    const int rows = (views + columns - 1) / columns;
    return g.frameHeight < rows * g.viewHeight;
}

StripLayout LayOutStrip(const StripGeometry& g, int views)
{
    StripLayout out;
    if (g.viewWidth <= 0) {
        out.columns = 0;
        return out;
    }
    // The side margin. With a minimum width of 235, views of 200 and a scroller of 15 it is 10;
    // without a scroll bar half the scroller's width is added, giving 17.
    int m = int((g.minWidth - g.viewWidth - g.scrollerWidth) * 0.5);
    int r = 0;
    if (ScrollBarShouldBeDisplayed(g, views))
        r = g.scrollerWidth;
    else
        m = int(g.scrollerWidth * 0.5 + m);
    out.columns = std::max(1, (g.frameWidth - r - 2 * m) / g.viewWidth);
    const int rows = (views + out.columns - 1) / out.columns;
    out.contentHeight = std::max(rows * g.viewHeight, g.frameHeight);
    for (int i = 0; i < views; ++i) {
        // The margin is negative when the minimum width is less than a view plus the scroller, so
        // x is held at 0 or more.
        out.x.push_back(std::max(0, (i % out.columns) * g.viewWidth + m));
        // Rows run from the top down and fill left to right.
        out.y.push_back((i / out.columns) * g.viewHeight);
    }
    return out;
}

int GridKeyTarget(int selection, int firstPage, int lastPage, int columns, uint16_t key)
{
    if (selection < firstPage || columns < 1)
        return -1;
    int target = 0;
    switch (key) {
    case kUpArrow: target = selection - columns; break;
    case kDownArrow: target = selection + columns; break;
    case kLeftArrow: target = selection - 1; break;
    case kRightArrow: target = selection + 1; break;
    default: return -1;
    }
    if (key == kDownArrow && target > lastPage) {
        // The last page on a lower row is the target of a down arrow past the end.
        const int e = lastPage <= 150 ? 1 : lastPage - 149;
        if ((lastPage - e) / columns != (selection - e) / columns)
            target = lastPage;
    }
    if (target < firstPage || target > lastPage)
        return -1;
    return target;
}

int GapAwareKeyTarget(const std::vector<int>& pages, int columns, int selection, uint16_t key)
{
    const int n = int(pages.size());
    int i = -1;
    for (int k = 0; k < n; ++k)
        if (pages[size_t(k)] > 0 && pages[size_t(k)] == selection) {
            i = k;
            break;
        }
    if (i < 0 || columns < 1)
        return -1;
    auto backwards = [&](int from) {
        for (int k = from; k >= 0 && k < n; --k)
            if (pages[size_t(k)] > 0)
                return pages[size_t(k)];
        return -1;
    };
    auto forwards = [&](int from) {
        for (int k = std::max(from, 0); k < n; ++k)
            if (pages[size_t(k)] > 0)
                return pages[size_t(k)];
        return -1;
    };
    switch (key) {
    case kUpArrow: {
        int j = i - columns;
        if (j < 0)
            return -1;
        // A blank cell above moves the search to the end of that row and then backwards. In {1, 2,
        // 0, 3, 4, 5} with 3 columns, up from 5 meets the blank and selects 2.
        if (pages[size_t(j)] <= 0)
            j = std::min(n - 1, (j / columns) * columns + columns - 1);
        return backwards(j);
    }
    case kDownArrow: {
        int j = i + columns;
        // A blank or missing cell below restarts the search at the beginning of its row. In {1, 2,
        // 3, 4} with 3 columns, down from 3 selects 4, while down from 4 finds nothing.
        if (j >= n || pages[size_t(j)] <= 0)
            j = (j / columns) * columns;
        return forwards(j);
    }
    case kLeftArrow: return backwards(i - 1);
    case kRightArrow: return forwards(i + 1);
    default: return -1;
    }
}

} // namespace qv::ui
