// Previews for the scan window: the page scaled to fit kPreviewMaxSide on its longer side
// (never enlarged), as JPEG at the default quality.
#include <algorithm>
#include <cmath>
#include <new>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/ImgCv.h"
#include "platform/imaging/PreviewScaled.h"
#include "platform/imaging/QvColorWorld.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/QvJpeg.h"

using namespace qv::imaging;

namespace {

// Both preview entry points go through GuardedPreview into MakePreview, which brings the page to
// whole bytes per pixel, shrinks it if needed and passes it to PreviewFromScaled. That last step
// can also be called directly with a page scaled elsewhere, and it alone allocates the QvPreview.
// The output pointer is set only once the JPEG is encoded, and the caller frees the preview with
// QvSvcDisposePreview.
constexpr uint32_t kPreviewTableValue = 389;

int32_t MakePreview(const QVIMG* image, ImageDescriptionHandle desc, QvPreview** preview)
{
    if (!image || !preview)
        return kImgErrParam;
    *preview = nullptr;
    cv::Mat src;
    if (image->uiBitsPerPixel == 1) {
        src.create(static_cast<int>(image->uiHeight), static_cast<int>(image->uiWidth), CV_8UC1);
        for (int y = 0; y < src.rows; ++y) {
            const uint8_t* row = image->pPixels + size_t(y) * image->uiRowBytes;
            // Bits become whole bytes so that the scaling can average them into greys. For x = 10
            // the byte is row[1] and the mask 0x80 >> 2 = 0x20.
            for (int x = 0; x < src.cols; ++x)
                src.at<uint8_t>(y, x) = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        }
    } else {
        src = MatView(*image);
    }
    // Also keeps the division below from meeting a zero side.
    if (src.empty())
        return kImgErrUnsupported;
    const double scale = std::min(1.0, double(kPreviewMaxSide) / std::max(src.cols, src.rows));
    cv::Mat small;
    if (scale < 1.0) {
        // A side may round to nothing: 1 pixel at scale 0.25 gives 0, and cv::resize refuses an
        // empty size.
        const cv::Size size(std::max(1, static_cast<int>(std::lround(src.cols * scale))),
                            std::max(1, static_cast<int>(std::lround(src.rows * scale))));
        cv::resize(src, small, size, 0, 0, cv::INTER_AREA);
    } else {
        small = src;
    }
    // The resolution shrinks with the pixels so that the printed size stays the same: 300 dpi at
    // scale 0.25 becomes 75. An absent or zero resolution counts as 300.
    const uint32_t dpi = (desc && *desc && (*desc)->hRes) ? (*desc)->hRes : 300;
    return PreviewFromScaled(small, std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(dpi * scale))), nullptr,
                             preview);
}

int32_t GuardedPreview(const QVIMG* image, ImageDescriptionHandle desc, QvPreview** preview)
{
    try {
        return MakePreview(image, desc, preview);
    } catch (const cv::Exception&) {
        // *preview is still null here, since it is set only after a successful encode.
        return kImgErrMemory;
    }
}

} // namespace

int32_t PreviewFromScaled(const cv::Mat& scaled, uint32_t previewDpi, QvColorWorld* world, QvPreview** preview)
{
    QvImgPtr image(ImageFromMat(scaled));
    if (!image)
        return kImgErrMemory;
    // Applied after scaling, so only the preview's own pixels are converted.
    if (world && image->uiBitsPerPixel == 24)
        QvSvcApplyColorWorld(world, image.get());
    auto* p = new (std::nothrow) QvPreview;
    if (!p)
        return kImgErrMemory;
    const int32_t rc = EncodeJpeg(*image, JpegQualityFromTable(kPreviewTableValue), previewDpi, previewDpi, &p->jpeg);
    if (rc != 0) {
        delete p;
        return rc;
    }
    p->width = image->uiWidth;
    p->height = image->uiHeight;
    *preview = p;
    return 0;
}

void QvSvcDisposePreview(QvPreview* preview) { delete preview; }

int32_t QvSvcDoCreatePreviewImageData(const QVIMG* image, ImageDescriptionHandle desc, QvPreview** preview,
                                      uint32_t* size, bool)
{
    // Cleared first, so that a failure leaves a size of 0.
    if (size)
        *size = 0;
    const int32_t rc = GuardedPreview(image, desc, preview);
    if (rc == 0 && size)
        *size = static_cast<uint32_t>((*preview)->jpeg.size());
    return rc;
}

int32_t QvSvcDoProcessPreviewData(const QVIMG* image, ImageDescriptionHandle desc, QvPreview** preview)
{
    return GuardedPreview(image, desc, preview);
}
