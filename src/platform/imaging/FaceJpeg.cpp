// The single-face step on a face still as JPEG: judged on libjpeg-turbo's scaled decode,
// decoded whole only when its result needs the page's pixels, and passed through untouched
// when it needs none.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/imaging/FaceJudge.h"
#include "platform/imaging/ImgCv.h"
#include "platform/imaging/JpegScaled.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/QvJpeg.h"

using namespace qv::imaging;

int qv::imaging::ScaledFactor(uint32_t dpi)
{
    const int wanted = SmallGreyFactor(dpi);
    int f = 1;
    while (f * 2 <= wanted && JpegScalesBy(f * 2))
        f *= 2;
    return f;
}

namespace {

constexpr uint32_t kFallbackDpi = 300;

// The resolution the face is judged at: the caller's, else the stream's, else 300.
int32_t FaceDpi(const uint8_t* jpeg, uint32_t size, ImageDescriptionHandle desc, JpegScaledInfo& info, uint32_t& dpi)
{
    dpi = (desc && *desc) ? (*desc)->hRes : 0;
    if (dpi != 0)
        return 0;
    if (const int32_t rc = JpegReadInfo(jpeg, size, &info); rc != 0)
        return rc;
    dpi = info.hRes ? info.hRes : kFallbackDpi;
    return 0;
}

// The description of a stream handed on as it is.
int32_t StreamDesc(const JpegScaledInfo& info, uint32_t size, uint32_t dpi, ImageDescriptionHandle like,
                   ImageDescriptionHandle* out)
{
    ImageDescriptionHandle d = like ? CopyImageDescriptionHandle(like) : NewImageDescriptionHandle();
    if (!d)
        return kImgErrMemory;
    ImageDescription& desc = **d;
    std::memcpy(desc.cType, "jpeg", 4);
    desc.width = uint32_t(info.fullSize.width);
    desc.height = uint32_t(info.fullSize.height);
    desc.depth = info.colour ? 24 : 8;
    desc.dataSize = size;
    if (desc.hRes == 0)
        desc.hRes = dpi;
    if (desc.vRes == 0)
        desc.vRes = info.vRes ? info.vRes : dpi;
    *out = d;
    return 0;
}

// Whether the scan's top edge is as light as paper, read from the first rows of the scaled
// decode: a page with no backing round it may need no change, and is judged before it is
// decoded; a page with backing above it needs its cut, and is decoded whole at once.
bool TopLooksLikePaper(const uint8_t* jpeg, uint32_t size, int factor)
{
    thread_local cv::Mat grey, colour;
    if (JpegDecodeScaled(jpeg, size, factor, grey, colour, nullptr, 1) != 0 || grey.empty())
        return true; // let the full judgement find out
    std::vector<uint8_t> row(grey.ptr<uint8_t>(0), grey.ptr<uint8_t>(0) + grey.cols);
    std::nth_element(row.begin(), row.begin() + long(row.size() / 2), row.end());
    return row[row.size() / 2] >= kPaperBorderLevel;
}

// Watches the rows of a scaled decode that is read for the blank test, and ends it once
// the page plainly holds ink: the face then needs its whole decode anyway. Ink here is a
// mark well below paper with paper within a few millimetres on both sides in its row, so
// the backing round a page (never between paper on both sides of a row) and the scan's
// borders do not count; specks too small to darken a pixel of the copy do not either. It
// only decides when to stop reading: the verdict itself is always the full judgement's.
class InkWatch {
public:
    InkWatch(uint32_t dpi, int factor)
    {
        const double pxPerMm = dpi / 25.4 / factor;
        reach_ = std::max(2, int(std::lround(kPaperReachMm * pxPerMm)));
        cell_ = std::max(1, int(std::lround(pxPerMm)));
    }

    // False once the rows so far plainly hold ink.
    bool operator()(const cv::Mat& grey, int rows)
    {
        if (enough_ == 0) {
            const long cells = long((grey.cols + cell_ - 1) / cell_) * long((grey.rows + cell_ - 1) / cell_);
            // Twice the ink a blank page may hold over the whole scan.
            enough_ = std::max<long>(8, 2 * long(kBlankInkPpm) * cells / 1000000);
            inkedCells_.assign(size_t((grey.cols + cell_ - 1) / cell_), 0);
        }
        for (; done_ < rows; ++done_) {
            if (done_ % cell_ == 0)
                std::fill(inkedCells_.begin(), inkedCells_.end(), 0);
            CountRow(grey.ptr<uint8_t>(done_), grey.cols);
        }
        return inked_ < enough_;
    }

private:
    static constexpr double kPaperReachMm = 4.0;
    static constexpr int kInkBelowPaper = 70; // as the blank test's own ink

    void CountRow(const uint8_t* g, int cols)
    {
        const int brightest = *std::max_element(g, g + cols);
        for (int x = 0; x < cols; ++x) {
            const int paper = g[x] + kInkBelowPaper; // at least this light is paper to this mark
            if (paper > brightest || inkedCells_[size_t(x / cell_)])
                continue;
            auto paperWithin = [&](int step) {
                for (int k = 1, at = x + step; k <= reach_ && at >= 0 && at < cols; ++k, at += step)
                    if (g[at] >= paper)
                        return true;
                return false;
            };
            if (paperWithin(-1) && paperWithin(1)) {
                inkedCells_[size_t(x / cell_)] = 1;
                ++inked_;
            }
        }
    }

    int reach_ = 2;
    int cell_ = 1;
    long enough_ = 0;
    long inked_ = 0;
    int done_ = 0;
    std::vector<uint8_t> inkedCells_; // of the row of cells being read
};

// The face's small copy straight from the stream for its blank test, and the resolution it
// is judged at; *inked, with the copy unfinished, once the page plainly holds ink.
int32_t DecodeSmall(const uint8_t* jpeg, uint32_t size, ImageDescriptionHandle desc, FaceScratch& scratch,
                    JpegScaledInfo& info, uint32_t& dpi, bool* inked)
{
    if (const int32_t rc = FaceDpi(jpeg, size, desc, info, dpi); rc != 0)
        return rc;
    const int factor = ScaledFactor(dpi);
    scratch.small.factor = factor;
    return JpegDecodeScaled(jpeg, size, factor, scratch.small.grey, scratch.small.colour, &info, 0,
                            InkWatch(dpi, factor), inked);
}

int32_t PassThrough(FaceScratch& scratch, const FaceJudgement& judged, const JpegScaledInfo& info, uint32_t size,
                    uint32_t dpi, ImageDescriptionHandle desc, ImageDescriptionHandle* resultDesc, QvPreview** preview,
                    uint32_t* flags)
{
    QvPreview* p = nullptr;
    if (preview && ReducedPreview(scratch, judged, dpi, &p) != 0)
        return kImgErrUnsupported;
    ImageDescriptionHandle d = nullptr;
    if (const int32_t rc = StreamDesc(info, size, dpi, desc, &d); rc != 0) {
        QvSvcDisposePreview(p);
        return rc;
    }
    if (preview && p)
        *preview = p;
    if (flags)
        *flags = p ? kPreviewFlagMade : 0;
    *resultDesc = d;
    return 0;
}

int32_t JpegFaceStep(const uint8_t* jpeg, uint32_t size, ImageDescriptionHandle desc, QVIMG** result,
                     ImageDescriptionHandle* resultDesc, bool* passedThrough, QvPreview** preview, uint32_t* flags,
                     uint32_t mode, const QVSVC_IMAGE_PARAMS& params, BLANK_PAPER_INFO* blank, QvSvcFaceReport* report)
{
    FaceScratch& scratch = Scratch();
    JpegScaledInfo info;
    uint32_t dpi = 0;
    if (const int32_t rc = FaceDpi(jpeg, size, desc, info, dpi); rc != 0)
        return rc;
    const bool front = (mode & kFaceModeFront) != 0;
    FaceJudgement judged;
    QvImgPtr image;
    bool judgedOnTheCopy = false;
    // Judged first when that may spare the whole decode: a blank page to skip, a page to pass
    // through. Entropy decoding is most of a decode, so a page that needs its cut anyway is
    // decoded once, and its small copy is made from the rows as they come; a page whose ink
    // shows while it is judged for blank goes that way at once.
    if (params.bBlankSkip || (passedThrough && TopLooksLikePaper(jpeg, size, ScaledFactor(dpi)))) {
        const int factor = ScaledFactor(dpi);
        scratch.small.factor = factor;
        bool inked = false;
        ScaledRows watch;
        if (params.bBlankSkip)
            watch = InkWatch(dpi, factor);
        if (const int32_t rc = JpegDecodeScaled(jpeg, size, factor, scratch.small.grey, scratch.small.colour, &info,
                                                0, watch, &inked);
            rc != 0)
            return rc;
        if (!inked) {
            JudgeFace(scratch, info.fullSize, cv::Mat(), dpi, nullptr, params, front, judged);
            if (judged.found.bBlank && params.bBlankSkip) {
                ReportFace(judged, dpi, mode, params, blank, report, flags);
                return 0;
            }
            if (passedThrough && KeepsPage(judged, info.colour) &&
                PassThrough(scratch, judged, info, size, dpi, desc, resultDesc, preview, flags) == 0) {
                ReportFace(judged, dpi, mode, params, blank, report, nullptr);
                *passedThrough = true;
                return 0;
            }
            QVIMG* raw = nullptr;
            const int32_t rc = JpegDecodeWithRows(jpeg, size, &raw, nullptr, [](const QVIMG&, int) {});
            image.reset(raw);
            if (rc != 0)
                return rc;
            RefineJudgement(judged, MatView(*image), factor, dpi, params);
            judgedOnTheCopy = true;
        }
    }
    if (!judgedOnTheCopy) {
        const int factor = SmallGreyFactor(dpi);
        int smallRows = 0;
        bool started = false;
        QVIMG* raw = nullptr;
        const int32_t rc = JpegDecodeWithRows(jpeg, size, &raw, &info, [&](const QVIMG& page, int rows) {
            if (page.uiBitsPerPixel != 24)
                return;
            const cv::Mat view = MatView(page);
            if (!started) {
                StartSmallColour(view.size(), factor, scratch.small);
                started = true;
            }
            AddSmallColourRows(view, rows, scratch.small, smallRows);
        });
        image.reset(raw);
        if (rc != 0)
            return rc;
        const cv::Mat page = MatView(*image);
        if (!started)
            MakeSmallGrey(page, factor, scratch.small);
        JudgeFace(scratch, page.size(), page, dpi, nullptr, params, front, judged);
        // Decoded, as its top looked like backing; it is still not encoded again.
        if (passedThrough && KeepsPage(judged, info.colour) &&
            PassThrough(scratch, judged, info, size, dpi, desc, resultDesc, preview, flags) == 0) {
            ReportFace(judged, dpi, mode, params, blank, report, nullptr);
            *passedThrough = true;
            return 0;
        }
    }
    const cv::Mat page = MatView(*image);
    if (page.empty())
        return kImgErrUnsupported;
    if (ReportFace(judged, dpi, mode, params, blank, report, flags))
        return 0;
    // The result carries the caller's description, or one with the resolution it was judged at.
    QvDescPtr own(desc ? nullptr : NewImageDescriptionHandle());
    if (own) {
        (*own)->hRes = dpi;
        (*own)->vRes = info.vRes ? info.vRes : dpi;
    } else if (!desc) {
        return kImgErrMemory;
    }
    return OutputFace(scratch, judged, page, desc ? desc : own.get(), dpi, front, result, resultDesc, preview, flags);
}

} // namespace

int32_t QvSvcDoSingleFaceJpegProcess(const uint8_t* jpeg, uint32_t size, ImageDescriptionHandle desc, QVIMG** result,
                                     ImageDescriptionHandle* resultDesc, bool* passedThrough, QvPreview** preview,
                                     uint32_t* flags, uint32_t mode, const QVSVC_IMAGE_PARAMS* params,
                                     BLANK_PAPER_INFO* blank, QvSvcFaceReport* report)
{
    if (!jpeg || !result || !resultDesc || !params)
        return kImgErrParam;
    *result = nullptr;
    *resultDesc = nullptr;
    if (preview)
        *preview = nullptr;
    if (passedThrough)
        *passedThrough = false;
    try {
        return JpegFaceStep(jpeg, size, desc, result, resultDesc, passedThrough, preview, flags, mode, *params, blank,
                            report);
    } catch (const cv::Exception&) {
        return kImgErrMemory;
    }
}

int32_t QvSvcSkipsFaceJpeg(const uint8_t* jpeg, uint32_t size, ImageDescriptionHandle desc, uint32_t mode,
                           const QVSVC_IMAGE_PARAMS* params, BLANK_PAPER_INFO* blank, QvSvcFaceReport* report,
                           uint32_t* flags, bool* skipped)
{
    if (!jpeg || !params || !skipped)
        return kImgErrParam;
    *skipped = false;
    if (!params->bBlankSkip)
        return 0;
    try {
        FaceScratch& scratch = Scratch();
        JpegScaledInfo info;
        uint32_t dpi = 0;
        bool inked = false;
        if (const int32_t rc = DecodeSmall(jpeg, size, desc, scratch, info, dpi, &inked); rc != 0)
            return rc;
        if (inked)
            return 0; // its decode follows
        FaceJudgement judged;
        JudgeFace(scratch, info.fullSize, cv::Mat(), dpi, nullptr, *params, (mode & kFaceModeFront) != 0, judged);
        if (judged.found.bBlank)
            *skipped = ReportFace(judged, dpi, mode, *params, blank, report, flags);
        return 0;
    } catch (const cv::Exception&) {
        return kImgErrMemory;
    }
}
