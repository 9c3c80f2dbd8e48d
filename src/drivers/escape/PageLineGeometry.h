// The source lines of an escape-code page: per resolution class the sensor pixels W of a
// face, the offset L of the second and third colour segment, and the bytes of one line
// (2 L + 3 W), which carries one line of both faces.
#pragma once

#include <cstdint>

namespace qv::escape {

struct PageLineGeometry {
    uint32_t pixels;      // W
    uint32_t segment;     // L
    uint32_t sourceBytes; // 2 L + 3 W
    uint32_t ringBytes() const { return 3 * pixels; }
};

PageLineGeometry PageLineGeometryOf(uint32_t xRes, bool usbPower, uint8_t hardwareType);

} // namespace qv::escape
