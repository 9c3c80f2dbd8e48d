// The J2180's window blocks; see J2180WindowBlock.h.
#include "drivers/j2180/J2180WindowBlock.h"

#include <algorithm>

namespace qv::j2180 {

namespace {

// Fills from the last byte backwards, dropping bits that do not fit: 300 in two bytes becomes 0x01
// 0x2C.
void PutBE(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        p[i] = uint8_t(v);
}

void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

std::array<uint8_t, escape::kWindowDescriptorSize> BuildWindowBlock(enmJ620WndDescType kind,
                                                                    const J2180_WINDOW_INFO& w, uint32_t size)
{
    std::array<uint8_t, escape::kWindowDescriptorSize> b{};
    const uint16_t r = ResolutionClass(w.uiXRes);
    const bool scan = kind == J620_WND_SCAN;
    PutBE(&b[6], 64, 2);
    PutBE(&b[10], scan ? w.uiXRes : r, 2);
    PutBE(&b[12], scan ? w.uiYRes : kind == J620_WND_AGC ? r : 800, 2);
    PutBE(&b[14], scan ? w.ulULX : 0, 4);
    PutBE(&b[18], scan ? w.ulULY : 0, 4);
    // Shading tables hold 16-bit values, so 17824 bytes give 8912. The other kinds, scans
    // included, take the width of the resolution class: 3160 at 150 dpi.
    PutBE(&b[22], kind == J620_WND_SEND_SHADING_PARAMS ? size / 2 : PlaneWidth(w.uiXRes), 4);
    PutBE(&b[26], kind == J620_WND_AGC ? 1 : w.ulLength, 4);
    b[33] = 5;
    b[34] = scan ? 8 : 16;
    if (scan) {
        b[49] = 0x80;
        b[50] = 0x80;
        b[51] = 0x01;
    }
    // The block's only two fields stored least significant byte first.
    PutLE16(&b[52], scan ? std::min<uint32_t>(w.ulLength, w.uiDMALines) : kind == J620_WND_AGC ? 1 : w.uiDMALines);
    // Carries the class, 300 or 600, where the shared escape descriptor puts the asked resolution,
    // so a 200 dpi calibration stores 300 here.
    PutLE16(&b[58], scan ? 0 : r);
    return b;
}

} // namespace qv::j2180
