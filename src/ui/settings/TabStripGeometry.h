// The tab strip's geometry as plain functions: tab widths from the measured titles, and
// which tab a click or the pointer is over. Clicks take the first tab whose right edge lies
// beyond the point; hovering is strict on both edges, so a boundary hovers nothing.
#pragma once

#include <vector>

namespace qv::ui {

// Each tab: its title width (the larger of measured and minimum, whole points) plus the
// title inset.
std::vector<int> TabItemWidths(const std::vector<double>& measured, double minimumTitleWidth, int titleInset,
                               bool japanese);
// -1 right of the last tab (or for a negative dx).
int TabIndexAtClick(double dx, const std::vector<int>& widths);
int TabIndexAtHover(double dx, const std::vector<int>& widths);
// One glow step: the hovered tab rises by 0.1 below 1.0, the others fall by 0.1 above 0.01.
// True when a level changed.
bool StepGlowLevels(float* levels, int count, int hovered);

} // namespace qv::ui
