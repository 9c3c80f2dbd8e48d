// Real words in a real font (DejaVu Sans through FreeType) on a simulated page, so that a
// test can check recognition against the text it printed. Rendering is deterministic.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace qv::sim {

inline constexpr const char* kPrintedTextFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Draws the lines (UTF-8) in dark ink from (x, y), the top of the first line, at sizePt
// points for a page of dpi. The bottom of the last line, or y when nothing could be drawn
// (no font: the lines are left out).
int DrawPrintedLines(cv::Mat& doc, const std::vector<std::string>& lines, int x, int y, double sizePt, uint32_t dpi);

// Lays a highlighter's colour (channels in the page's order) behind every word of the lines
// that is one of words, where DrawPrintedLines with the same arguments prints it; call it
// first, so that the ink goes over the colour.
void HighlightPrintedWords(cv::Mat& doc, const std::vector<std::string>& lines, const std::vector<std::string>& words,
                           int x, int y, double sizePt, uint32_t dpi, const cv::Scalar& colour);

} // namespace qv::sim
