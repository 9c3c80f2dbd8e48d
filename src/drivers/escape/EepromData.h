// The escape-code scanners' two 256-byte device memories as the host reads them: the
// addresses the system uses, the decoding of the factory corrections into
// J620_PARA_FROM_EEPROM, the page counters, and the PRNU defect list of the second memory.
// Plain functions over the images; the device class does the reading and writing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "drivers/escape/EscapeRecords.h"

namespace qv::escape {

inline constexpr size_t kEepromBytes = 256;
inline constexpr size_t kPrnuPixels = 5184;   // sensor pixels at 600 dpi
inline constexpr size_t kPrnuEntries = 64;    // per side
inline constexpr uint16_t kPrnuUnused = 0xFFFF;

// Addresses of the EEPROM.
inline constexpr uint8_t kAddrFrontXOffset = 2;
inline constexpr uint8_t kAddrFrontYOffset = 3;
inline constexpr uint8_t kAddrBackXOffset = 7;
inline constexpr uint8_t kAddrBackYOffset = 8;
inline constexpr uint8_t kAddrFactoryTemperature = 9;
inline constexpr uint8_t kAddrYMagnification = 10;
inline constexpr uint8_t kAddrFrontXMagnification = 12;
inline constexpr uint8_t kAddrBackXMagnification = 14;
inline constexpr uint8_t kAddrCounter1 = 38;
inline constexpr uint8_t kAddrCounter2Low = 48;
inline constexpr uint8_t kAddrCounter2High = 60;
inline constexpr uint8_t kAddrFrontUserOffset = 53;
inline constexpr uint8_t kAddrBackUserOffset = 54;
inline constexpr uint8_t kAddrYUserMagnification = 56;
inline constexpr uint8_t kAddrCounter3Low = 61;
inline constexpr uint8_t kAddrCounter3High = 124;
inline constexpr uint8_t kAddrFirstReadDate = 96;
inline constexpr uint8_t kAddrPrnuVersion = 99;
inline constexpr uint8_t kAddrPrnuSlices = 109;
inline constexpr uint8_t kAddrDeviceInfoFlag = 127;
inline constexpr uint8_t kAddrFrontWhiteAdjust = 163;
inline constexpr uint8_t kAddrBackWhiteAdjust = 179;
inline constexpr uint8_t kAddrPendingEvent = 190;

// Bit 7 sign (set: negative), bits 0-6 magnitude.
int8_t DecodeSignMagnitude(uint8_t v);
// Magnitude bits 0-3 from 0-3 and 4-6 from 5-7; bit 4 set: positive.
int8_t DecodeYMagnification(uint8_t v);
// Magnitude bits 0-3 from 0-3 and bit 4 from bit 5; bit 4 set: positive.
int8_t DecodeXMagnification(uint8_t v);
// One nibble of a user offset: bits 0-2 the step, bit 3 the sign.
int8_t DecodeUserOffset(uint8_t nibble);
// Bits 0-4 magnitude, bit 7 set: positive.
int8_t DecodeYUserMagnification(uint8_t v);
// The temperature correction for the factory reading and the present one.
int8_t ThermistorCorrection(uint8_t factory, uint8_t reading);

// Everything but the temperature correction; hardwareType selects the Y user magnification.
void DecodeParams(std::span<const uint8_t, kEepromBytes> image, uint8_t hardwareType, J620_PARA_FROM_EEPROM& out);

std::array<uint32_t, 3> DecodeCounters(std::span<const uint8_t, kEepromBytes> image);

// The PRNU list of the second memory from the two defect maps: the lowest 64 marked
// pixels of each side, unused entries 0xFFFF.
std::array<uint8_t, kEepromBytes> BuildPrnuList(const uint8_t (&maps)[2][kPrnuPixels]);
// Marks the pixels of every valid entry of the list in the maps (cleared first).
void PrnuMapsFromList(std::span<const uint8_t, kEepromBytes> list, uint8_t (&maps)[2][kPrnuPixels]);

} // namespace qv::escape
