#include "drivers/escape/PageLineGeometry.h"

namespace qv::escape {

PageLineGeometry PageLineGeometryOf(uint32_t xRes, bool usbPower, uint8_t hardwareType)
{
    const int c = xRes <= 150 ? 0 : xRes <= 225 ? 1 : xRes <= 300 ? 2 : 3;
    static constexpr uint32_t kPixels[4] = {1296, 1944, 2592, 5184};
    // Columns: USB power, hardware type 23 without it, the others without it.
    static constexpr uint32_t kSegment[3][4] = {
        {8880, 12960, 19920, 16320}, {4080, 6192, 8256, 16320}, {4440, 6300, 8400, 16320}};
    const int column = usbPower ? 0 : hardwareType == 23 ? 1 : 2;
    const uint32_t W = kPixels[c], L = kSegment[column][c];
    return {W, L, 2 * L + 3 * W};
}

} // namespace qv::escape
