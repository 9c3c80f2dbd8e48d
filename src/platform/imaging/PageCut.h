// The face step's output in one pass over the page: the crop, the deskew and the quarter
// turns are one mapping from output pixels to page pixels, sampled straight into the
// result's buffer (rows copied when the mapping is a whole-pixel shift); the output depth
// and the job's colour world are applied to each band of rows while it is still in cache.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "platform/imaging/DocumentFinder.h"
#include "platform/imaging/QvImage.h"
#include "platform/imaging/QvSvcTypes.h"

namespace qv::imaging {

struct PageCut {
    cv::Matx23d upright = cv::Matx23d(1, 0, 0, 0, 1, 0); // upright output pixel to page pixel
    cv::Size uprightSize;
    int turns = 0;          // quarter turns clockwise after the cut
    bool shiftOnly = true;  // upright is a whole-pixel shift
    bool empty() const { return uprightSize.width < 1 || uprightSize.height < 1; }
    cv::Size size() const { return turns % 2 ? cv::Size(uprightSize.height, uprightSize.width) : uprightSize; }
};

// The cut of doc out of a page of pageSize: straightened when deskew is set, else its
// upright bounding box (inside the page); fixed overrides the size when positive. Then
// turns quarter turns clockwise.
PageCut CutOf(const FoundDocument& doc, bool deskew, cv::Size fixed, cv::Size pageSize, int turns);
// The whole page, turned.
PageCut WholePage(cv::Size pageSize, int turns);
// The same cut, without its turns, on a copy of the page reduced by factor.
PageCut ReducedCut(const PageCut& cut, int factor);

// Output pixel (after the turns) to page pixel.
cv::Matx23d OutputMap(const PageCut& cut);

enum class OutDepth { kAsScanned, kGrey, kBlackWhite };

// A new image holding the cut of page at the depth asked for (black for grey levels below
// monoLevel); world, when given, is applied to a colour result. Null when memory runs out.
QVIMG* RenderCut(const cv::Mat& page, const PageCut& cut, OutDepth depth, int monoLevel, QvColorWorld* world);

} // namespace qv::imaging
