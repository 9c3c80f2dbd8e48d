/*
 * Turns measured titles into tab widths, which both hit tests then add up from the left edge, so
 * dx must be measured from the start of the first tab.
 */
#include "ui/settings/TabStripGeometry.h"

#include <algorithm>

namespace qv::ui {

std::vector<int> TabItemWidths(const std::vector<double>& measured, double minimumTitleWidth, int titleInset,
                               bool japanese)
{
    std::vector<int> widths;
    widths.reserve(measured.size());
    for (double w : measured) {
        // Japanese titles measure a little short in the system font.
        const double title = std::max(w + (japanese ? 3.0 : 0.0), minimumTitleWidth);
        // The cast drops the fraction: a title of 50.6 with an inset of 20 gives 70.
        widths.push_back(int(title) + titleInset);
    }
    return widths;
}

int TabIndexAtClick(double dx, const std::vector<int>& widths)
{
    if (dx < 0)
        return -1;
    double right = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        right += widths[i];
        // With widths 50 and 60, dx 50 belongs to the second tab.
        if (right > dx)
            return int(i);
    }
    return -1;
}

int TabIndexAtHover(double dx, const std::vector<int>& widths)
{
    double left = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        const double right = left + widths[i];
        if (left < dx && dx < right)
            return int(i);
        left = right;
    }
    return -1;
}

bool StepGlowLevels(float* levels, int count, int hovered)
{
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        if (i == hovered && levels[i] < 1.0f) {
            // Levels are not clamped: 0.95 rises to 1.05 and then stops. A hovered of -1 matches
            // no tab, so all levels fade.
            levels[i] = float(double(levels[i]) + 0.1);
            changed = true;
        } else if (i != hovered && levels[i] > 0.01f) {
            levels[i] = float(double(levels[i]) - 0.1);
            changed = true;
        }
    }
    return changed;
}

} // namespace qv::ui
