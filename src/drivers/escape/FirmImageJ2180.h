// The J2180's host-side correction: the escape-code correction with centred samples and
// clamped positions, the user's Y magnification on every model, a fixed 1.68 mm left margin
// (none in over-scan mode) and exact line counts in every band, strip and page.
#pragma once

#include "drivers/escape/FirmImage.h"

namespace qv {

inline constexpr FirmImageOptions kFirmImageJ2180Options{
    .bUserMagnificationAlways = true, .bCentredSamples = true, .bFixedMargin = true, .bExactHeights = true};

class FirmImageJ2180 final : public FirmImage {
public:
    FirmImageJ2180() : FirmImage(kFirmImageJ2180Options) {}
};

} // namespace qv
