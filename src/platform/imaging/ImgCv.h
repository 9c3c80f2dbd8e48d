// Views of image buffers as OpenCV matrices, without copying the pixels.
#pragma once

#include <opencv2/core.hpp>

#include "platform/imaging/QvImage.h"

namespace qv::imaging {

// An 8-bit or 24-bit image as a matrix sharing its pixels; empty for other depths.
inline cv::Mat MatView(const QVIMG& image)
{
    if (image.uiBitsPerPixel != 8 && image.uiBitsPerPixel != 24)
        return {};
    return cv::Mat(static_cast<int>(image.uiHeight), static_cast<int>(image.uiWidth),
                   image.uiBitsPerPixel == 24 ? CV_8UC3 : CV_8UC1, image.pPixels, image.uiRowBytes);
}

// A new image holding a copy of m (CV_8UC1 or CV_8UC3), or null.
QVIMG* ImageFromMat(const cv::Mat& m);
// A result image copied from m, carrying the resolution of desc when there is one: 0, or
// kImgErrMemory with *out untouched.
int32_t ResultFromMat(const cv::Mat& m, ImageDescriptionHandle desc, QVIMG** out);
// Grey version of an 8-bit or 24-bit image (a view for grey input).
cv::Mat GreyOf(const QVIMG& image);
// Packs a grey matrix into a new 1-bit image: pixels below threshold become black.
QVIMG* ImageFromGreyThreshold(const cv::Mat& grey, int threshold);

} // namespace qv::imaging
