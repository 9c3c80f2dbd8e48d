// Conversions between image buffers and OpenCV matrices.
#include "platform/imaging/ImgCv.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/QvImgErrors.h"

namespace qv::imaging {

// Copies matrices into newly created images that the caller then owns, and turns images into grey
// matrices. Channels keep their order, taken as RGB when grey is made. A null image means either a
// refused matrix or a failed creation.
QVIMG* ImageFromMat(const cv::Mat& m)
{
    if (m.empty() || (m.type() != CV_8UC1 && m.type() != CV_8UC3))
        return nullptr;
    QVIMG* image = QvImgCreate(static_cast<uint32_t>(m.cols), static_cast<uint32_t>(m.rows), m.channels() == 3 ? 24 : 8);
    if (!image)
        return nullptr;
    const size_t rowBytes = size_t(m.cols) * size_t(m.channels());
    // Rows go one at a time because matrix and image may each pad their lines differently.
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(image->pPixels + size_t(y) * image->uiRowBytes, m.ptr(y), rowBytes);
    return image;
}

int32_t ResultFromMat(const cv::Mat& m, ImageDescriptionHandle desc, QVIMG** out)
{
    QVIMG* result = ImageFromMat(m);
    // An empty or unsupported matrix also ends here, reported as a memory error.
    if (!result)
        return kImgErrMemory;
    if (desc && *desc)
        QvImgDescribe(**desc, *result);
    *out = result;
    return 0;
}

cv::Mat GreyOf(const QVIMG& image)
{
    cv::Mat view = MatView(image);
    // An 8-bit view still points into image, so it must not outlive those pixels.
    if (view.empty() || view.channels() == 1)
        return view;
    cv::Mat grey;
    cv::cvtColor(view, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

QVIMG* ImageFromGreyThreshold(const cv::Mat& grey, int threshold)
{
    QVIMG* image = QvImgCreate(static_cast<uint32_t>(grey.cols), static_cast<uint32_t>(grey.rows), 1);
    if (!image)
        return nullptr;
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* src = grey.ptr<uint8_t>(y);
        uint8_t* dst = image->pPixels + size_t(y) * image->uiRowBytes;
        // Only black bits are written, so white relies on zeroed pixels; x = 10 sets 0x20 in byte
        // 1.
        for (int x = 0; x < grey.cols; ++x)
            if (src[x] < threshold)
                dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return image;
}

} // namespace qv::imaging
