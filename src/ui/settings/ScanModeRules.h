// The value rules of the scanning tab as plain functions: which image qualities a removal
// mask leaves, how colour, rotation and scanning-side codes map to pop-up positions, and how
// the two continue-scan switches of a profile fold into one two-bit value. The tab and the
// window both read these; the tests check them as tables.
#pragma once

#include <vector>

namespace qv::ui {

// Device groups of the selected device type's low byte.
bool IsTwoSidedType(int t);   // 0..29, 150..169
bool IsOneSidedType(int t);   // 30..39, 170 and above
bool IsOverheadType(int t);   // 40..149
bool IsJ2740Type(int t);      // 14..19, 154..161
bool IsCarrierHiddenType(int t); // 20..29, 40..149, 162..169

// Image-quality codes a removal mask 0..30 leaves, in the order 5, 1, 2, 3, 4 (bit 0 removes
// 5, bits 1..4 remove 1..4); empty for a mask above 30.
std::vector<int> ResolutionCodesForMask(int mask);
// Position of code in the list of mask, 0 when absent (or the mask is out of range).
int ResolutionIndexForCode(int mask, int code);
// Code at position p of the list of mask: the first code past the end, 5 for an empty list.
int ResolutionCodeForIndex(int mask, int p);

// Colour codes 1 auto, 2 colour, 3 black and white, 4 grey against pop-up positions; the
// fourth item exists only while black and white is allowed.
int ColorModeIndexForCode(int code, int itemCount);
int ColorModeCodeForIndex(int p, bool blackAndWhiteAllowed);
// F the file format in force (1 PDF, 2 JPEG), S the application's supported formats (0 any,
// 1 PDF only, 2 JPEG only).
bool BlackAndWhiteAllowed(int fileFormat, int supportedFormats);

// Rotation ("Muki Hosei") codes and positions; newType tracks the variant of the last code
// (false after 2, 4 or 6) so that a one-sided pop-up keeps it.
int RotationIndexForCode(int code, bool oneSide, bool* newType);
int RotationCodeForIndex(int p, bool oneSide, bool* newType);

// The switch of a two-bit continue-scan value w (bit 0 key 37, bit 1 key 38) for type t.
int ContinueScanSwitch(int w, int t);

} // namespace qv::ui
