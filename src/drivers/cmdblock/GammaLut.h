// The 256-entry gamma table the first-generation scanners receive before a scan
// (gamma 1/1.8).
#pragma once

#include <cstdint>

namespace qv::cmdblock {

void MakeLUTTable(uint8_t (&table)[256]);

} // namespace qv::cmdblock
