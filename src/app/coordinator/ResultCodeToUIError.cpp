/*
 * Turns result codes into the numbers the error window shows, and those numbers into message keys.
 * A raw code goes through ConvertErrcodeToUIError, which tries special cases, then numbers that
 * pass unchanged, then a table of ranges; ErrorMessageKey formats the result.
 * IsReportedOutsideScan separately sorts raw codes. The functions depend only on their arguments
 * and constants, so they can be called in any order.
 */
#include "app/coordinator/ResultCodeToUIError.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/ResultCodes.h"

namespace qv::app {
namespace {

// Both ends are inclusive; a single code has first equal to last.
struct Range {
    uint32_t first, last;
    int ui;
};

bool IsHelperOrCombineCode(uint32_t code)
{
    // Only the high word decides, so 0xB0010007 counts through its 0xB001, whatever the low word
    // is.
    const uint32_t high = code >> 16;
    return high == 0xB001 || high == 0xB002;
}

// Picks out the numbers that are shown unchanged. The code is compared as signed, so 0xFFFF3CAD
// arrives here as -50003 and matches.
bool IsOutputErrorNumber(int32_t code)
{
    static constexpr std::array<int32_t, 24> kSame{9,  36, 38, 40, 48, 54, 55,  56,  65,  66,  81,  82,
                                                   83, 84, 86, 87, 98, 99, 100, 101, 102, 128, 144, 145};
    if (std::find(kSame.begin(), kSame.end(), code) != kSame.end())
        return true;
    if (code == 152 || (code >= 12291 && code <= 12295))
        return true;
    return (code >= -50010 && code <= -50006) || code == -50003;
}

// Every device-control and transport code with its UI number; first match wins.
constexpr Range kTable[] = {
    {0x00010001, 0x00010004, 35}, {0x00020001, 0x00020002, 35}, {0x00030001, 0x00030003, 35},
    {0x00030005, 0x00030007, 35}, {0xD0040010, 0xD0040014, 35}, {0xD0040016, 0xD0040016, 35},
    {0xD0000001, 0xD0000001, 112}, {0xD0010005, 0xD0010005, 112}, {0xD0020005, 0xD0020005, 112},
    {0xD0020008, 0xD0020008, 112}, {0xD0040008, 0xD0040008, 112}, {0xD004000B, 0xD004000B, 112},
    {0xD0040017, 0xD0040018, 112}, {0xD004001B, 0xD004001B, 112},
    {0xD0010003, 0xD0010003, 54}, {0xD0040041, 0xD0040041, 54},
    {0xD0020001, 0xD0020004, 32},
    {0xD0040004, 0xD0040004, 1}, {0xD0040005, 0xD0040005, 21}, {0xD0040006, 0xD0040006, 2},
    {0xD0040007, 0xD0040007, 4},
    {0xD004000D, 0xD004000E, 7}, {0xD00400C4, 0xD00400C5, 7}, {0xD00400E0, 0xD00400E0, 7},
    {0xD004000F, 0xD004000F, 16},
    {0xD0040019, 0xD0040019, 18}, {0xD0040040, 0xD0040040, 18},
    {0xD004001A, 0xD004001A, 19}, {0xD0040026, 0xD0040026, 17}, {0xD0040027, 0xD0040027, 8},
    {0xD004002B, 0xD004002B, 41}, {0xD0040031, 0xD0040031, 49}, {0xD0040050, 0xD0040050, 42},
    {0xD0040060, 0xD0040060, 5}, {0xD0040070, 0xD0040070, 50}, {0xD0040080, 0xD0040080, 51},
    {0xD00400A2, 0xD00400A2, 57}, {0xD00400B0, 0xD00400B0, 67}, {0xD00400B4, 0xD00400B4, 68},
    {0xD00400B6, 0xD00400B6, 68}, {0xD00400C3, 0xD00400C3, 64}, {0xD00400C6, 0xD00400C6, 12290},
    {0xD00400D0, 0xD00400D0, 12291}, {0xD00400E1, 0xD00400E1, 12289},
};

} // namespace

int ConvertErrcodeToUIError(uint32_t code, int activeHardwareType, int applicationType)
{
    if (IsHelperOrCombineCode(code))
        return 65;
    // Only the low byte of the hardware type counts: 39 gives 97, while 0x0128 masks to 40 and
    // gives 99.
    if (code == 97)
        return (activeHardwareType & 0xFF) < 40 ? 97 : 99;
    // A save folder that went away or refuses files is a page that could not be saved; the
    // window tells why from the code beside it.
    if (code == 0xD0040028 || int32_t(code) == kFnfErr || int32_t(code) == kAccessDeniedErr)
        return applicationType == 1 ? 88 : 22;
    // A save folder on a full disk: its page went into the result, kept elsewhere.
    if (int32_t(code) == kDskFulErr)
        return kUIErrDiskFull;
    if (IsOutputErrorNumber(int32_t(code)))
        return int32_t(code);
    // 0xD0040012 falls within 0xD0040010 to 0xD0040014 and gives 35; 0xD0040015 is in no range and
    // ends as the general 113.
    for (const Range& r : kTable)
        if (code >= r.first && code <= r.last)
            return r.ui;
    return 113;
}

// Expects the raw code, not the converted number: 65540 is 0x00010004, which the converter would
// already have turned into 35.
bool IsReportedOutsideScan(uint32_t code)
{
    switch (int32_t(code)) {
    case 54: case 55: case 56: case 66: case 99: case 128: case 12291: case 12292: case 12293: case 65540:
    case -50003:
        return true;
    default:
        break;
    }
    if (IsHelperOrCombineCode(code) || code == 0xD00400B4 || code == 0xD00400B6)
        return true;
    return int32_t(code) >= -50010 && int32_t(code) <= -50006;
}

std::string ErrorMessageKey(int uiError)
{
    char key[16];
    // Gives eight lowercase hex digits padded with zeros: 113 becomes 00000071 and 12291 becomes
    // 00003003. Going through uint32_t keeps a negative number at eight digits even where long has
    // 64 bits, so -50003 becomes ffff3cad and fits the buffer.
    std::snprintf(key, sizeof key, "%.8lx", static_cast<unsigned long>(static_cast<uint32_t>(uiError)));
    return key;
}

} // namespace qv::app
