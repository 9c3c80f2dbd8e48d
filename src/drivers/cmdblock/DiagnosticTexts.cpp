// Diagnostic text encodings; see DiagnosticTexts.h.
#include "drivers/cmdblock/DiagnosticTexts.h"

#include <cstring>

namespace qv::cmdblock {
namespace {

// Builds the parameter bytes of the diagnostic text commands and decodes the answers to them. The
// decoders check the reply size before each value, so a value that did not arrive whole reads as
// zero. Byte order differs by answer: position offsets are big-endian, counters little-endian.
int8_t SignMagnitude(uint8_t b)
{
    const int8_t magnitude = int8_t(b & 0x7F);
    return (b & 0x80) ? int8_t(-magnitude) : magnitude;
}

uint32_t LittleEndian(std::span<const uint8_t> b, size_t offset, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint32_t(b[offset + i]) << (8 * i);
    return v;
}

} // namespace

std::vector<uint8_t> MakeDiagParams(const char* text, std::span<const uint8_t> params)
{
    std::vector<uint8_t> out(kDiagTextSize, ' ');
    // The buffer is already filled with spaces, so a shorter text is padded and a longer one cut
    // at 16; parameters therefore start at byte 16.
    std::memcpy(out.data(), text, std::min(std::strlen(text), kDiagTextSize));
    out.insert(out.end(), params.begin(), params.end());
    return out;
}

std::string ClearCountText(uint8_t which)
{
    std::string text = kDiagClearCount.text;
    // Overwrites the trailing X of the template, which keeps the text at 16 characters.
    text.back() = char('0' + which);
    return text;
}

std::vector<uint8_t> SetSelfTestDateParams(uint8_t year, uint8_t month, uint8_t day)
{
    return {0x00, year, month, day};
}

int32_t GetDoubleFromByte(const uint8_t* b)
{
    const int32_t integer = ((b[0] & 0x7F) << 8) | b[1];
    // The fraction is four decimal digits, one per nibble, and bit 7 of the first byte is the
    // sign: 80 01 25 00 gives integer 1 and fraction 2500, hence -12500 for -1.25.
    const int32_t fraction = (b[2] >> 4) * 1000 + (b[2] & 0x0F) * 100 + (b[3] >> 4) * 10 + (b[3] & 0x0F);
    const int32_t value = integer * 10000 + fraction;
    return (b[0] & 0x80) ? -value : value;
}

void DecodeHoseiParams(std::span<const uint8_t> reply, QV7342_HOSEI_PARAMS* params)
{
    int32_t values[14] = {};
    // Takes whole groups of four only; a 10-byte reply fills two values and leaves twelve at zero.
    for (size_t i = 0; i < 14 && (i + 1) * 4 <= reply.size(); ++i)
        values[i] = GetDoubleFromByte(reply.data() + i * 4);
    static_assert(sizeof values == sizeof *params);
    std::memcpy(params, values, sizeof values);
}

void DecodeOffset(std::span<const uint8_t> reply, QV7342_OFFSET* offset)
{
    *offset = {};
    if (reply.size() > 0)
        offset->scOffsetFront = SignMagnitude(reply[0]);
    if (reply.size() > 1)
        offset->scOffsetBack = SignMagnitude(reply[1]);
    if (reply.size() >= 4)
        offset->uiPositionOffsetFront = uint16_t((reply[2] << 8) | reply[3]);
    if (reply.size() >= 6)
        offset->uiPositionOffsetBack = uint16_t((reply[4] << 8) | reply[5]);
}

void DecodeCounters(std::span<const uint8_t> reply, uint32_t* c1, uint32_t* c2, uint32_t* c3)
{
    *c1 = reply.size() >= 4 ? LittleEndian(reply, 0, 4) : 0;
    *c2 = reply.size() >= 7 ? LittleEndian(reply, 4, 3) : 0;
    *c3 = reply.size() >= 10 ? LittleEndian(reply, 7, 3) : 0;
}

void DecodeSelfTestDate(std::span<const uint8_t> reply, uint8_t* first, uint8_t* second, uint8_t* third)
{
    *first = reply.size() > 1 ? reply[1] : 0;
    *second = reply.size() > 2 ? reply[2] : 0;
    *third = reply.size() > 3 ? reply[3] : 0;
}

} // namespace qv::cmdblock
