#include "core/util/Units.h"

#include <cmath>

namespace qv {

double GetMM(double inches)
{
    return inches * 25.4;
}

double GetInch(double millimetres)
{
    // Stored sizes rely on truncation, not rounding: 297 mm is 11.69, never 11.70.
    return std::trunc(millimetres / 25.4 * 100.0) / 100.0;
}

} // namespace qv
