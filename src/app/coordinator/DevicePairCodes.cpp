/*
 * Packs two hardware types into one code by adding 100 to their sum, and unpacks it by taking off
 * the overhead type and looking the rest up in a table of pairable types.
 */
#include "app/coordinator/DevicePairCodes.h"

#include <algorithm>
#include <array>

namespace qv::app {
namespace {

// The sheet-fed types that pair with the overhead scanner.
constexpr std::array<int, 11> kPairable{11, 13, 14, 16, 20, 21, 22, 23, 30, 31, 32};

bool IsKnownPair(int deviceType)
{
    // Code 172 gives 32, which is in the table, so it splits into 32 and 40. A single type such as
    // 32 gives -108 and stays whole.
    const int first = deviceType - kOverheadType - 100;
    return std::find(kPairable.begin(), kPairable.end(), first) != kPairable.end();
}

} // namespace

int GetMultiDeviceType(int device1, int device2) { return device1 + device2 + 100; }

int GetDevice1TypeForDeviceType(int deviceType)
{
    return IsKnownPair(deviceType) ? deviceType - kOverheadType - 100 : deviceType;
}

int GetDevice2TypeForDeviceType(int deviceType) { return IsKnownPair(deviceType) ? kOverheadType : -1; }

bool IsJ2180A3Half(int hardwareType, int scanFinishFlag)
{
    // Codes from 170 up are pairs: 170 is 30 + 40 + 100.
    const bool family = (hardwareType >= 30 && hardwareType <= 39) || hardwareType >= 170;
    return family && (scanFinishFlag == 1 || scanFinishFlag == 2);
}

bool IsExtAppCSSepaPageSizeEnabled(long pageSizeCode, int languageId)
{
    constexpr int kGerman = 11;
    return languageId == kGerman || pageSizeCode < 10 || pageSizeCode > 15;
}

} // namespace qv::app
