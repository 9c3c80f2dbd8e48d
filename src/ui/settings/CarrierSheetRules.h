// The carrier-sheet window's page-size lists: which output sizes each process mode offers
// in which order (by the interface language), the conversions between a popup position
// (1-based) and a page-size code, and the title key of each code. In separate mode the
// fixed sizes are followed by a separator and the custom sizes (code 21). Plain functions.
#pragma once

#include <vector>

namespace qv::ui {

inline constexpr int kCarrierSpread = 1;
inline constexpr int kCarrierSeparate = 2;
inline constexpr int kCarrierCustomCode = 21;

// The codes of mode's fixed sizes in popup order.
const std::vector<int>& CarrierSheetSizeCodes(int mode, int langId);
// The separator's position in the separate list (the first custom size follows it).
int CarrierSheetSeparatorPosition(int langId);
inline int CarrierSheetFirstCustomPosition(int langId) { return CarrierSheetSeparatorPosition(langId) + 1; }
// A position outside the list gives code 1; in separate mode the separator gives 21.
int ConvertA3CSIndexToPageSize(int position, int mode, int langId);
// A code without an item gives position 1; in separate mode 21 gives the separator.
int ConvertA3CSPageSizeToIndex(int code, int mode, int langId);
const char* CarrierSheetSizeTitleKey(int code);

} // namespace qv::ui
