/*
 * Maps popup positions to page-size codes and back, with the ordered code lists as the single
 * source for both directions. The lists depend on the mode and the language id; the separator of
 * separate mode is not in them and is handled before they are searched.
 */
#include "ui/settings/CarrierSheetRules.h"

#include <cstddef>

namespace qv::ui {

// Any mode other than kCarrierSpread gets a separate-mode list. The lists are static, so the
// returned reference stays valid.
const std::vector<int>& CarrierSheetSizeCodes(int mode, int langId)
{
    static const std::vector<int> spreadJa{1, 18, 19, 20};
    static const std::vector<int> spread{1, 20, 18, 19};
    // The photo sizes (10 to 15) exist in Japanese only; English puts Letter third.
    static const std::vector<int> separateJa{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    static const std::vector<int> separateEn{1, 2, 9, 3, 4, 5, 6, 7, 8, 16, 17};
    static const std::vector<int> separate{1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17};
    if (mode == kCarrierSpread)
        return langId == 11 ? spreadJa : spread;
    return langId == 11 ? separateJa : langId == 0 ? separateEn : separate;
}

// One past the fixed sizes: 17 codes in Japanese give 18, 11 codes in the other lists give 12. A
// change to the length of a separate list must be made here too.
int CarrierSheetSeparatorPosition(int langId) { return langId == 11 ? 18 : 12; }

int ConvertA3CSIndexToPageSize(int position, int mode, int langId)
{
    if (mode == kCarrierSeparate && position == CarrierSheetSeparatorPosition(langId))
        return kCarrierCustomCode;
    // In English separate mode, position 3 gives code 9, and ConvertA3CSPageSizeToIndex turns 9
    // back into 3.
    const std::vector<int>& codes = CarrierSheetSizeCodes(mode, langId);
    return position >= 1 && position <= int(codes.size()) ? codes[std::size_t(position - 1)] : 1;
}

int ConvertA3CSPageSizeToIndex(int code, int mode, int langId)
{
    if (mode == kCarrierSeparate && code == kCarrierCustomCode)
        return CarrierSheetSeparatorPosition(langId);
    const std::vector<int>& codes = CarrierSheetSizeCodes(mode, langId);
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == code)
            return int(i) + 1;
    return 1;
}

const char* CarrierSheetSizeTitleKey(int code)
{
    static const char* const keys[] = {
        "SizeStrAuto",     "SizeStrAll",      "SizeStrA4",       "SizeStrA5",       "SizeStrA6",
        "SizeStrPost",     "SizeStrB5",       "SizeStrB6",       "SizeStrLetter",   "SizeStrPhotoET",
        "SizeStrPhotoEY",  "SizeStrPhotoLT",  "SizeStrPhotoLY",  "SizeStrPhotoLLT", "SizeStrPhotoLLY",
        "SizeStrBizcardT", "SizeStrBizcardY", "SizeStrA3",       "SizeStrB4",       "SizeStrDL",
    };
    // Entry i holds the key of code i + 1. The custom code 21 has no key and gives null.
    return code >= 1 && code <= 20 ? keys[code - 1] : nullptr;
}

} // namespace qv::ui
