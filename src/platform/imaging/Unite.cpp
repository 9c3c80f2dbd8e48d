// The union of two faces (stacked, the inverse of a split) and of the two halves of a
// carrier sheet (side by side, or one half alone with the carrier's mark cleared).
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/DocumentFinder.h"
#include "platform/imaging/ImgCv.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/ScanTarget.h"

using namespace qv::imaging;

namespace {

// Clears the band of the carrier's mark at the top of a half to white; down past the mark
// where it lies lower (a half read with lines above the carrier's edge).
void ClearMarkBand(cv::Mat& half, uint32_t dpi, ImageDescriptionHandle desc)
{
    const double pxPerMm = dpi / 25.4;
    int bottom = static_cast<int>((kCarrierMarkTopMm + kCarrierMarkHeightMm + 2.0) * pxPerMm);
    if (desc && *desc && !half.empty()) {
        cv::Mat grey;
        if (half.channels() == 3)
            cv::cvtColor(half, grey, cv::COLOR_RGB2GRAY);
        else
            grey = half.clone();
        QvImgPtr image(ImageFromMat(grey));
        QvSvcRect mark{};
        if (image && QvSvcIsCarrierSheet(image.get(), desc, &mark, 0, nullptr))
            bottom = std::max(bottom, mark.bottom + static_cast<int>(2.0 * pxPerMm));
    }
    bottom = std::min(half.rows, bottom);
    if (bottom > 0)
        half(cv::Rect(0, 0, half.cols, bottom)).setTo(cv::Scalar::all(255));
}

// A carrier half cut to the sheet found on the backing, so the halves meet edge to edge.
// A half already cut to the carrier (the portable scanners' slot) shows no backing around
// the sheet: what the search finds there is print on it, and the half stays whole.
cv::Mat TrimToSheet(const cv::Mat& half, uint32_t dpi)
{
    cv::Mat grey;
    if (half.channels() == 3)
        cv::cvtColor(half, grey, cv::COLOR_RGB2GRAY);
    else
        grey = half;
    const auto docs = FindDocuments(grey, 20.0 * dpi / 25.4);
    if (docs.empty() || 2.0 * docs.front().box.size.area() < double(half.cols) * half.rows)
        return half;
    cv::Mat cut = CutDocument(half, docs.front(), true);
    return cut.empty() ? half : cut;
}

cv::Mat SameDepth(const cv::Mat& m, int channels)
{
    if (m.channels() == channels)
        return m;
    cv::Mat out;
    cv::cvtColor(m, out, channels == 3 ? cv::COLOR_GRAY2RGB : cv::COLOR_RGB2GRAY);
    return out;
}

int32_t Unite(QVIMG** united, const QVIMG* first, ImageDescriptionHandle firstDesc, const QVIMG* second,
              int32_t option, int32_t uniteFlag, uint8_t* resultByte, const QV_A3_PAGESIZE_PROPERTY& prop)
{
    if (!united || !first)
        return kImgErrParam;
    *united = nullptr;
    if (resultByte)
        *resultByte = 0;
    const cv::Mat a = MatView(*first);
    if (a.empty())
        return kImgErrUnsupported;
    const uint32_t dpi = (firstDesc && *firstDesc && (*firstDesc)->vRes) ? (*firstDesc)->vRes : 300;
    cv::Mat out;
    if (!second) {
        out = a.clone();
        ClearMarkBand(out, dpi, firstDesc);
    } else {
        const cv::Mat bView = MatView(*second);
        if (bView.empty())
            return kImgErrUnsupported;
        const int channels = std::max(a.channels(), bView.channels());
        const cv::Mat fa = SameDepth(a, channels), fb = SameDepth(bView, channels);
        const cv::Scalar white = cv::Scalar::all(255);
        if (uniteFlag == 0) {
            out.create(fa.rows + fb.rows, std::max(fa.cols, fb.cols), fa.type());
            out.setTo(white);
            fa.copyTo(out(cv::Rect(0, 0, fa.cols, fa.rows)));
            fb.copyTo(out(cv::Rect(0, fa.rows, fb.cols, fb.rows)));
        } else if (prop.procType == 1) {
            cv::Mat ta = TrimToSheet(fa, dpi).clone(), tb = TrimToSheet(fb, dpi).clone();
            ClearMarkBand(ta, dpi, firstDesc);
            ClearMarkBand(tb, dpi, firstDesc);
            const cv::Mat& l = option == 1 ? tb : ta;
            const cv::Mat& r = option == 1 ? ta : tb;
            out.create(std::max(l.rows, r.rows), l.cols + r.cols, l.type());
            out.setTo(white);
            l.copyTo(out(cv::Rect(0, 0, l.cols, l.rows)));
            r.copyTo(out(cv::Rect(l.cols, 0, r.cols, r.rows)));
            if (resultByte)
                *resultByte = 1;
        } else {
            out = TrimToSheet(option == 1 ? fb : fa, dpi).clone();
            ClearMarkBand(out, dpi, firstDesc);
        }
    }
    return ResultFromMat(out, firstDesc, united);
}

} // namespace

int32_t QvSvcUniteImages(QVIMG** united, const QVIMG* first, ImageDescriptionHandle firstDesc, const QVIMG* second,
                         ImageDescriptionHandle, int32_t option, int32_t uniteFlag, uint8_t, uint8_t* resultByte,
                         int32_t, QV_A3_PAGESIZE_PROPERTY prop, uint8_t, int32_t)
{
    try {
        return Unite(united, first, firstDesc, second, option, uniteFlag, resultByte, prop);
    } catch (const cv::Exception&) {
        return kImgErrMemory;
    }
}
