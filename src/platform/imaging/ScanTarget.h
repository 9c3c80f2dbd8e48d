// What the scanners put around and on a page, as the image operations expect to find it:
// the backing plate seen around the paper, and the mark printed across the top of a
// carrier sheet. The simulated scanners draw from these same figures.
#pragma once

#include <cstdint>

namespace qv::imaging {

// The backing plate of the first-generation sheet-fed scanners: a dark, even grey. The
// face step reads the backing from each scan's border, so other plates work too.
inline constexpr uint8_t kBackingLevel = 40;
// A pixel differing from the tone around the image by more than this is part of a document
// (the face step asks for less against a light plate: half the paper's contrast with it).
inline constexpr int kDocumentContrast = 45;

// The carrier sheet's mark: on the line kCarrierMarkTopMm below the sheet's top edge, a
// black start bar kCarrierStartBarMm wide followed by one to four black code squares of
// kCarrierCellMm, each after a gap of kCarrierCellMm; all kCarrierMarkHeightMm high. The
// number of code squares is the carrier's kind. The mark lies inside the strip that the
// carrier-sheet test decodes (6.5 mm to 56.5 mm from the top).
inline constexpr double kCarrierMarkTopMm = 14.0;
inline constexpr double kCarrierMarkHeightMm = 6.0;
inline constexpr double kCarrierStartBarMm = 16.0;
inline constexpr double kCarrierCellMm = 5.0;
inline constexpr int kCarrierMaxKind = 4;

} // namespace qv::imaging
