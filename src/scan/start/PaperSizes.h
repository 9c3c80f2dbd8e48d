// Page-size codes: the codes the property array writes into a device, the paper-size
// settings (popup positions) that select them, and each code's size in millimetres.
// Plain functions; the ones that read the settings store run on the main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/ResultCodes.h"

namespace qv::scan {

enum QVPageSizeCode : uint32_t {
    kPageA4 = 1,
    kPageB5 = 2,
    kPageLetter = 3,
    kPageLegal = 4,
    kPageA5 = 5,
    kPageB4 = 6,
    kPageB6 = 7,
    kPageA6 = 13,
    kPagePostcard = 52,
    kPageBusinessCard = 53,
    kPageAuto = 0x8001,
    kPageCustom = 0x8002,
    kPageLong = 0x8003,
    kPageBusinessCardSwapped = 0x8036,
    kPageA3 = 0x8037,
    kPageDoubleLetter = 0x8038,
    kPageOverheadAuto1 = 0x8040,
    kPageOverheadAuto2 = 0x8041,
};

// The result of an unknown code, a setting out of range or a property array that cannot be built.
inline constexpr QVResult kQVErrScanSetting = 0xC0000001;

// A custom paper size as the settings store keeps it: the first and second stored values
// and their unit (0 inches, 1 millimetres).
struct QVCustomPageSize {
    double first = 0;
    double second = 0;
    int8_t unit = 0;
};

// Hardware types 40..149 are the overhead scanner; from 40 up the overhead settings apply.
inline bool IsOverheadType(unsigned hardwareType) { return hardwareType >= 40 && hardwareType <= 149; }

// The code of a paper-size setting (popup position p, as the settings store hands it out)
// for the sheet-fed (1..11) or overhead (1..15) family; 0 when p is outside the table.
// langId 0 selects the English column.
uint32_t SheetFedPageSizeCode(long p, int langId);
uint32_t OverheadPageSizeCode(long p, int langId);

// The size in millimetres of a code for a hardware type: width and height of the page as
// sheet-fed devices feed it (short side first, the height cut to whole millimetres), the
// long side first from hardware type 40 up. custom is the profile's custom size for 0x8002
// (null: none). 0, or kQVErrScanSetting for a code without a size (both outputs 0).
QVResult PaperSizeOfCode(uint32_t code, uint8_t hardwareType, const QVCustomPageSize* custom, double* width,
                         double* height);

// The custom size that the open settings store's profile names for the family of
// hardwareType ("Custom Pagesize Code"); nullopt when it names none.
std::optional<QVCustomPageSize> ProfileCustomPageSize(uint8_t hardwareType);

// PaperSizeOfCode with the open store's custom size.
QVResult PaperSizeFromSettings(uint32_t code, uint8_t hardwareType, double* width, double* height);

// The code of the profile's paper-size setting of the family of hardwareType (the open
// store's profile only); 0 when the setting is out of range.
uint32_t ProfilePageSizeCode(uint8_t hardwareType);

} // namespace qv::scan
