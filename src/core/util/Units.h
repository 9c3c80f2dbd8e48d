// Millimetres and inches for the custom paper sizes.
#pragma once

namespace qv {

// inches × 25.4.
double GetMM(double inches);
// millimetres / 25.4, cut toward zero to two decimals (210 mm gives 8.26).
double GetInch(double millimetres);

} // namespace qv
