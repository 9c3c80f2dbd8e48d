// Steps shared by the face step and the crop variants (the job's image thread).
#pragma once

#include <cstdint>
#include <memory>

#include "core/ResultCodes.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "platform/imaging/QvImgOps.h"

namespace qv {

class QVDevCtl;

// The sheet record of the sheet being processed, or null; held shared, so it stays good
// while the step uses it even when the sheet leaves the array.
std::shared_ptr<QV_SHEET_IMG> CurrentSheet(const QVDevCtl& dev);
// Copies what the face step found into the sheet record and writes the face's review image.
void RecordFace(QV_SHEET_IMG& sheet, bool front, const QvSvcFaceReport& report, const QvPreview* preview);
// Passes the preview flags on to the scan window: bit 1 clears, bits 0 and 2 show the
// preview as type, bit 3 clears.
void PassPreview(uint32_t flags, const QvPreview* preview, int type);
// What a page record says about its page besides the image.
struct PageFacts {
    int32_t status = 0;
    std::filesystem::path reviewImage;
    bool isWhite = false;
    bool docUnite = false;
};
// The facts of a face as its sheet record holds them (all clear without a sheet).
PageFacts FactsOf(const QV_SHEET_IMG* sheet, bool front);
// The controller's answer for a page it kept in the result although the save folder stops
// the job: the folder went away (-43), refuses files (-5000) or its disk is full (-34).
bool PageKeptButFolderStops(uint32_t rc);
// Hands one page to the scan job controller. The controller's answers 9, 36, 38, 40, 42,
// 48, 152 and those of PageKeptButFolderStops come back as they are, any other failure as
// 0xD0040028.
// A page that passed through comes as jpeg (its size in resultDesc) with no result image.
uint32_t HandOffPage(QvImgPtr result, QvDescPtr resultDesc, bool front, const PageFacts& facts, QV_CROP_IMAGE* crop,
                     int32_t paperType, const char* traceName, JpegPtr jpeg = nullptr);

using PreviewPtr = std::unique_ptr<QvPreview, void (*)(QvPreview*)>;

// Whether the class's faces take the sheet-fed crop (not the overhead scanner's crops, nor
// the kT300's multi-document crop of automatic sizes unless the sheet is a carrier).
bool TakesSheetFedCrop(const QVDevCtl& dev, bool carrier);

// What the sheet-fed face step made of one face, before it is recorded and handed off.
struct FaceOutcome {
    int32_t rc = 0;
    QvImgPtr result;
    QvDescPtr resultDesc;
    PreviewPtr preview{nullptr, QvSvcDisposePreview};
    uint32_t flags = 1;
    QvSvcFaceReport report;
    bool passedThrough = false; // the face's JPEG is its page
};
// The sheet-fed face step on a decoded face (the image stays the caller's). Touches only
// the image operations, so the two faces of a sheet may run it side by side.
void RunSheetFedStep(const QVIMG* image, ImageDescriptionHandle desc, bool front, QVSVC_IMAGE_PARAMS* svc,
                     BLANK_PAPER_INFO* blank, FaceOutcome& out);
// Records a face's outcome in its sheet and hands its page off (jpeg: the face's stream,
// handed on when it passed through). The image thread, one face after the other.
QVResult DeliverFace(QVDevCtl& dev, bool front, FaceOutcome& out, JpegPtr jpeg = nullptr);
// Writes a preview as a review image file; empty when there is none or it cannot be written.
std::filesystem::path WriteReviewImage(const QvPreview* preview);

} // namespace qv
