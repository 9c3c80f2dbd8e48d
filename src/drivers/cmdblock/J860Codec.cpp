// J860 family encoding and decoding; see J860Codec.h.
#include "drivers/cmdblock/J860Codec.h"

#include <cstring>

namespace qv::cmdblock {
namespace {

// Packs the pre-read parameter list and unpacks the hardware status of the J860 family, byte by
// byte, with no state between calls. Multi-byte numbers go out high byte first. A flag whose byte
// did not arrive reads as false, so a short reply never causes a read past its end.
bool Bit(std::span<const uint8_t> reply, size_t offset, int bit)
{
    return offset < reply.size() && ((reply[offset] >> bit) & 1) != 0;
}

void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

std::vector<uint8_t> MakePreReadParams(uint16_t xRes, uint16_t yRes, uint32_t width, uint32_t length)
{
    std::vector<uint8_t> p(kPreReadParamsSize, 0);
    // The text fills bytes 0 to 15 exactly; its terminating null is left out because xRes starts
    // at byte 16.
    std::memcpy(p.data(), kPreReadText, 16);
    p[16] = uint8_t(xRes >> 8);
    p[17] = uint8_t(xRes);
    p[18] = uint8_t(yRes >> 8);
    p[19] = uint8_t(yRes);
    PutBE32(&p[20], width);
    PutBE32(&p[24], length);
    p[28] = 5;
    return p;
}

void DecodeJ860HardwareStatus(std::span<const uint8_t> reply, QV860_HARDWARE_STATUS* s)
{
    s->bStatus3Bit7 = Bit(reply, 3, 7);
    s->bADFOpen = Bit(reply, 3, 5);
    s->bStatus4Bit7 = Bit(reply, 4, 7);
    s->bLongPress = Bit(reply, 4, 5);
    s->bScanButton = Bit(reply, 4, 0);
    s->bPaperEnd = Bit(reply, 6, 7);
    s->bMultiFeed = Bit(reply, 6, 0);
    // The byte is signed: 0xFF becomes -1, not 255.
    if (reply.size() > 7)
        s->slDetailCode = int32_t(int8_t(reply[7]));
}

} // namespace qv::cmdblock
