// What the J860 family adds to the command-block encoding: its mode pages, the
// pre-read announcement, its EEPROM read text and the decoding of its 12-byte hardware
// status. Plain functions over bytes, like the family's base codec.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "drivers/cmdblock/CmdBlockCodec.h"
#include "drivers/cmdblock/CmdBlockRecords.h"
#include "drivers/cmdblock/DiagnosticTexts.h"

namespace qv::cmdblock {

// The whole EEPROM image this family answers.
inline constexpr uint32_t kJ860EepromSize = 512;
inline constexpr DiagCommand kDiagE2TReadJ860{"EEPROM read", "DEBUG,E2T,RED  W", 512};
// Bytes of each reply the decoders use: a reply shorter than this cannot be decoded.
inline constexpr uint32_t kJ860EepromBytesUsed = kJ860EepromSize;
inline constexpr uint32_t kJ860HardwareStatusBytesUsed = 8;

inline constexpr const char* kPreReadText = "SET PRE READMODE";
inline constexpr size_t kPreReadParamsSize = 32;

// The family's mode pages: the first generation's and 0x35 and 0x3A (8 bytes each).
inline constexpr uint8_t kJ860ModePages[] = {0x34, 0x35, 0x38, 0x39, 0x3A, 0x3C};
inline bool MakeJ860ModeSelectParams(std::span<const uint8_t> page, std::vector<uint8_t>* out)
{
    return MakeModeSelectParams(page, out, kJ860ModePages);
}

// The 32-byte parameter list of SET PRE READMODE; lengths in 1/1200 inch.
std::vector<uint8_t> MakePreReadParams(uint16_t xRes, uint16_t yRes, uint32_t width, uint32_t length);

// Fills only what arrived; the record stays as the caller cleared it otherwise.
void DecodeJ860HardwareStatus(std::span<const uint8_t> reply, QV860_HARDWARE_STATUS* status);

} // namespace qv::cmdblock
