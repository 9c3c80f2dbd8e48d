// eScan, resolution-code and cloud-mode rules.
#include "scan/start/EScanRules.h"

#include <algorithm>
#include <strings.h>

#include "scan/start/ScanStartLog.h"

namespace qv::scan {

// Bits 0 to 4 cover the five codes, so the upper bound of 30 shuts out 31, the mask that would
// remove them all: an accepted mask leaves at least one code. Mask 6 (bits 1 and 2) leaves 5, 3,
// 4; mask 30 leaves just 5.
std::vector<int> ResolutionCodesLeftByMask(long mask)
{
    std::vector<int> codes;
    if (mask < 0 || mask > 30) {
        QV_SCAN_START_LOG(0, "getResolutionCodeArrayByRemoveScanMode:para iRemoveScanMode is not correct.");
        return codes;
    }
    for (int code : {5, 1, 2, 3, 4}) {
        const int bit = code == 5 ? 0 : code;
        if (!(mask & (1L << bit)))
            codes.push_back(code);
    }
    return codes;
}

std::vector<int> ResolutionCodesLeftByMaskForEScan(long mask)
{
    std::vector<int> codes = ResolutionCodesLeftByMask(mask);
    // Unlike the full list, this one can be empty for a valid mask: 12 (bits 2 and 3) removes both
    // eScan codes.
    std::erase_if(codes, [](int c) { return !IsResolutionCodeSupportEScan(c); });
    return codes;
}

namespace {

// A wished code that was removed gives way to the front of the list, so the order built by
// ResolutionCodesLeftByMask decides the substitute. Mask 1 with wish 5 leaves 1, 2, 3, 4 and
// answers 1.
int Choose(const std::vector<int>& left, long code, int fallback)
{
    if (left.empty())
        return fallback;
    return std::find(left.begin(), left.end(), code) != left.end() ? static_cast<int>(code) : left.front();
}

} // namespace

int UseResolutionCode(long mask, long code)
{
    if (mask < 0 || mask >= 31) {
        QV_SCAN_START_LOG(0, "getUseResolutionCodeByConfig:para iRemoveScanMode is not correct.");
        return 5;
    }
    return Choose(ResolutionCodesLeftByMask(mask), code, 5);
}

int UseResolutionCodeForEScan(long mask, long code)
{
    if (mask < 0 || mask >= 31)
        return 2;
    // Mask 4 with wish 2 answers 3, the one eScan code left; mask 12 leaves none and gives the
    // fallback 2.
    return Choose(ResolutionCodesLeftByMaskForEScan(mask), code, 2);
}

bool IsResolutionCodeSupportEScan(long code)
{
    return code == 2 || code == 3;
}

bool IsPreAppSupportEScan(long appId)
{
    switch (appId) {
    case 51: case 52: case 53: case 54: case 55: case 57: return true;
    default: return false;
    }
}

bool AppSupportsEScan(long appId, const QVEScanAppFacts& facts)
{
    if (appId == 0 || (appId >= 100 && appId <= 199))
        return true;
    if (appId >= 1 && appId <= 99)
        return IsPreAppSupportEScan(appId);
    if (appId < 200 || appId > 299 || !facts.bundleId)
        return false;
    for (const char* own : kOwnEScanApps)
        if (strcasecmp(own, facts.bundleId->c_str()) == 0)
            return true;
    // Has to come before the settings test, or an eScan mode of 1 or 2 in the settings file would
    // admit this application.
    if (strcasecmp(kCardFilingApp, facts.bundleId->c_str()) == 0)
        return false;
    return facts.settingsEScanMode == 1 || facts.settingsEScanMode == 2;
}

int QvCloudModeForMenu(long stored)
{
    return stored == 1 ? 2 : stored == 0 ? 1 : 0;
}

bool QvCloudMode(long stored)
{
    return stored == 1;
}

bool IsEScanModeOnForConnected(int n, int s, int t, long escanSheetFed, long escanOverhead)
{
    // With two devices t plays no part: both families must support the mode and both settings must
    // be 1.
    if (n == 2)
        return s == 3 && escanOverhead == 1 && escanSheetFed == 1;
    if (s == 2)
        return t >= 40 && escanOverhead == 1;
    if (s == 1)
        return t < 40 && escanSheetFed == 1;
    return false;
}

} // namespace qv::scan
