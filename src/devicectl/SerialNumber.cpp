// The number part of a serial text; see SerialNumber.h.
#include "devicectl/SerialNumber.h"

#include <cstdio>
#include <cstring>

namespace qv {

void SerialNumberPart(uint32_t n, char* out)
{
    if (n > 2999999) {
        std::memcpy(out, "------", 6);
        return;
    }
    static constexpr char kLead[] = "0123456789ABCDEFGHJKLMNPRTUVWY";
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07u", unsigned(n));
    out[0] = kLead[n / 100000];
    std::memcpy(out + 1, digits + 2, 5);
}

} // namespace qv
