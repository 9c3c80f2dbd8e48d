// Page sizes of the J840 family and its descendants: the scan window (length and width,
// 1/1200 inch) of each page-size code, and the geometry the J860 family announces before
// a scan. One table holds both; they differ only for the automatic sizes.
#pragma once

#include <cstdint>

namespace qv::cmdblock {

// The widest window of the family, 1/1200 inch.
inline constexpr uint32_t kJ840ScanWidth1200 = 10448;

struct J840PageSize {
    uint32_t length;
    uint32_t width;
};

// Which column of the table: the SET WINDOW window or the pre-read announcement.
enum class J840SizeUse { kWindow, kPreRead };

// The size of a code the family accepts; false for any other code. hardwareType 16 has
// the longer business card; a custom size is truncated to whole 1/1200 inch.
bool J840PageSizeForCode(uint32_t code, J840SizeUse use, uint8_t hardwareType, double custWidthInches,
                         double custLengthInches, J840PageSize* size);

// Whether a page of `lengthLines` at `yRes` is long enough to be an A3 carrier sheet:
// at least 14 inches once the leading 6.5 mm and 3.5 mm are taken off.
bool IsA3CarrierLength(uint32_t lengthLines, uint32_t yRes);

} // namespace qv::cmdblock
