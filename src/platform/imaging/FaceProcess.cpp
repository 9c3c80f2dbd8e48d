// The single-face step and the plain cuts and copies it shares with the device classes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/DocumentFinder.h"
#include "platform/imaging/FaceJudge.h"
#include "platform/imaging/ImgCv.h"
#include "platform/imaging/PageCut.h"
#include "platform/imaging/PageFinder.h"
#include "platform/imaging/PreviewScaled.h"
#include "platform/imaging/QvColorWorld.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgFrmwk.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/ScanTarget.h"
#include "platform/imaging/TiltedRows.h"

using namespace qv::imaging;

namespace {

constexpr double kMinDocumentMm = 20.0;
constexpr double kBlankMarginMm = 3.0;
constexpr double kCardLongMm = 148.0; // larger than A6 is too large for the card application
constexpr double kCardShortMm = 105.0;
constexpr int kInkContrast = 70; // below the paper's tone by this much is ink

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

cv::Size FixedSize(const QVSVC_IMAGE_PARAMS& params, double pxPerMm)
{
    if (IsAutomaticSize(params.u32PageSizeCode) || params.dPaperSizeWidth <= 0 || params.dPaperSizeLength <= 0)
        return {};
    return cv::Size(static_cast<int>(std::lround(params.dPaperSizeWidth * pxPerMm)),
                    static_cast<int>(std::lround(params.dPaperSizeLength * pxPerMm)));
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

namespace {

// Ink of a page in its small grey copy (area: the page's part of it): the page is laid in
// cells of about a millimetre, and a cell holding a pixel well below the paper's tone is
// inked. Counting cells, not dark pixels, weighs a word by the area it covers, so a page
// with one short word is not blank, while specks of dust, too small to darken a pixel of
// the copy, count for nothing.
uint32_t InkPpmOfSmall(const cv::Mat& small, double smallPxPerMm)
{
    const int margin = static_cast<int>(std::lround(kBlankMarginMm * smallPxPerMm));
    const cv::Rect inner = cv::Rect(margin, margin, small.cols - 2 * margin, small.rows - 2 * margin) &
                           cv::Rect(0, 0, small.cols, small.rows);
    if (inner.width <= 0 || inner.height <= 0)
        return 0;
    const cv::Mat area = small(inner);
    int hist[256] = {};
    CountLevels(area, 0, 1, hist);
    const long total = long(area.rows) * area.cols;
    int paper = 0;
    for (long acc = 0; paper < 255 && (acc += hist[paper]) < total / 2;)
        ++paper;
    const int inkBelow = std::max(0, paper - kInkContrast);
    const int cell = std::max(1, static_cast<int>(std::lround(smallPxPerMm)));
    // A cell is inked when its darkest pixel is: the darkest of each column over a row of
    // cells first, in one straight pass, then of each cell's columns.
    thread_local std::vector<uint8_t> darkest;
    darkest.resize(size_t(area.cols));
    long cells = 0, inked = 0;
    for (int cy = 0; cy < area.rows; cy += cell) {
        uint8_t* d = darkest.data();
        std::copy_n(area.ptr<uint8_t>(cy), area.cols, d);
        for (int y = cy + 1; y < std::min(cy + cell, area.rows); ++y) {
            const uint8_t* row = area.ptr<uint8_t>(y);
            for (int x = 0; x < area.cols; ++x)
                d[x] = std::min(d[x], row[x]);
        }
        for (int cx = 0; cx < area.cols; cx += cell) {
            ++cells;
            inked += *std::min_element(d + cx, d + std::min(cx + cell, area.cols)) < inkBelow;
        }
    }
    return static_cast<uint32_t>(inked * 1000000 / cells);
}

} // namespace

namespace qv::imaging {

FaceScratch& Scratch()
{
    thread_local FaceScratch scratch;
    return scratch;
}

// Sampled from the page's small copy when that holds at least the preview's pixels, which
// spares reading the result whole again.
int32_t ReducedPreview(FaceScratch& scratch, const FaceJudgement& judged, uint32_t dpi, QvPreview** preview)
{
    const PageCut& cut = judged.cut;
    const cv::Size out = cut.size();
    const int f = scratch.small.factor;
    const double scale = std::min(1.0, double(kPreviewMaxSide) / std::max(out.width, out.height));
    const cv::Size size(std::max(1, int(std::lround(out.width * scale))), std::max(1, int(std::lround(out.height * scale))));
    if (f < 2 || std::max(out.width, out.height) < f * std::max(size.width, size.height))
        return kImgErrUnsupported;
    const bool colour = judged.depth == OutDepth::kAsScanned && !scratch.small.colour.empty();
    // Preview pixel to output pixel, to page pixel, to pixel of the small copy.
    const double sx = double(out.width) / size.width, sy = double(out.height) / size.height;
    const cv::Matx23d t = OutputMap(cut);
    cv::Matx23d m;
    for (int i = 0; i < 2; ++i) {
        m(i, 0) = t(i, 0) * sx / f;
        m(i, 1) = t(i, 1) * sy / f;
        m(i, 2) = (t(i, 0) * (sx - 1) / 2 + t(i, 1) * (sy - 1) / 2 + t(i, 2)) / f + 0.5 / f - 0.5;
    }
    cv::warpAffine(colour ? scratch.small.colour : scratch.small.grey, scratch.preview, m, size,
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    if (judged.depth == OutDepth::kBlackWhite)
        cv::threshold(scratch.preview, scratch.preview, judged.level - 1, 255, cv::THRESH_BINARY);
    const uint32_t previewDpi = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(dpi * scale)));
    return PreviewFromScaled(scratch.preview, previewDpi, colour ? JobColourWorld() : nullptr, preview);
}

} // namespace qv::imaging

uint32_t QvImgInkPpm(const QVIMG& image, uint32_t dpi)
{
    cv::Mat grey = image.uiBitsPerPixel == 1 ? cv::Mat() : MatView(image);
    if (image.uiBitsPerPixel == 1) {
        grey.create(static_cast<int>(image.uiHeight), static_cast<int>(image.uiWidth), CV_8UC1);
        for (int y = 0; y < grey.rows; ++y) {
            const uint8_t* row = image.pPixels + size_t(y) * image.uiRowBytes;
            for (int x = 0; x < grey.cols; ++x)
                grey.at<uint8_t>(y, x) = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        }
    }
    if (grey.empty() || dpi == 0)
        return 0;
    SmallGrey small;
    MakeSmallGrey(grey, SmallGreyFactor(dpi), small);
    return InkPpmOfSmall(small.grey, dpi / 25.4 / small.factor);
}

namespace qv::imaging {

int QuarterTurnsOfFace(uint8_t rotationMode, bool front)
{
    // The mode is the rotation setting less 1: 0 automatic, where the pages come upright;
    // then 90 degrees clockwise, 180 and 90 counter-clockwise, each in two variants for the
    // way the sheet is turned over: 4, 2, 6 for right to left and 1, 5, 3 for top to
    // bottom (the one-sided choices are the first).
    int turns = 0;
    bool overTopEdge = false;
    switch (rotationMode) {
    case 4: turns = 1; break;
    case 1: turns = 1; overTopEdge = true; break;
    case 2: turns = 2; break;
    case 5: turns = 2; overTopEdge = true; break;
    case 6: turns = 3; break;
    case 3: turns = 3; overTopEdge = true; break;
    default: return 0;
    }
    if (front)
        return turns;
    // The back is read turned over along the feed. A sheet fed upside down shows its back
    // the way its front is when it was turned over right to left; a sheet fed sideways,
    // when it was turned over top to bottom. Otherwise the back lies the other way up.
    const bool sideways = turns % 2 == 1;
    return sideways == overTopEdge ? turns : (turns + 2) % 4;
}

QvColorWorld* JobColourWorld()
{
    QVSVC_IMAGE_GLOBAL_PARAMS job;
    return QvImgFrmwkJob(&job) ? job.cmWorld : nullptr;
}

namespace {

// The cut of what was found, and the blank test and black-and-white level on the cut of
// the small copy.
void CutAndMeasure(FaceScratch& scratch, cv::Size pageSize, uint32_t dpi, const QVSVC_IMAGE_PARAMS& params,
                   bool front, FaceJudgement& judged)
{
    const double pxPerMm = dpi / 25.4;
    const bool deskew = params.bKatamuki != 0;
    const int turns = deskew ? QuarterTurnsOfFace(params.ucMukihoseiMode, front) : 0;
    if (judged.whole) {
        judged.cut = WholePage(pageSize, turns);
    } else {
        judged.cut = CutOf(judged.search.doc, deskew, FixedSize(params, pxPerMm), pageSize, turns);
        judged.found.cropPos = CornersOf(judged.search.doc);
        judged.found.dSkewDegrees = deskew ? judged.search.doc.skewDegrees : 0.0;
    }
    if (judged.cut.empty()) {
        if (!judged.whole)
            judged.found.bCropFailed = true;
        judged.whole = true;
        judged.cut = WholePage(pageSize, turns);
    }
    const PageCut smallCut = ReducedCut(judged.cut, scratch.small.factor);
    scratch.smallPage.create(smallCut.uprightSize, CV_8UC1);
    if (!SampleTilted(scratch.small.grey, smallCut.upright, scratch.smallPage))
        cv::warpAffine(scratch.small.grey, scratch.smallPage, smallCut.upright, smallCut.uprightSize,
                       cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    judged.ink = InkPpmOfSmall(scratch.smallPage, pxPerMm / scratch.small.factor);
    judged.found.bBlank = judged.ink < kBlankInkPpm;
    judged.depth = OutDepth::kAsScanned;
    judged.level = params.ucMonoLevel;
    if (params.ucColorMode == 2) {
        judged.depth = OutDepth::kBlackWhite;
        if (judged.level == 0) {
            cv::Mat unused;
            judged.level =
                static_cast<int>(cv::threshold(scratch.smallPage, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
        }
    } else if (params.ucColorMode == 3) {
        judged.depth = OutDepth::kGrey;
    }
}

} // namespace

void JudgeFace(FaceScratch& scratch, cv::Size pageSize, const cv::Mat& page, uint32_t dpi,
               const QV_FACE_POSITION* position, const QVSVC_IMAGE_PARAMS& params, bool front, FaceJudgement& judged)
{
    judged = FaceJudgement{};
    const double pxPerMm = dpi / 25.4;
    if (position && position->bValid == 1) {
        QV_DOC_POS corners; // the packed block holds it unaligned
        std::memcpy(&corners, reinterpret_cast<const uint8_t*>(position) + 1, sizeof corners);
        judged.search.doc = DocumentFromCorners(corners);
        judged.search.result = PageSearch::Result::kFound;
    } else {
        judged.searched = true;
        judged.search = FindPageCoarse(scratch.small, kMinDocumentMm * pxPerMm);
        if (!page.empty())
            RefinePage(judged.search, page, scratch.small.factor);
        if (judged.search.result != PageSearch::Result::kFound) {
            // No backing around the page (a united carrier sheet, a page cut before): the
            // whole image is the document. No page against the backing: the crop failed and
            // the page is kept whole.
            judged.whole = true;
            judged.found.bCropFailed = judged.search.result == PageSearch::Result::kNotFound;
            const int w = pageSize.width, h = pageSize.height;
            judged.found.cropPos = QV_DOC_POS{{0, w, w, 0}, {0, 0, h, h}};
        }
    }
    CutAndMeasure(scratch, pageSize, dpi, params, front, judged);
}

void RefineJudgement(FaceJudgement& judged, const cv::Mat& page, int factor, uint32_t dpi,
                     const QVSVC_IMAGE_PARAMS& params)
{
    if (!judged.searched || judged.whole)
        return;
    RefinePage(judged.search, page, factor);
    // The verdicts stand; only the cut moves onto the refined edges.
    const bool deskew = params.bKatamuki != 0;
    const PageCut cut = CutOf(judged.search.doc, deskew, FixedSize(params, dpi / 25.4), page.size(), judged.cut.turns);
    if (cut.empty())
        return;
    judged.cut = cut;
    judged.found.cropPos = CornersOf(judged.search.doc);
    judged.found.dSkewDegrees = deskew ? judged.search.doc.skewDegrees : 0.0;
}

bool ReportFace(const FaceJudgement& judged, uint32_t dpi, uint32_t mode, const QVSVC_IMAGE_PARAMS& params,
                BLANK_PAPER_INFO* blank, QvSvcFaceReport* report, uint32_t* flags)
{
    QvSvcFaceReport found = judged.found;
    const bool front = (mode & kFaceModeFront) != 0;
    if (blank) {
        (front ? blank->bFaceBlank : blank->bBackBlank) = found.bBlank;
        (front ? blank->ulFaceInkPpm : blank->ulBackInkPpm) = judged.ink;
    }
    const double pxPerMm = dpi / 25.4;
    const cv::Size outSize = judged.cut.size();
    found.paperResultSize[0] = uint32_t(outSize.width);
    found.paperResultSize[1] = uint32_t(outSize.height);
    const double wMm = outSize.width / pxPerMm, hMm = outSize.height / pxPerMm;
    found.bBigCard = params.uiCardMode != 0 && (std::max(wMm, hMm) > kCardLongMm || std::min(wMm, hMm) > kCardShortMm);
    QvImgFrmwkCountFace();
    if (report)
        *report = found;
    if (flags)
        *flags = 0;
    if (!(found.bBlank && params.bBlankSkip))
        return false;
    // A skipped page is never cut.
    if (flags)
        *flags = kPreviewFlagBlankSkipped;
    return true;
}

bool KeepsPage(const FaceJudgement& judged, bool colourPage)
{
    const bool sameDepth = judged.depth == OutDepth::kAsScanned || (judged.depth == OutDepth::kGrey && !colourPage);
    return judged.whole && judged.cut.turns == 0 && sameDepth && !(colourPage && JobColourWorld());
}

int32_t OutputFace(FaceScratch& scratch, const FaceJudgement& judged, const cv::Mat& page,
                   ImageDescriptionHandle desc, uint32_t dpi, bool front, QVIMG** result,
                   ImageDescriptionHandle* resultDesc, QvPreview** preview, uint32_t* flags)
{
    QvImgPtr out(RenderCut(page, judged.cut, judged.depth, judged.level, JobColourWorld()));
    if (!out)
        return kImgErrMemory;
    ImageDescriptionHandle d = nullptr;
    if (const int32_t rc = NewDescFor(*out, desc, &d); rc != 0)
        return rc;
    QvDescPtr outDesc(d);
    uint32_t outFlags = 0;
    if (preview) {
        QvPreview* p = nullptr;
        uint32_t size = 0;
        if (ReducedPreview(scratch, judged, dpi, &p) == 0 ||
            QvSvcDoCreatePreviewImageData(out.get(), outDesc.get(), &p, &size, front) == 0) {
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

} // namespace qv::imaging

namespace {

int32_t FaceStep(const QVIMG* image, ImageDescriptionHandle desc, QVIMG** result, ImageDescriptionHandle* resultDesc,
                 QvPreview** preview, uint32_t* flags, uint32_t mode, const QV_FACE_POSITION* position,
                 const QVSVC_IMAGE_PARAMS* params, BLANK_PAPER_INFO* blank, QvSvcFaceReport* report)
{
    const cv::Mat page = MatView(*image);
    if (page.empty())
        return kImgErrUnsupported;
    const uint32_t dpi = DpiOf(desc);
    FaceScratch& scratch = Scratch();
    // Every judgement is made on a small grey copy; only the final cut reads the page whole.
    MakeSmallGrey(page, SmallGreyFactor(dpi), scratch.small);
    FaceJudgement judged;
    JudgeFace(scratch, page.size(), page, dpi, position, *params, (mode & kFaceModeFront) != 0, judged);
    if (ReportFace(judged, dpi, mode, *params, blank, report, flags))
        return 0;
    return OutputFace(scratch, judged, page, desc, dpi, (mode & kFaceModeFront) != 0, result, resultDesc, preview, flags);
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
