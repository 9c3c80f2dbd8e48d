// The sense mapping table; see SenseMapping.h.
#include "drivers/cmdblock/SenseMapping.h"

#include <array>

namespace qv::cmdblock {
namespace {

// Sense keys 3 and 4 are decided by the qualifier alone.
constexpr std::array kRows{
    SenseMapRow{0x00, kSenseAny, kSenseAny, 0xD004000B, nullptr},
    SenseMapRow{0x02, kSenseAny, kSenseAny, 0xD004000C, "Not ready"},
    SenseMapRow{0x03, kSenseAny, 0x01, 0xD0040004, "Paper jam"},
    SenseMapRow{0x03, kSenseAny, 0x02, 0xD0040005, "Cover open"},
    SenseMapRow{0x03, kSenseAny, 0x03, 0xD0040006, "No paper"},
    SenseMapRow{0x03, kSenseAny, 0x07, 0xD0040007, "Double feed"},
    SenseMapRow{0x03, kSenseAny, 0x13, 0xD0040008, "Data not enough"},
    SenseMapRow{0x03, kSenseAny, 0x20, 0xD0040060, "immediately stop scanning"},
    SenseMapRow{0x03, kSenseAny, 0x31, 0xD00400A2, "Not enable to scanning"},
    SenseMapRow{0x04, kSenseAny, 0x00, 0xD004000D, "Inside device exeption"},
    SenseMapRow{0x04, kSenseAny, 0x04, 0xD004000E, "ADF fuse disconnect"},
    SenseMapRow{0x04, kSenseAny, 0x06, 0xD004000F, "Brightness exception"},
    SenseMapRow{0x04, kSenseAny, 0x21, 0xD00400E0, "Battery is not installed"},
    SenseMapRow{0x04, kSenseAny, 0x22, 0xD00400E1, "Battery Temperature error"},
    SenseMapRow{0x05, 0x00, kSenseAny, 0xD0040004, "Paper jam"},
    SenseMapRow{0x05, 0x20, kSenseAny, 0xD0040011, "Invalid command"},
    SenseMapRow{0x05, 0x24, kSenseAny, 0xD0040012, "CDB invalidation field"},
    SenseMapRow{0x05, 0x26, kSenseAny, 0xD0040013, "Paralist invalidation field"},
    SenseMapRow{0x05, 0x2C, 0x00, 0xD0040014, "Command seuence wrong"},
    SenseMapRow{0x05, 0x2C, 0x02, 0xD0040016, "Window combination wrong"},
    SenseMapRow{0x0B, 0x80, 0x01, 0xD0040019, "Image transfer wrong"},
    SenseMapRow{0x0B, 0x80, 0x03, 0xD0040040, "Image flag data overflow"},
    SenseMapRow{0x0B, 0x48, kSenseAny, 0xD0040018, "Initiator detected wrong"},
    SenseMapRow{0x0B, 0x45, kSenseAny, 0xD0040017, "Select restlect fail"},
};

// The wanted value is an int so that kSenseAny, -1, cannot equal a real byte, which lies between 0
// and 255.
bool Matches(int want, uint8_t have) { return want == kSenseAny || want == have; }

} // namespace

// The key must match exactly, while the other two may be wildcards. Key 0x03 with qualifier 0x03
// finds "No paper" whatever the additional code is; 0x05, 0x2C, 0x01 finds nothing. The returned
// pointer leads into the constant table, so it stays valid and is not to be freed.
const SenseMapRow* FindSenseMapping(uint8_t senseKey, uint8_t asc, uint8_t ascq)
{
    // The first match wins. No two present rows overlap, but a wildcard row added above a more
    // specific one with the same key would hide it.
    for (const SenseMapRow& row : kRows)
        if (row.ucSenseKey == senseKey && Matches(row.iASC, asc) && Matches(row.iASCQ, ascq))
            return &row;
    return nullptr;
}

// Key 0 has a row of its own, so "no sense" also comes back as a nonzero code. Callers must
// compare with that code rather than with 0. A key without a row, such as 0x01, gives
// kQVErrSenseUnknown.
QVResult MapSenseToResult(uint8_t senseKey, uint8_t asc, uint8_t ascq)
{
    const SenseMapRow* row = FindSenseMapping(senseKey, asc, ascq);
    return row ? row->code : kQVErrSenseUnknown;
}

} // namespace qv::cmdblock
