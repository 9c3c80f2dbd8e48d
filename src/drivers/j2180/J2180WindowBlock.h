// The 72-byte window block of the J2180's SET WINDOW in its four kinds. A plain function
// over a plain record, so the class and the tests share one layout.
#pragma once

#include <array>
#include <cstdint>

#include "drivers/escape/WindowDescriptor.h"
#include "drivers/j2180/J2180Records.h"

namespace qv::j2180 {

// The resolution class of a window: 300 up to 300 dpi, else 600.
inline uint16_t ResolutionClass(uint32_t xRes) { return xRes <= 300 ? 300 : 600; }
// Values per colour plane of a calibration line or window: 3160 at 300 dpi, 5360 at 600.
inline uint32_t PlaneWidth(uint32_t xRes) { return ResolutionClass(xRes) == 300 ? 3160 : 5360; }

// size: bytes of the shading table that follows; read by the shading-parameter kind only.
std::array<uint8_t, escape::kWindowDescriptorSize> BuildWindowBlock(enmJ620WndDescType kind,
                                                                    const J2180_WINDOW_INFO& w, uint32_t size = 0);

} // namespace qv::j2180
