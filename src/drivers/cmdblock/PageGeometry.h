// Page sizes of the first-generation scanners: the scan window length of each page-size
// code, the nearest fixed size of a measured automatic or business-card page, the page
// width of each code, and the crop of a decoded face to the paper.
#pragma once

#include <cstdint>

namespace qv::cmdblock {

// Page-size codes of the property block.
inline constexpr uint32_t kPageA4 = 1, kPageB5 = 2, kPageLetter = 3, kPageLegal = 4, kPageA5 = 5, kPageB6 = 7,
                          kPageA6 = 13, kPagePostcard = 52, kPageBizCard = 53, kPageBizCardLying = 0x8036,
                          kPageA3 = 0x8037, kPageDoubleLetter = 0x8038, kPageAuto = 0x8001, kPageCustom = 0x8002,
                          kPageAutoLong = 0x8003;

// The full scan width of the family, 1/1200 inch.
inline constexpr uint32_t kScanWidth1200 = 10624;

// Window length (1/1200 inch) for a code the family accepts; false for any other code.
bool WindowLengthForPageCode(uint32_t code, double custLengthInches, uint32_t* length);

// The fixed size nearest a measured length (inches) for codes 53, 0x8001 and 0x8003;
// false (nothing changes) for any other code.
bool SimilarSizeForLength(uint32_t code, double lengthInches, uint32_t* newCode, uint32_t* length);

// Page width in pixels at xRes for a code; 0 for a code without a width.
uint32_t PageWidthPixels(uint32_t code, uint32_t xRes, double custWidthInches);

// A QuickDraw rectangle: top, left, bottom, right.
struct QVCropRect {
    int16_t top, left, bottom, right;
};

// The crop of one decoded face (its width in pixels) to a paper width and height.
QVCropRect CropRectForFace(uint32_t imageWidth, uint32_t paperWidth, uint16_t height);

// The paper size a decoded face is cropped to (pixels, lines). carrier: the face is a
// carrier sheet; otherwise the option block's width and length, trimmed on an
// automatic-size page (autoSize) and rounded down to a multiple of 8 when the length is known.
struct QVFaceCrop {
    uint32_t width;
    uint16_t height;
};
QVFaceCrop FaceCropSize(bool carrier, uint32_t imageHeight, uint32_t xRes, uint32_t yRes, uint32_t widthPixels,
                        uint32_t lengthLines, bool lengthKnown, bool autoSize);

// Inner area of the carrier sheet, inches.
inline constexpr double kCarrierInnerLength = 13.188976377952757;
inline constexpr double kCarrierInnerWidth = 8.661417322834646;
// About 1.1 mm trimmed from an automatic-size page.
inline constexpr double kAutoSizeTrim = 0.043307086614173235;
inline constexpr double kBizCardShortSide = 2.1653543307086616;

} // namespace qv::cmdblock
