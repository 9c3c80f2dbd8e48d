// Decoding of the escape-code device memories; see EepromData.h.
#include "drivers/escape/EepromData.h"

#include <cstring>

namespace qv::escape {

namespace {

// Turns the raw bytes of the two memory images into signed corrections, counters and defect maps,
// and packs defect maps back into list form. DecodeParams runs the small bit decoders over fixed
// addresses and fills the record for both sides; the temperature correction is computed apart, by
// ThermistorCorrection. BuildPrnuList and PrnuMapsFromList share one entry layout and must change
// together.
int8_t Signed(int magnitude, bool negative) { return int8_t(negative ? -magnitude : magnitude); }

// Classes are ten wide: 0-9 gives 0, 39 gives 3, and everything from 40 up gives 4.
int TemperatureClass(uint8_t t) { return t < 40 ? t / 10 : 4; }

} // namespace

int8_t DecodeSignMagnitude(uint8_t v) { return Signed(v & 0x7F, v & 0x80); }

// The sign bit sits inside the magnitude, so the upper bits shift down by one to close the gap:
// 0x35 gives 0x15, positive, hence 21.
int8_t DecodeYMagnification(uint8_t v) { return Signed((v & 0x0F) | ((v >> 1) & 0x70), !(v & 0x10)); }

int8_t DecodeXMagnification(uint8_t v) { return Signed((v & 0x0F) | ((v >> 1) & 0x10), !(v & 0x10)); }

int8_t DecodeUserOffset(uint8_t nibble)
{
    const int m = nibble & 0x07;
    // Steps of 11.8 rounded to the nearest integer: 1 to 4 give 12, 24, 35 and 47, and steps 5 to
    // 7 stay at 47.
    const int value = m <= 4 ? (118 * m + 5) / 10 : 47;
    return Signed(value, nibble & 0x08);
}

int8_t DecodeYUserMagnification(uint8_t v) { return Signed(v & 0x1F, !(v & 0x80)); }

int8_t ThermistorCorrection(uint8_t factory, uint8_t reading)
{
    // The result lies between -12 and 12; factory 25 and reading 31 are classes 2 and 3, giving
    // -3.
    return int8_t(3 * (TemperatureClass(factory) - TemperatureClass(reading)));
}

void DecodeParams(std::span<const uint8_t, kEepromBytes> e, uint8_t hardwareType, J620_PARA_FROM_EEPROM& p)
{
    p.s8XOffset[0] = DecodeSignMagnitude(e[kAddrFrontXOffset]);
    p.s8XOffset[1] = DecodeSignMagnitude(e[kAddrBackXOffset]);
    p.s8YOffset[0] = DecodeSignMagnitude(e[kAddrFrontYOffset]);
    p.s8YOffset[1] = DecodeSignMagnitude(e[kAddrBackYOffset]);
    for (int side = 0; side < 2; ++side) {
        const uint8_t user = e[side ? kAddrBackUserOffset : kAddrFrontUserOffset];
        p.s8XUserOffset[side] = DecodeUserOffset(user & 0x0F);
        p.s8YUserOffset[side] = DecodeUserOffset(user >> 4);
        p.s8XUserMagnification[side] = 0;
        p.s8YMagnification[side] = DecodeYMagnification(e[kAddrYMagnification]);
        p.s8YUserMagnificaiton[side] =
            (hardwareType == 22 || hardwareType == 23) ? DecodeYUserMagnification(e[kAddrYUserMagnification]) : 0;
        std::memcpy(p.u8WhtAdjColor[side], &e[side ? kAddrBackWhiteAdjust : kAddrFrontWhiteAdjust], 3);
    }
    p.s8XMagnification[0] = DecodeXMagnification(e[kAddrFrontXMagnification]);
    p.s8XMagnification[1] = DecodeXMagnification(e[kAddrBackXMagnification]);
    p.u8PrnuVersion = e[kAddrPrnuVersion];
    std::memcpy(p.u8Slice, &e[kAddrPrnuSlices], 4);
}

std::array<uint32_t, 3> DecodeCounters(std::span<const uint8_t, kEepromBytes> e)
{
    const uint32_t c1 = uint32_t(e[38]) | uint32_t(e[39]) << 8 | uint32_t(e[40]) << 16 | uint32_t(e[41]) << 24;
    // This counter is 24 bits wide and its top byte is not adjacent to the lower two.
    const uint32_t c2 = e[48] + 256u * e[49] + 65536u * e[60];
    const uint32_t c3 = e[61] + 256u * e[124] + 65536u * e[125];
    return {c1, c2, c3};
}

std::array<uint8_t, kEepromBytes> BuildPrnuList(const uint8_t (&maps)[2][kPrnuPixels])
{
    std::array<uint8_t, kEepromBytes> list;
    list.fill(0xFF);
    for (int side = 0; side < 2; ++side) {
        size_t slot = 0;
        for (size_t px = 0; px < kPrnuPixels && slot < kPrnuEntries; ++px) {
            if (!maps[side][px])
                continue;
            // Four bytes per entry, side 0 before side 1, low byte first: slot 3 of side 1 starts
            // at byte 14.
            const size_t at = slot * 4 + size_t(side) * 2;
            list[at] = uint8_t(px);
            list[at + 1] = uint8_t(px >> 8);
            ++slot;
        }
    }
    return list;
}

void PrnuMapsFromList(std::span<const uint8_t, kEepromBytes> list, uint8_t (&maps)[2][kPrnuPixels])
{
    std::memset(maps, 0, sizeof maps);
    for (size_t entry = 0; entry < kPrnuEntries; ++entry)
        for (int side = 0; side < 2; ++side) {
            const size_t at = entry * 4 + size_t(side) * 2;
            const uint16_t px = uint16_t(list[at] | list[at + 1] << 8);
            // The bound drops unused entries, which read as 65535, as well as positions beyond the
            // sensor.
            if (px < kPrnuPixels)
                maps[side][px] = 1;
        }
}

} // namespace qv::escape
