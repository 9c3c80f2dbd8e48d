// The diagnostic text commands of the first-generation scanners: 16-character command
// texts sent with SEND DIAGNOSTIC, answers fetched with RECEIVE DIAGNOSTIC, and the
// encodings of their answers (fixed-point values, sign-magnitude offsets, little-endian
// counters, the first-read date).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "drivers/cmdblock/CmdBlockRecords.h"

namespace qv::cmdblock {

inline constexpr size_t kDiagTextSize = 16;
// The family's EEPROM answer never holds more than this, whatever was announced.
inline constexpr uint32_t kE2TReadMaxBytes = 256;

struct DiagCommand {
    const char* logName;
    const char* text;        // exactly 16 characters
    uint16_t receiveLength;  // RECEIVE DIAGNOSTIC allocation length; 0 = no answer
};

inline constexpr DiagCommand kDiagE2TRead{"EEPROM read", "DEBUG,E2T,RED   ", 512};
inline constexpr DiagCommand kDiagHoseiParams{"Get Hosei Params", "GET HOSEI PARA  ", 56};
inline constexpr DiagCommand kDiagOffset{"Get Offset", "GET OFFSET MAIN ", 6};
inline constexpr DiagCommand kDiagGetSelfTestDate{"Get Self Test Date", "GET FIRST DATE  ", 4};
inline constexpr DiagCommand kDiagGetCount{"Do Get Count", "READ COUNT      ", 10};
inline constexpr DiagCommand kDiagSetSelfTestDate{"Set Self Test Date", "FIRST READ DATE ", 0};
inline constexpr DiagCommand kDiagClearCount{"Do Clear Count", "READ COUNT CLR X", 0};

// The SEND DIAGNOSTIC parameter list: the text without terminator, then the parameters.
std::vector<uint8_t> MakeDiagParams(const char* text, std::span<const uint8_t> params = {});
// "READ COUNT CLR 1" or "... 2"; which must be 1 or 2.
std::string ClearCountText(uint8_t which);
// Parameters of the first-read date: 00, year (0..99), month, day.
std::vector<uint8_t> SetSelfTestDateParams(uint8_t year, uint8_t month, uint8_t day);

// The device's 4-byte fixed-point value as the number times 10000.
int32_t GetDoubleFromByte(const uint8_t* bytes);
// Each decoder fills only what arrived whole; the rest stays zero.
void DecodeHoseiParams(std::span<const uint8_t> reply, QV7342_HOSEI_PARAMS* params);
void DecodeOffset(std::span<const uint8_t> reply, QV7342_OFFSET* offset);
void DecodeCounters(std::span<const uint8_t> reply, uint32_t* c1, uint32_t* c2, uint32_t* c3);
void DecodeSelfTestDate(std::span<const uint8_t> reply, uint8_t* first, uint8_t* second, uint8_t* third);

} // namespace qv::cmdblock
