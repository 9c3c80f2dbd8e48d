// Finding documents against the scanner's background: the tone of the image's border is
// taken as the background, everything that differs from it by more than the contrast of
// ScanTarget.h is document, and each connected document gives its smallest enclosing
// rotated rectangle. Used by the face step and the multi-document position searches.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "platform/imaging/QvSvcTypes.h"

namespace qv::imaging {

struct FoundDocument {
    cv::RotatedRect box;     // in pixels of the searched image
    double skewDegrees = 0;  // counter-clockwise tilt of the document, -45..45
    cv::Size2f uprightSize;  // width and height once straightened
    bool touchesEdge = false;
};

// The median tone of the image's outermost pixels (8-bit grey, at least 1 x 1).
uint8_t BorderTone(const cv::Mat& grey);

// Documents of at least minSidePx on each side, largest first. grey is 8-bit.
std::vector<FoundDocument> FindDocuments(const cv::Mat& grey, double minSidePx);

// A found document from OpenCV's rotated rectangle, its tilt brought to -45..45.
FoundDocument DocumentFromBox(const cv::RotatedRect& box);

// Corners of a found document, clockwise from its top left once straightened.
QV_DOC_POS CornersOf(const FoundDocument& doc);
// A found document rebuilt from corners (a position the caller chose).
FoundDocument DocumentFromCorners(const QV_DOC_POS& pos);

// The document cut out of image (8 or 24 bits): straightened when deskew is set, else the
// upright bounding box; size overrides the cut's size when positive (a fixed page size).
cv::Mat CutDocument(const cv::Mat& image, const FoundDocument& doc, bool deskew, cv::Size size = {});

} // namespace qv::imaging
