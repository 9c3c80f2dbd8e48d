// The phases of the single-face step, shared by its two entries (a decoded page, and a page
// still as JPEG): the judgement on the page's small copy, the verdicts it gives, and the
// output that reads the full page. The JPEG entry judges before it decodes, so a page that
// is skipped or kept as it is never gets decoded whole.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "platform/imaging/PageCut.h"
#include "platform/imaging/PageFinder.h"
#include "platform/imaging/QvImage.h"
#include "platform/imaging/QvSvcTypes.h"

namespace qv::imaging {

// Buffers of the face step that each thread keeps from one page to the next.
struct FaceScratch {
    SmallGrey small;
    cv::Mat smallPage;
    cv::Mat preview;
};
FaceScratch& Scratch();

struct FaceJudgement {
    PageSearch search;     // the page's search, when no position was given
    bool searched = false;
    PageCut cut;
    bool whole = false;    // the page is the document whole
    QvSvcFaceReport found;
    uint32_t ink = 0;
    OutDepth depth = OutDepth::kAsScanned;
    int level = 0;         // black below this grey level
};

// The largest reduction the JPEG decoder makes that is no coarser than the small copy the
// face is judged on at dpi.
int ScaledFactor(uint32_t dpi);
// Quarter turns clockwise that a face gets for a rotation mode (the parameters'
// ucMukihoseiMode); front: the sheet's front face.
int QuarterTurnsOfFace(uint8_t rotationMode, bool front);
// Judges a page of pageSize on scratch.small: finds the page (or takes position when valid),
// cuts it, tests it for blank and settles the output depth. With page (the full image)
// the edges are placed on it; without, they stay as found on the small copy.
void JudgeFace(FaceScratch& scratch, cv::Size pageSize, const cv::Mat& page, uint32_t dpi,
               const QV_FACE_POSITION* position, const QVSVC_IMAGE_PARAMS& params, bool front, FaceJudgement& judged);
// Places the edges of a page judged without its pixels on page, and cuts it again.
void RefineJudgement(FaceJudgement& judged, const cv::Mat& page, int factor, uint32_t dpi,
                     const QVSVC_IMAGE_PARAMS& params);
// Passes the verdicts on (blank info, report) and counts the face; true when the face is
// skipped as blank, with flags set so.
bool ReportFace(const FaceJudgement& judged, uint32_t dpi, uint32_t mode, const QVSVC_IMAGE_PARAMS& params,
                BLANK_PAPER_INFO* blank, QvSvcFaceReport* report, uint32_t* flags);
// The job's colour world, or null.
QvColorWorld* JobColourWorld();
// Whether the face's result is its page unchanged: the whole page, unturned, at its depth,
// with no colour world to apply.
bool KeepsPage(const FaceJudgement& judged, bool colourPage);
// The preview of the cut from the small copy; non-zero when the copy holds too few pixels.
int32_t ReducedPreview(FaceScratch& scratch, const FaceJudgement& judged, uint32_t dpi, QvPreview** preview);
// Cuts the page into a new result and makes the preview when asked.
int32_t OutputFace(FaceScratch& scratch, const FaceJudgement& judged, const cv::Mat& page,
                   ImageDescriptionHandle desc, uint32_t dpi, bool front, QVIMG** result,
                   ImageDescriptionHandle* resultDesc, QvPreview** preview, uint32_t* flags);

} // namespace qv::imaging
