// The single-face step and the plain cuts and copies it shares with the device classes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/DocumentFinder.h"
#include "platform/imaging/ImgCv.h"
#include "platform/imaging/QvColorWorld.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgFrmwk.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/ScanTarget.h"

using namespace qv::imaging;

namespace {

constexpr double kMinDocumentMm = 20.0;
constexpr double kBlankMarginMm = 3.0;
constexpr double kCardLongMm = 148.0; // larger than A6 is too large for the card application
constexpr double kCardShortMm = 105.0;

bool IsAutomaticSize(uint32_t code) { return code == 0 || code == 0x8001 || code == 0x8003; }

uint32_t DpiOf(ImageDescriptionHandle desc, uint32_t fallback = 300)
{
    return (desc && *desc && (*desc)->hRes > 0) ? (*desc)->hRes : fallback;
}

int32_t NewDescFor(const QVIMG& image, ImageDescriptionHandle like, ImageDescriptionHandle* out)
{
    ImageDescriptionHandle d = like ? CopyImageDescriptionHandle(like) : NewImageDescriptionHandle();
    if (!d)
        return kImgErrMemory;
    QvImgDescribe(**d, image);
    (*d)->dataSize = 0;
    *out = d;
    return 0;
}

cv::Mat ToOutputDepth(const cv::Mat& page, uint8_t colourMode)
{
    if (colourMode != 2 && colourMode != 3)
        return page;
    if (page.channels() == 1)
        return page;
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

} // namespace

int32_t QvSvcGetScaleCopy(const QVIMG* image, ImageDescriptionHandle desc, QVIMG** grey)
{
    if (!image || !grey)
        return kImgErrParam;
    *grey = nullptr;
    const cv::Mat g = GreyOf(*image);
    if (g.empty())
        return kImgErrUnsupported;
    return ResultFromMat(g, desc, grey);
}

int32_t QvSvcAutoSize(const QVIMG* image, ImageDescriptionHandle desc, QvSvcRect rect, bool colour, QVIMG** out)
{
    if (!image || !out)
        return kImgErrParam;
    *out = nullptr;
    cv::Mat view = MatView(*image);
    if (view.empty())
        return kImgErrUnsupported;
    const cv::Rect r = cv::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top) &
                       cv::Rect(0, 0, view.cols, view.rows);
    if (r.width <= 0 || r.height <= 0)
        return kImgErrParam;
    cv::Mat cut = view(r);
    if (!colour && cut.channels() == 3)
        cv::cvtColor(cut, cut, cv::COLOR_RGB2GRAY);
    return ResultFromMat(cut, desc, out);
}

int32_t QvSvcCreateGammaCorrectImage(QVIMG* image, ImageDescriptionHandle, uint8_t, int32_t, int32_t)
{
    if (!image)
        return kImgErrParam;
    QVSVC_IMAGE_GLOBAL_PARAMS job;
    if (QvImgFrmwkJob(&job) && job.pDocGammaLUT)
        return QvSvcApplyGammaLUT(job.pDocGammaLUT, image);
    cv::Mat view = MatView(*image);
    if (view.empty())
        return kImgErrUnsupported;
    const cv::Mat grey = GreyOf(*image);
    int hist[256] = {};
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            ++hist[grey.at<uint8_t>(y, x)];
    const long total = long(grey.rows) * grey.cols, cut = total / 100;
    int lo = 0, hi = 255;
    for (long acc = 0; lo < 255 && (acc += hist[lo]) <= cut;)
        ++lo;
    for (long acc = 0; hi > 0 && (acc += hist[hi]) <= cut;)
        --hi;
    if (hi - lo < 16)
        return 0; // an even image: nothing to stretch
    view.convertTo(view, -1, 255.0 / (hi - lo), -255.0 * lo / (hi - lo));
    return 0;
}

uint32_t QvImgInkPpm(const QVIMG& image, uint32_t dpi)
{
    cv::Mat grey = image.uiBitsPerPixel == 1 ? cv::Mat() : GreyOf(image);
    if (image.uiBitsPerPixel == 1) {
        grey.create(static_cast<int>(image.uiHeight), static_cast<int>(image.uiWidth), CV_8UC1);
        for (int y = 0; y < grey.rows; ++y) {
            const uint8_t* row = image.pPixels + size_t(y) * image.uiRowBytes;
            for (int x = 0; x < grey.cols; ++x)
                grey.at<uint8_t>(y, x) = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        }
    }
    if (grey.empty())
        return 0;
    const int margin = static_cast<int>(dpi * kBlankMarginMm / 25.4);
    const cv::Rect inner = cv::Rect(margin, margin, grey.cols - 2 * margin, grey.rows - 2 * margin) &
                           cv::Rect(0, 0, grey.cols, grey.rows);
    if (inner.width <= 0 || inner.height <= 0)
        return 0;
    // A median filter takes out sensor noise and specks; ink is what stays well below the
    // paper's own tone.
    cv::Mat smooth;
    cv::medianBlur(grey(inner), smooth, 3);
    int hist[256] = {};
    for (int y = 0; y < smooth.rows; ++y)
        for (int x = 0; x < smooth.cols; ++x)
            ++hist[smooth.at<uint8_t>(y, x)];
    const long total = long(smooth.rows) * smooth.cols;
    int paper = 0;
    for (long acc = 0; paper < 255 && (acc += hist[paper]) < total / 2;)
        ++paper;
    const int inkBelow = std::max(0, paper - 70);
    long ink = 0;
    for (int v = 0; v < inkBelow; ++v)
        ink += hist[v];
    return static_cast<uint32_t>(ink * 1000000 / total);
}

namespace {

int32_t FaceStep(const QVIMG* image, ImageDescriptionHandle desc, QVIMG** result, ImageDescriptionHandle* resultDesc,
                 QvPreview** preview, uint32_t* flags, uint32_t mode, const QV_FACE_POSITION* position,
                 const QVSVC_IMAGE_PARAMS* params, BLANK_PAPER_INFO* blank, QvSvcFaceReport* report)
{
    uint32_t outFlags = 0;
    const cv::Mat page = MatView(*image);
    if (page.empty())
        return kImgErrUnsupported;
    const uint32_t dpi = DpiOf(desc);
    const double pxPerMm = dpi / 25.4;
    QvSvcFaceReport found;

    FoundDocument doc;
    bool haveDoc = false;
    if (position && position->bValid == 1) {
        QV_DOC_POS corners; // the packed block holds it unaligned
        std::memcpy(&corners, reinterpret_cast<const uint8_t*>(position) + 1, sizeof corners);
        doc = DocumentFromCorners(corners);
        haveDoc = true;
    } else {
        const cv::Mat grey = GreyOf(*image);
        if (std::abs(int(BorderTone(grey)) - int(kBackingLevel)) > kDocumentContrast) {
            // No backing around the page (a united carrier sheet, a page cut before): the
            // whole image is the document.
            doc = DocumentFromCorners(QV_DOC_POS{{0, page.cols, page.cols, 0}, {0, 0, page.rows, page.rows}});
            haveDoc = true;
        } else if (const auto docs = FindDocuments(grey, kMinDocumentMm * pxPerMm); !docs.empty()) {
            doc = docs.front();
            haveDoc = true;
        }
    }
    cv::Mat cut;
    if (haveDoc) {
        cv::Size fixed;
        if (!IsAutomaticSize(params->u32PageSizeCode) && params->dPaperSizeWidth > 0 && params->dPaperSizeLength > 0)
            fixed = cv::Size(static_cast<int>(std::lround(params->dPaperSizeWidth * pxPerMm)),
                             static_cast<int>(std::lround(params->dPaperSizeLength * pxPerMm)));
        cut = CutDocument(page, doc, params->bKatamuki != 0, fixed);
        found.cropPos = CornersOf(doc);
        found.dSkewDegrees = params->bKatamuki ? doc.skewDegrees : 0.0;
    }
    if (cut.empty()) {
        // Nothing that stands out from the background: keep the page whole.
        found.bCropFailed = true;
        cut = page.clone();
    }
    if (params->bKatamuki && params->ucMukihoseiMode % 4 != 0) {
        static constexpr cv::RotateFlags turns[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180,
                                                    cv::ROTATE_90_COUNTERCLOCKWISE};
        cv::rotate(cut, cut, turns[params->ucMukihoseiMode % 4 - 1]);
    }

    QvImgPtr out;
    {
        cv::Mat depth = ToOutputDepth(cut, params->ucColorMode);
        if (params->ucColorMode == 2) {
            int level = params->ucMonoLevel;
            if (level == 0) {
                cv::Mat unused;
                level = static_cast<int>(cv::threshold(depth, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
            }
            out.reset(ImageFromGreyThreshold(depth, level));
        } else {
            out.reset(ImageFromMat(depth));
        }
    }
    if (!out)
        return kImgErrMemory;
    QVSVC_IMAGE_GLOBAL_PARAMS job;
    if (QvImgFrmwkJob(&job) && job.cmWorld && out->uiBitsPerPixel == 24)
        QvSvcApplyColorWorld(job.cmWorld, out.get());

    const uint32_t ink = QvImgInkPpm(*out, dpi);
    found.bBlank = ink < kBlankInkPpm;
    found.paperResultSize[0] = out->uiWidth;
    found.paperResultSize[1] = out->uiHeight;
    const double wMm = out->uiWidth / pxPerMm, hMm = out->uiHeight / pxPerMm;
    found.bBigCard = params->uiCardMode != 0 &&
                     (std::max(wMm, hMm) > kCardLongMm || std::min(wMm, hMm) > kCardShortMm);
    const bool front = (mode & kFaceModeFront) != 0;
    if (blank) {
        (front ? blank->bFaceBlank : blank->bBackBlank) = found.bBlank;
        (front ? blank->ulFaceInkPpm : blank->ulBackInkPpm) = ink;
    }
    QvImgFrmwkCountFace();
    if (report)
        *report = found;
    if (found.bBlank && params->bBlankSkip) {
        if (flags)
            *flags = kPreviewFlagBlankSkipped;
        return 0;
    }
    ImageDescriptionHandle d = nullptr;
    if (const int32_t rc = NewDescFor(*out, desc, &d); rc != 0)
        return rc;
    QvDescPtr outDesc(d);
    if (preview) {
        QvPreview* p = nullptr;
        uint32_t size = 0;
        if (QvSvcDoCreatePreviewImageData(out.get(), outDesc.get(), &p, &size, front) == 0) {
            *preview = p;
            outFlags |= kPreviewFlagMade;
        }
    }
    if (flags)
        *flags = outFlags;
    *result = out.release();
    *resultDesc = outDesc.release();
    return 0;
}

} // namespace

int32_t QvSvcDoSingleFaceImageProcess(const QVIMG* image, ImageDescriptionHandle desc, QVIMG** result,
                                      ImageDescriptionHandle* resultDesc, QvPreview** preview, uint32_t* flags,
                                      uint32_t mode, const QV_FACE_POSITION* position,
                                      const QVSVC_IMAGE_PARAMS* params, BLANK_PAPER_INFO* blank,
                                      QvSvcFaceReport* report)
{
    if (!image || !result || !resultDesc || !params)
        return kImgErrParam;
    *result = nullptr;
    *resultDesc = nullptr;
    if (preview)
        *preview = nullptr;
    try {
        return FaceStep(image, desc, result, resultDesc, preview, flags, mode, position, params, blank, report);
    } catch (const cv::Exception&) {
        // OpenCV reports a failed allocation or a degenerate cut this way; nothing leaks
        // as every buffer in the step is owned by a handle.
        return kImgErrMemory;
    }
}
