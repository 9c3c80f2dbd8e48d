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

// The face's small copy straight from the stream, and the resolution it is judged at.
int32_t DecodeSmall(const uint8_t* jpeg, uint32_t size, ImageDescriptionHandle desc, FaceScratch& scratch,
                    JpegScaledInfo& info, uint32_t& dpi)
{
    if (const int32_t rc = FaceDpi(jpeg, size, desc, info, dpi); rc != 0)
        return rc;
    const int factor = ScaledFactor(dpi);
    scratch.small.factor = factor;
    return JpegDecodeScaled(jpeg, size, factor, scratch.small.grey, scratch.small.colour, &info);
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
    // Judged first when that may spare the whole decode: a blank page to skip, a page to pass
    // through. Entropy decoding is most of a decode, so a page that needs its cut anyway is
    // decoded once, and its small copy is made from the rows as they come.
    if (params.bBlankSkip || (passedThrough && TopLooksLikePaper(jpeg, size, ScaledFactor(dpi)))) {
        const int factor = ScaledFactor(dpi);
        scratch.small.factor = factor;
        if (const int32_t rc = JpegDecodeScaled(jpeg, size, factor, scratch.small.grey, scratch.small.colour, &info);
            rc != 0)
            return rc;
        JudgeFace(scratch, info.fullSize, cv::Mat(), dpi, nullptr, params, judged);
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
    } else {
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
        JudgeFace(scratch, page.size(), page, dpi, nullptr, params, judged);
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
        if (const int32_t rc = DecodeSmall(jpeg, size, desc, scratch, info, dpi); rc != 0)
            return rc;
        FaceJudgement judged;
        JudgeFace(scratch, info.fullSize, cv::Mat(), dpi, nullptr, *params, judged);
        if (judged.found.bBlank)
            *skipped = ReportFace(judged, dpi, mode, *params, blank, report, flags);
        return 0;
    } catch (const cv::Exception&) {
        return kImgErrMemory;
    }
}
