// Page geometry tables; see PageGeometry.h.
#include "drivers/cmdblock/PageGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::cmdblock {
namespace {

// Turns page-size codes and measured lengths into scan windows, pixel widths and crop rectangles
// by searching small constant tables. Window lengths are in 1/1200 inch, measured sizes and table
// widths in inches, and crops in pixels and lines, so a caller must keep the units apart. The
// functions share no changing state.
struct CodeLength {
    uint32_t code;
    uint32_t length;
};

constexpr std::array kWindowLengths{
    CodeLength{kPageA4, 14032},      CodeLength{kPageB5, 12142},       CodeLength{kPageLetter, 13200},
    CodeLength{kPageLegal, 16800},   CodeLength{kPageAuto, 16800},     CodeLength{kPageA5, 9921},
    CodeLength{kPageB6, 8598},       CodeLength{kPageA6, 6992},        CodeLength{kPagePostcard, 6992},
    CodeLength{kPageBizCard, 4252},  CodeLength{kPageBizCardLying, 4252},
};

// Entries must stay in descending order of their bound, since the search stops at the first one
// exceeded. A page of 11.69 inches misses 11.97 but passes 11.28, so it becomes A4 with length
// 14031.
struct Threshold {
    double above;
    uint32_t code;
    uint32_t length;
};

// First threshold a measured automatic-size page exceeds.
constexpr std::array kAutoThresholds{
    Threshold{11.968503937007874, kPageLegal, 16800}, Threshold{11.275590551181102, kPageA4, 14031},
    Threshold{10.393700787401574, kPageLetter, 13200}, Threshold{8.543307086614174, kPageB5, 12141},
    Threshold{7.440944881889765, kPageA5, 9921},       Threshold{6.10236220472441, kPageB6, 8598},
    Threshold{3.818897637795276, kPagePostcard, 6992}, Threshold{2.440944881889764, kPageBizCard, 4251},
};

struct CodeWidth {
    uint32_t code;
    double inches;
};

constexpr std::array kWidths{
    CodeWidth{kPageA4, 8.267716535433072},   CodeWidth{kPageB5, 7.165354330708662},
    CodeWidth{kPageLetter, 8.5},             CodeWidth{kPageLegal, 8.5},
    CodeWidth{kPageA5, 5.826771653543307},   CodeWidth{kPageB6, 5.039370078740157},
    CodeWidth{kPageA6, 4.133858267716536},   CodeWidth{kPagePostcard, 3.937007874015748},
    CodeWidth{kPageBizCard, 2.1653543307086616}, CodeWidth{kPageBizCardLying, 3.5433070866141736},
    CodeWidth{kPageA3, 16.535433070866144},
};

} // namespace

// A custom length is converted directly, 11 inches giving 13200, with any fraction cut off. For an
// unknown code, length is left untouched.
bool WindowLengthForPageCode(uint32_t code, double custLengthInches, uint32_t* length)
{
    if (code == kPageCustom) {
        *length = uint32_t(custLengthInches * 1200);
        return true;
    }
    for (const CodeLength& e : kWindowLengths)
        if (e.code == code) {
            *length = e.length;
            return true;
        }
    return false;
}

bool SimilarSizeForLength(uint32_t code, double x, uint32_t* newCode, uint32_t* length)
{
    if (code == kPageBizCard) {
        // Nearer 90 mm than 55 mm: the card stands upright.
        if (std::fabs(x - kBizCardShortSide) > std::fabs(x - 3.5433070866141736)) {
            *newCode = kPageBizCard;
            *length = 4251;
        } else {
            *newCode = kPageBizCardLying;
            *length = 2598;
        }
        return true;
    }
    if (code != kPageAuto && code != kPageAutoLong)
        return false;
    for (const Threshold& t : kAutoThresholds)
        if (x > t.above) {
            *newCode = t.code;
            *length = t.length;
            return true;
        }
    *newCode = kPageBizCardLying;
    *length = 2598;
    return true;
}

// Fractions of a pixel are dropped: A4 at 300 dpi is 2480.3, so 2480. The automatic codes have no
// entry and give 0.
uint32_t PageWidthPixels(uint32_t code, uint32_t xRes, double custWidthInches)
{
    if (code == kPageDoubleLetter)
        return 17 * xRes;
    if (code == kPageCustom)
        return uint32_t(xRes * custWidthInches);
    for (const CodeWidth& w : kWidths)
        if (w.code == code)
            return uint32_t(xRes * w.inches);
    return 0;
}

QVCropRect CropRectForFace(uint32_t imageWidth, uint32_t paperWidth, uint16_t height)
{
    QVCropRect r{0, 0, int16_t(height), 0};
    // Paper narrower than the image is taken as centred: 2480 in 2550 gives left 35 and right
    // 2515. Wider paper keeps the full image width.
    if (paperWidth < imageWidth) {
        r.left = int16_t((imageWidth - paperWidth) >> 1);
        r.right = int16_t(paperWidth == 0 ? 0 : r.left + paperWidth);
        // Without a paper width the rectangle is empty at the left edge, not at the image's
        // middle.
        if (paperWidth == 0)
            r.left = 0;
    } else {
        r.right = int16_t(imageWidth);
    }
    return r;
}

QVFaceCrop FaceCropSize(bool carrier, uint32_t imageHeight, uint32_t xRes, uint32_t yRes, uint32_t widthPixels,
                        uint32_t lengthLines, bool lengthKnown, bool autoSize)
{
    auto floor8 = [](uint32_t v) { return v & ~7u; };
    if (carrier) {
        // At 300 dpi the inner length is 3956 lines, rounded down to 3952, and the width 2598
        // becomes 2592. A shorter image limits the height further.
        const uint32_t inner = floor8(uint32_t(yRes * kCarrierInnerLength));
        return {floor8(uint32_t(xRes * kCarrierInnerWidth)), uint16_t(std::min(imageHeight, inner))};
    }
    uint32_t height = lengthLines;
    if (autoSize) {
        const uint32_t trim = uint32_t(yRes * kAutoSizeTrim);
        // Subtracting from a height no larger than the trim would wrap the unsigned value, so it
        // becomes 0. At 300 dpi the trim is 12 lines: 3507 becomes 3495, then 3488 if the length
        // is known.
        height = height > trim ? height - trim : 0;
    }
    if (lengthKnown)
        height = floor8(height);
    return {widthPixels, uint16_t(height)};
}

} // namespace qv::cmdblock
