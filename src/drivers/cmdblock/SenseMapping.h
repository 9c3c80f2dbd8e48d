// Mapping of the device's sense data (key, additional sense code and qualifier) to the
// 0xD004xxxx codes shown to the user, with the console text of each row. One table serves
// the error path of every command and the page reading.
#pragma once

#include <cstdint>

#include "core/ResultCodes.h"

namespace qv::cmdblock {

inline constexpr int kSenseAny = -1;

struct SenseMapRow {
    uint8_t ucSenseKey;
    int iASC;  // kSenseAny: not looked at
    int iASCQ; // kSenseAny: not looked at
    QVResult code;
    const char* text; // nullptr: no console line
};

// The row for a combination; nullptr when none maps it.
const SenseMapRow* FindSenseMapping(uint8_t senseKey, uint8_t asc, uint8_t ascq);
// The code of a combination: its row's code, else 0xD004001A.
QVResult MapSenseToResult(uint8_t senseKey, uint8_t asc, uint8_t ascq);

} // namespace qv::cmdblock
