// The J840 family's page-size table; see J840PageSizes.h.
#include "drivers/cmdblock/J840PageSizes.h"

#include <array>

#include "drivers/cmdblock/PageGeometry.h"

namespace qv::cmdblock {
namespace {

// Turns a page-size code into a scan window in 1/1200 inch. Custom sizes are computed from inches;
// other codes are looked up in one table, where the intended use picks the length column and the
// hardware type may then replace the business-card length. An unlisted code leaves the caller's
// size unchanged. The carrier-sheet test stands apart and works on scanned lines.
constexpr uint8_t kHwLongBizCard = 16;
constexpr uint32_t kBizCardLength = 4252, kLongBizCardLength = 4724;

struct Row {
    uint32_t code;
    uint32_t windowLength;
    uint32_t preReadLength;
    uint32_t width;
};

constexpr std::array kRows{
    Row{kPageA4, 14032, 14032, 9921},        Row{kPageB5, 12142, 12142, 8598},
    Row{kPageLetter, 13200, 13200, 10200},   Row{kPageLegal, 16800, 16800, 10200},
    Row{kPageA5, 9921, 9921, 6992},          Row{kPageB6, 8598, 8598, 6047},
    Row{kPageA6, 6992, 6992, 4961},          Row{kPagePostcard, 6992, 6992, 4724},
    Row{kPageBizCard, kBizCardLength, kBizCardLength, kJ840ScanWidth1200},
    Row{kPageBizCardLying, kBizCardLength, kBizCardLength, kJ840ScanWidth1200},
    Row{kPageAuto, 17628, 18024, kJ840ScanWidth1200},
    Row{kPageAutoLong, 41424, 42360, kJ840ScanWidth1200},
};

} // namespace

bool J840PageSizeForCode(uint32_t code, J840SizeUse use, uint8_t hardwareType, double custWidthInches,
                         double custLengthInches, J840PageSize* size)
{
    if (code == kPageCustom) {
        // Truncated toward zero; a size that is not positive has no extent.
        auto dots = [](double inches) { return inches > 0 && inches < 3.5e6 ? uint32_t(inches * 1200) : 0u; };
        // The limit of 3.5e6 inches keeps the product below 4.2e9, which fits uint32_t. 8.5 inches
        // give 10200.
        size->length = dots(custLengthInches);
        size->width = dots(custWidthInches);
        return true;
    }
    for (const Row& r : kRows) {
        if (r.code != code)
            continue;
        size->length = use == J840SizeUse::kWindow ? r.windowLength : r.preReadLength;
        // Replaces 4252 by 4724 for both uses, so it must follow the column choice.
        if ((code == kPageBizCard || code == kPageBizCardLying) && hardwareType == kHwLongBizCard)
            size->length = kLongBizCardLength;
        size->width = r.width;
        return true;
    }
    return false;
}

bool IsA3CarrierLength(uint32_t lengthLines, uint32_t yRes)
{
    if (lengthLines == 0 || yRes == 0)
        return false;
    // 0.2559 inch is the 6.5 mm. At 600 dpi, 8637 lines leave about 355.63 mm and pass the 355.6
    // mm limit; 8636 leave 355.59 mm and fail.
    const double mm = double(lengthLines) * 25.4 / double(yRes) - 0.2559055118110236 * 25.4 - 3.5;
    return mm >= 14 * 25.4;
}

} // namespace qv::cmdblock
