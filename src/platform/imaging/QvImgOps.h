// The image operations on decoded pages: copies and cuts, the single-face step (crop,
// deskew, rotation, blank-page test, output depth), document positions, the carrier-sheet
// test, the union of faces and carrier halves, and previews.
// Inputs stay the caller's; every image, description and preview returned is new and
// belongs to the caller. Any thread may call them; they read the job state of QvImgFrmwk.h.
#pragma once

#include <cstdint>

#include "platform/imaging/QvBookModel.h"
#include "platform/imaging/QvImage.h"
#include "platform/imaging/QvSvcTypes.h"

// An 8-bit grey copy of image; desc (the caller's copy) is set to describe it.
int32_t QvSvcGetScaleCopy(const QVIMG* image, ImageDescriptionHandle desc, QVIMG** grey);
// Cuts rect out of image into a new image; without colour the cut is 8-bit grey.
// desc is set to describe the cut.
int32_t QvSvcAutoSize(const QVIMG* image, ImageDescriptionHandle desc, QvSvcRect rect, bool colour, QVIMG** out);
// Brightens image in place with the job's document gamma table, or, without one, by
// stretching its tones between the darkest and lightest percent of its pixels.
int32_t QvSvcCreateGammaCorrectImage(QVIMG* image, ImageDescriptionHandle desc, uint8_t hardwareType, int32_t, int32_t);

// The single-face step. Finds the document (or takes position, when given with bValid 1),
// cuts it out, straightens it when params->bKatamuki is set and then turns it as the
// rotation mode params->ucMukihoseiMode says for its face, converts it to the colour mode (2 black
// and white at ucMonoLevel, 3 grey, other values as scanned) and tests it for a blank page.
// A blank page with bBlankSkip gives no result and sets kPreviewFlagBlankSkipped. preview
// (optional) receives the scan window's preview. blank gets the face's blank flag and ink;
// report (optional) what was found.
int32_t QvSvcDoSingleFaceImageProcess(const QVIMG* image, ImageDescriptionHandle desc, QVIMG** result,
                                      ImageDescriptionHandle* resultDesc, QvPreview** preview, uint32_t* flags,
                                      uint32_t mode, const QV_FACE_POSITION* position,
                                      const QVSVC_IMAGE_PARAMS* params, BLANK_PAPER_INFO* blank,
                                      QvSvcFaceReport* report);

// The single-face step on a face still as JPEG (jpeg, size; desc, optional, gives the
// resolution over the stream's). A face that may be skipped as blank or passed through is
// judged first on libjpeg-turbo's scaled decode, which stops once the page plainly holds
// ink; any other face is decoded once and judged on the small copy made from its rows. The
// face is decoded whole only when its result needs pixels: a blank face skipped by
// bBlankSkip is never decoded whole, and a face that needs
// no change (no backing round it, no turn, its own depth, no colour world) passes through
// when passedThrough is given: *result stays null, *passedThrough is set and *resultDesc
// describes the stream (cType "jpeg", dataSize), which the caller hands on as it is.
// Otherwise as QvSvcDoSingleFaceImageProcess without a position.
int32_t QvSvcDoSingleFaceJpegProcess(const uint8_t* jpeg, uint32_t size, ImageDescriptionHandle desc, QVIMG** result,
                                     ImageDescriptionHandle* resultDesc, bool* passedThrough, QvPreview** preview,
                                     uint32_t* flags, uint32_t mode, const QVSVC_IMAGE_PARAMS* params,
                                     BLANK_PAPER_INFO* blank, QvSvcFaceReport* report);
// The blank test alone on the scaled decode, for a caller that changes the page before its
// face step: *skipped is set when bBlankSkip is on and the face is blank, with blank,
// report and flags set as the face step sets them for a skipped face; the face then needs
// nothing more. Without bBlankSkip nothing is decoded and *skipped is false; the decode
// stops, *skipped false, once the page plainly holds ink.
int32_t QvSvcSkipsFaceJpeg(const uint8_t* jpeg, uint32_t size, ImageDescriptionHandle desc, uint32_t mode,
                           const QVSVC_IMAGE_PARAMS* params, BLANK_PAPER_INFO* blank, QvSvcFaceReport* report,
                           uint32_t* flags, bool* skipped);

// Inked area of a page in parts per million: cells of about a millimetre in its inner area
// (3 mm in from each edge) that hold a mark well below the paper's tone; and the
// limit under which a page counts as blank.
uint32_t QvImgInkPpm(const QVIMG& image, uint32_t dpi);
inline constexpr uint32_t kBlankInkPpm = 300;

// Positions of the documents on the overhead scanner's bed (up to 20). No document gives
// count 0 and kImgErrNoDocument; an unusable image kImgErrBadImage.
int32_t QvSvcMultiGetPos(const QVIMG* image, ImageDescriptionHandle desc, bool darkMode, QV_MULTI_POS_BLOCK* block);
// Positions of the documents in a carrier (up to 30), with their skew. A document that
// runs off the image is still listed and gives kImgErrDocCutOff.
int32_t QvSvcGetDocPosMulti(const QVIMG* image, ImageDescriptionHandle desc, uint32_t loadResult,
                            QV_MULTI_POS_BLOCK_KT300* block, bool eScan);

// Looks for the carrier-sheet mark of ScanTarget.h in the first 30 mm of a grey page or of
// the strip from 6.5 mm below its top edge. area receives the mark; kind its kind.
bool QvSvcIsCarrierSheet(const QVIMG* grey, ImageDescriptionHandle desc, QvSvcRect* area, int32_t reserved,
                         int32_t* kind);

// The union of two faces or of carrier-sheet halves:
// - no second image: the first alone, with the carrier's mark band cleared to white;
// - second image and uniteFlag 0: the two stacked, first above (the inverse of a split);
// - second image, uniteFlag 1, prop.procType 1: the two halves, each cut to the sheet found
//   on the backing, side by side as one page, the first on the left (option 1 puts the
//   second on the left);
// - second image, uniteFlag 1, other procType: one half alone, cut to its sheet, the first
//   (option 0) or the second (option 1), with the mark band cleared.
// Halves of different heights are joined on a white ground. resultByte gets 1 when a
// spread was made. firstDesc is set to describe the union, which the callers go on with.
int32_t QvSvcUniteImages(QVIMG** united, const QVIMG* first, ImageDescriptionHandle firstDesc, const QVIMG* second,
                         ImageDescriptionHandle secondDesc, int32_t option, int32_t uniteFlag, uint8_t directionAdjust,
                         uint8_t* resultByte, int32_t reserved, QV_A3_PAGESIZE_PROPERTY prop, uint8_t hardwareType,
                         int32_t locale);

// Preview of a page for the scan window: the page scaled to fit kPreviewMaxSide, JPEG.
int32_t QvSvcDoCreatePreviewImageData(const QVIMG* image, ImageDescriptionHandle desc, QvPreview** preview,
                                      uint32_t* size, bool front);
int32_t QvSvcDoProcessPreviewData(const QVIMG* image, ImageDescriptionHandle desc, QvPreview** preview);

// Book correction for the overhead scanner: finds the open book on the bed, cuts it out
// straightened and, with divide set, parts it at its gutter (the band of the middle fifth
// where the paper between the print is darkest; the middle when no shadow shows there)
// into the left page (first) and the right page (second). Without
// divide the whole book is first and second stays null. report gets the book's position.
// The input stays the caller's. paperType, darkMode and contents are accepted for the
// callers; the bed's tone is taken from the image's border. model, when given, gets the
// book model of what was corrected: the book's upper and lower corners and gutter ends in
// the input image as its six control points (left, gutter, right; upper row first), and
// the upper and lower edge left and right of the gutter as its four curves, one point per
// pixel of length (at most kBookModelMaxPoints). The book is straightened flat, so the
// curves are its straight edges.
int32_t QvSvcCorrectBook(const QVIMG* image, ImageDescriptionHandle desc, bool divide, bool paperType, bool darkMode,
                         bool contents, int32_t reserved, QvSvcFaceReport* report, QVIMG** first,
                         ImageDescriptionHandle* firstDesc, QVIMG** second, ImageDescriptionHandle* secondDesc,
                         tagBOOK_MODEL* model = nullptr);
