/*
 * Turns stored setting codes into pop-up positions and back, and sorts device types into groups.
 * The functions keep no state, so both directions of a mapping must be changed together. The
 * resolution lookups rebuild the same list from the mask on each call and so agree on positions.
 * The rotation pair shares one flag owned by the caller, which has to carry over from one call to
 * the next.
 */
#include "ui/settings/ScanModeRules.h"

#include <algorithm>

namespace qv::ui {

bool IsTwoSidedType(int t) { return (t >= 0 && t <= 29) || (t >= 150 && t <= 169); }
bool IsOneSidedType(int t) { return (t >= 30 && t <= 39) || t >= 170; }
bool IsOverheadType(int t) { return t >= 40 && t <= 149; }
bool IsJ2740Type(int t) { return (t >= 14 && t <= 19) || (t >= 154 && t <= 161); }
bool IsCarrierHiddenType(int t) { return (t >= 20 && t <= 29) || (t >= 40 && t <= 149) || (t >= 162 && t <= 169); }

std::vector<int> ResolutionCodesForMask(int mask)
{
    std::vector<int> codes;
    if (mask < 0 || mask > 30)
        return codes;
    // The list order is the pop-up order. Mask 6 has bits 1 and 2 set and leaves 5, 3, 4; mask 30
    // leaves just 5. Mask 31 would leave nothing, which is why the range ends at 30.
    for (int code : {5, 1, 2, 3, 4}) {
        const int bit = code == 5 ? 0 : code;
        if (!(mask & (1 << bit)))
            codes.push_back(code);
    }
    return codes;
}

int ResolutionIndexForCode(int mask, int code)
{
    const std::vector<int> codes = ResolutionCodesForMask(mask);
    auto it = std::find(codes.begin(), codes.end(), code);
    return it == codes.end() ? 0 : int(it - codes.begin());
}

int ResolutionCodeForIndex(int mask, int p)
{
    const std::vector<int> codes = ResolutionCodesForMask(mask);
    if (codes.empty())
        return 5;
    if (p < 0 || p >= int(codes.size()))
        return codes.front();
    return codes[size_t(p)];
}

int ColorModeIndexForCode(int code, int itemCount)
{
    // Positions run 1, 2, 4, 3 in code terms, so grey is at 2 and black and white at 3. With three
    // items, code 3 has no place and falls to position 0.
    if (itemCount == 4)
        return code == 4 ? 2 : code == 3 ? 3 : code == 2 ? 1 : 0;
    if (itemCount == 3)
        return code == 4 ? 2 : code == 2 ? 1 : 0;
    return 0;
}

int ColorModeCodeForIndex(int p, bool blackAndWhiteAllowed)
{
    if (blackAndWhiteAllowed && p == 3)
        return 3;
    return p == 2 ? 4 : p == 1 ? 2 : 1;
}

bool BlackAndWhiteAllowed(int fileFormat, int supportedFormats)
{
    return (fileFormat != 2 && supportedFormats != 2) || supportedFormats == 1;
}

int RotationIndexForCode(int code, bool oneSide, bool* newType)
{
    *newType = !(code == 2 || code == 4 || code == 6);
    // On one side, codes 5 and 2 share position 2, so the position alone cannot tell them apart;
    // the flag set above can.
    if (oneSide) {
        switch (code) {
        case 0: return 0;
        case 5: case 2: return 2;
        case 3: case 6: return 3;
        case 7: case 4: return 4;
        default: return 1;
        }
    }
    switch (code) {
    case 0: return 0;
    case 5: return 2;
    case 2: return 3;
    case 3: return 4;
    case 6: return 5;
    case 7: return 6;
    case 4: return 7;
    default: return 1;
    }
}

int RotationCodeForIndex(int p, bool oneSide, bool* newType)
{
    int code = 1;
    if (oneSide) {
        switch (p) {
        case 0: code = 0; break;
        case 2: code = 5; break;
        case 3: code = 3; break;
        case 4: code = 7; break;
        default: code = 1; break;
        }
        // The flag is read here before it is overwritten below. If the last code was 2, picking
        // position 3 gives 6 instead of 3. Passing through position 0 or 1 sets the flag to true,
        // and later picks then give 5, 3 or 7.
        if (!*newType)
            code = code == 5 ? 2 : code == 3 ? 6 : code == 7 ? 4 : code;
    } else {
        static constexpr int kBoth[] = {0, 1, 5, 2, 3, 6, 7, 4};
        code = p >= 0 && p < 8 ? kBoth[p] : 1;
    }
    *newType = !(code == 2 || code == 4 || code == 6);
    return code;
}

// With w = 2 the switch is on for types 35 and 170 and off for type 10.
int ContinueScanSwitch(int w, int t)
{
    if (t >= 30 && t <= 39)
        return (w >> 1) & 1;
    if (t >= 170)
        return (w & 3) ? 1 : 0;
    return w & 1;
}

} // namespace qv::ui
