// Steps shared by the face step and the crop variants (the job's image thread).
#pragma once

#include <cstdint>
#include <memory>

#include "devicectl/imageproc/QVImageProcRecords.h"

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
// Hands one page to the scan job controller. The controller's answers 9, 36, 38, 40, 42,
// 48 and 152 come back as they are, any other failure as 0xD0040028.
uint32_t HandOffPage(QvImgPtr result, QvDescPtr resultDesc, bool front, const PageFacts& facts, QV_CROP_IMAGE* crop,
                     int32_t paperType, const char* traceName);
// Writes a preview as a review image file; empty when there is none or it cannot be written.
std::filesystem::path WriteReviewImage(const QvPreview* preview);

} // namespace qv
