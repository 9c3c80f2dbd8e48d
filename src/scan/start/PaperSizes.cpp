// Page-size tables: settings to codes, codes to millimetres.
#include "scan/start/PaperSizes.h"

#include <array>
#include <cmath>

#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/ConfigEnvironment.h"
#include "settings/lists/CustomPages.h"

namespace qv::scan {
namespace {

using settings::NConfigMethods;

// Index 0 unused; [p] = code, first the column of every language but English, then English.
constexpr std::array<uint32_t, 12> kSheetFedOther{0,       kPageAuto,     kPageA4,   kPageA5,
                                                  kPageA6, kPageB5,       kPageB6,   kPagePostcard,
                                                  kPageBusinessCard, kPageLetter, kPageLegal, kPageCustom};
// A stored popup position has a meaning only together with the language: position 4 is A4 in this
// column but A6 in the other. A change to one column must keep the order of the popup it mirrors.
constexpr std::array<uint32_t, 12> kSheetFedEnglish{0,       kPageAuto, kPageLetter, kPageLegal,
                                                    kPageA4, kPageA5,   kPageA6,     kPageB5,
                                                    kPageB6, kPagePostcard, kPageBusinessCard, kPageCustom};
constexpr std::array<uint32_t, 16> kOverheadOther{
    0,       kPageOverheadAuto1, kPageOverheadAuto2, kPageA3,         kPageA4,    kPageA5,
    kPageA6, kPageB4,            kPageB5,            kPageB6,         kPagePostcard, kPageBusinessCard,
    kPageLetter, kPageDoubleLetter, kPageLegal,      kPageCustom};
constexpr std::array<uint32_t, 16> kOverheadEnglish{
    0,       kPageOverheadAuto1, kPageOverheadAuto2, kPageLetter, kPageDoubleLetter, kPageLegal,
    kPageA3, kPageA4,            kPageA5,            kPageA6,     kPageB4,           kPageB5,
    kPageB6, kPagePostcard,      kPageBusinessCard,  kPageCustom};

// The test for p >= 1 runs before the cast, so a negative position cannot turn into a huge index.
// Position 0 and anything past the end give 0, which is no page code.
template <size_t N>
uint32_t Lookup(const std::array<uint32_t, N>& table, long p)
{
    return p >= 1 && static_cast<size_t>(p) < N ? table[static_cast<size_t>(p)] : 0;
}

struct StandardSize {
    uint32_t code;
    double longSide;
    double shortSide;
};

// The automatic codes are listed with 0 by 0 so that they succeed with an empty size instead of
// failing as unknown. kPageLong has no entry and therefore ends in kQVErrScanSetting; kPageCustom
// is handled before the table is searched.
constexpr StandardSize kSizes[] = {
    {kPageA4, 297, 210},       {kPageB5, 257, 182},         {kPageLetter, 279.4, 216},
    {kPageLegal, 355.6, 216},  {kPageA5, 210, 148},         {kPageB4, 364, 257},
    {kPageB6, 182, 128},       {kPageA6, 148, 105},         {kPagePostcard, 148, 100},
    {kPageBusinessCard, 90, 55}, {kPageBusinessCardSwapped, 55, 90}, {kPageA3, 420, 297},
    {kPageDoubleLetter, 432, 279.4}, {kPageAuto, 0, 0},     {kPageOverheadAuto1, 0, 0},
    {kPageOverheadAuto2, 0, 0},
};

} // namespace

uint32_t SheetFedPageSizeCode(long p, int langId)
{
    return langId == 0 ? Lookup(kSheetFedEnglish, p) : Lookup(kSheetFedOther, p);
}

uint32_t OverheadPageSizeCode(long p, int langId)
{
    return langId == 0 ? Lookup(kOverheadEnglish, p) : Lookup(kOverheadOther, p);
}

QVResult PaperSizeOfCode(uint32_t code, uint8_t hardwareType, const QVCustomPageSize* custom, double* width,
                         double* height)
{
    double w = 0, h = 0;
    // Both outputs are cleared before any return, so a failure leaves zeros and no stale size.
    // Either pointer may be null when the caller wants one side.
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (code == kPageCustom) {
        if (!custom)
            return kQVErrScanSetting;
        const double scale = custom->unit == 0 ? 25.4 : 1.0;
        // The first stored value becomes the height and the second the width, matching the
        // long-side-first layout of the table. A custom 8.5 by 11 inches gives h 215.9 and w 279.4
        // here; for a sheet-fed device the swap below turns that into 215.9 wide and 279 high.
        h = custom->first * scale;
        w = custom->second * scale;
    } else {
        const StandardSize* found = nullptr;
        for (const StandardSize& s : kSizes)
            if (s.code == code)
                found = &s;
        if (!found)
            return kQVErrScanSetting;
        w = found->longSide;
        h = found->shortSide;
    }
    // Sheet-fed devices feed the short side first; the page length is whole millimetres.
    if (hardwareType < 40) {
        // The cut must follow the swap, since it applies to the feeding length: Letter goes from
        // 279.4 by 216 to 216 wide and 279 high.
        std::swap(w, h);
        h = std::trunc(h);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 0;
}

std::optional<QVCustomPageSize> ProfileCustomPageSize(uint8_t hardwareType)
{
    const bool overhead = hardwareType >= 40;
    long id = 0;
    NConfigMethods::GetConfig(overhead ? settings::kCustomPagesizeCodeW730 : settings::kCustomPagesizeCode, &id);
    const int index = overhead ? settings::GetCustomPageSizeIndexByIDW730(id) : settings::GetCustomPageSizeIndexByID(id);
    // Index 0 or below means the stored ID matches no custom size; PaperSizeOfCode then receives
    // null and reports kQVErrScanSetting for the custom code.
    if (index <= 0)
        return std::nullopt;
    QVCustomPageSize size;
    if (overhead)
        settings::GetCustomPageConfigW730(index, nullptr, &size.first, &size.second, &size.unit);
    else
        settings::GetCustomPageConfig(index, nullptr, &size.first, &size.second, &size.unit);
    return size;
}

QVResult PaperSizeFromSettings(uint32_t code, uint8_t hardwareType, double* width, double* height)
{
    std::optional<QVCustomPageSize> custom;
    // The custom entry is looked up for the custom code alone, so the other codes need no settings
    // read.
    if (code == kPageCustom)
        custom = ProfileCustomPageSize(hardwareType);
    return PaperSizeOfCode(code, hardwareType, custom ? &*custom : nullptr, width, height);
}

uint32_t ProfilePageSizeCode(uint8_t hardwareType)
{
    const bool overhead = hardwareType >= 40;
    // Starts at 0, a position outside both tables, so a setting that is not filled in ends as code
    // 0.
    long p = 0;
    NConfigMethods::GetConfig(overhead ? settings::kPageSizeCodeW730 : settings::kPageSizeCode, &p);
    const int lang = settings::CurrentLangId();
    return overhead ? OverheadPageSizeCode(p, lang) : SheetFedPageSizeCode(p, lang);
}

} // namespace qv::scan
