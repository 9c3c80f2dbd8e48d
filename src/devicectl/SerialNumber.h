// The number part of a scanner's serial text, shared by every class that forms one.
#pragma once

#include <cstdint>

namespace qv {

// Six characters (no terminator): the character for the hundred-thousands of n (0..29, from
// "0123456789ABCDEFGHJKLMNPRTUVWY") and its last five decimal digits; "------" when n is
// above 2999999.
void SerialNumberPart(uint32_t n, char* out);

} // namespace qv
