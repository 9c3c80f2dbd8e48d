// Sheets for the simulated escape-code scanners, rendered at 150 dpi as the sensor sees
// them, and how near a page the job delivered is to the face it came from.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "devicectl/QVDevCtlRecords.h"
#include "sim/render/PageRenderer.h"

namespace qv::test {

inline constexpr uint16_t kEscapeDpi = 150;
inline constexpr uint32_t kEscapeSensorPixels = 1296; // one face at 150 dpi, 8.64 in

// The colour duplex A4 job the escape-code tests scan, JPEG pages.
inline void SetEscapeJobProperties(QV_PROP_BLOCK& p)
{
    p.SCAN_FACE = 3;
    p.SCAN_RES_X = p.SCAN_RES_Y = kEscapeDpi;
    p.PAGES_SIZE_CODE = 1;
    p.COLOR_MODE = 1;
    p.COMPRESS_TYPE = 1;
    p.COMPRESS_LEVEL = 3;
}

// One face of a sheet on the plate: a document heightMm long, centred across the sensor.
inline cv::Mat RenderEscapeFace(double heightMm, uint32_t seed, double widthMm = 210)
{
    sim::PageLayout l;
    l.dpi = kEscapeDpi;
    l.areaWidthMm = kEscapeSensorPixels * 25.4 / kEscapeDpi - 0.5; // rounded up to the sensor's pixels
    l.areaHeightMm = heightMm;
    l.documents[0].widthMm = widthMm;
    l.documents[0].heightMm = heightMm;
    l.documents[0].leftMm = (kEscapeSensorPixels * 25.4 / kEscapeDpi - widthMm) / 2;
    l.documents[0].topMm = 0;
    l.documents[0].textLines = 20;
    l.documents[0].photos = seed % 2 ? 1 : 0;
    l.seed = seed;
    return sim::PageRenderer::Render(l).pixels;
}

// The level the device sends for a rendered level through the job's tone table (gamma 1.8).
inline uint8_t ThroughToneTable(uint8_t v)
{
    return uint8_t(std::min(255.0, std::floor(std::pow(v / 255.0, 1 / 1.8) * 255 + 0.5)));
}

// Mean absolute difference between a page and the centre of the rendered face it came
// from, at the best of the placements within a pixel of the centre (the host places the
// paper in whole 1/1200 in, the per-face step finds the paper's edge to a pixel).
inline double MeanDifference(const cv::Mat& page, const cv::Mat& face)
{
    const int centre = (face.cols - page.cols) / 2;
    if (page.empty() || page.type() != face.type() || centre < 0 || page.rows > face.rows)
        return 1e9;
    // The face as the device sends it, once, and not again for each placement.
    cv::Mat table(1, 256, CV_8U), toned;
    for (int v = 0; v < 256; ++v)
        table.at<uint8_t>(v) = ThroughToneTable(uint8_t(v));
    cv::LUT(face, table, toned);
    double best = 1e9;
    // A margin of a few pixels where the sensor's edge and the JPEG blocks blur the border.
    const int cols = page.cols - 8;
    for (int dy = -1; dy <= 1; ++dy)
        for (int left = std::max(0, centre - 1); left <= std::min(face.cols - page.cols, centre + 1); ++left) {
            const int rows = std::min(page.rows - 4, face.rows - dy) - 4;
            if (rows <= 0 || cols <= 0)
                continue;
            const double total = cv::norm(page(cv::Rect(4, 4, cols, rows)),
                                          toned(cv::Rect(4 + left, 4 + dy, cols, rows)), cv::NORM_L1);
            best = std::min(best, total / (double(rows) * cols * page.channels()));
        }
    return best;
}

} // namespace qv::test
