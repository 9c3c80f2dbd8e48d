// Page-size code tables. Index 0 of each table is unused; a value outside a table passes.
#include "settings/PageSizeCodes.h"

#include <array>
#include <cstddef>

namespace qv::settings {
namespace {

// Translates page-size numbers between numbering schemes by table lookup or by range arithmetic.
// The popup conversions share this lookup and consult their tables only for langId 0. They pass
// unknown values through, whereas the last two functions turn them into 1.
template <std::size_t N>
long Map(const std::array<long, N>& table, long v)
{
    // The lower bound is tested before the cast, so a negative value never becomes a huge index.
    return v >= 1 && static_cast<std::size_t>(v) < N ? table[static_cast<std::size_t>(v)] : v;
}

constexpr std::array<long, 11> kSheetCodeToPos{0, 1, 4, 5, 6, 7, 8, 9, 10, 2, 3};
// Inverse of the table above: code 9 maps to position 2, and position 2 back to 9. Change both
// together, or a round trip alters the setting.
constexpr std::array<long, 11> kSheetPosToCode{0, 1, 9, 10, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<long, 15> kW730CodeToPos{0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 3, 4, 5};
constexpr std::array<long, 15> kW730PosToCode{0, 1, 2, 12, 13, 14, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::array<long, 15> kExtAppW730{0, 1, 4, 5, 6, 8, 9, 10, 11, 12, 14, 2, 3, 7, 13};

} // namespace

long convertPaperSizeFromPlistValueToPopupButtonIndex(long code, int langId)
{
    return langId == 0 ? Map(kSheetCodeToPos, code) : code;
}

long convertPaperSizeFromPopupButtonIndexToPlistValue(long position, int langId)
{
    return langId == 0 ? Map(kSheetPosToCode, position) : position;
}

long convertPaperSizeFromPlistValueToPopupButtonIndexForW730(long code, int langId)
{
    return langId == 0 ? Map(kW730CodeToPos, code) : code;
}

long convertPaperSizeFromPopupButtonIndexToPlistValueForW730(long position, int langId)
{
    return langId == 0 ? Map(kW730PosToCode, position) : position;
}

long convertPaperSizeWhenSelectedExtAppForW730(long value)
{
    return Map(kExtAppW730, value);
}

long convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(long mode, long value)
{
    if (mode == 1) {
        switch (value) {
        case 1: return 18;
        case 2: return 19;
        case 3: return 20;
        default: return 1;
        }
    }
    // Inputs 1 to 16 fill 2 to 17 without collisions: 8 gives 9, 9 gives 16, 11 gives 10.
    if (value >= 1 && value <= 8)
        return value + 1;
    if (value == 9)
        return 16;
    if (value == 10)
        return 17;
    if (value >= 11 && value <= 16)
        return value - 1;
    return 1;
}

long updateA3OldIndexToPageSize(long index, long mode, int langId)
{
    if (mode == 1) {
        switch (index) {
        case 2: return 18;
        case 3: return 19;
        case 4: return 20;
        default: return 1;
        }
    }
    // Must precede the range check, which would turn 18 into 1.
    if (index == 18)
        return 21;
    if (index < 2 || index > 17)
        return 1;
    if (langId == 0) {
        // English lists Letter and Legal right after the automatic entry.
        static constexpr std::array<long, 10> kEnglish{0, 0, 2, 9, 3, 4, 5, 6, 7, 8};
        // Index 3 becomes 9 and 4 becomes 3; from 10 up both orders agree.
        if (index <= 9)
            return kEnglish[static_cast<std::size_t>(index)];
    }
    return index;
}

} // namespace qv::settings
