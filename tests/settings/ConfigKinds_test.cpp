// Key names, the family classes of the keys and the page-size code conversions.
#include <gtest/gtest.h>

#include <set>

#include "settings/ConfigKinds.h"
#include "settings/PageSizeCodes.h"

using namespace qv::settings;

TEST(ConfigKinds, NumbersThatNameNothing)
{
    for (short k : {56, 91, 99, 100, 108, 115, 118, -1, 120, 300})
        EXPECT_FALSE(GetKeyString(k)) << k;
    for (short k = 0; k <= 119; ++k) {
        bool unnamed = k == 56 || k == 91 || (k >= 99 && k <= 108) || (k >= 115 && k <= 118);
        EXPECT_EQ(GetKeyString(k).has_value(), !unnamed) << k;
    }
}

TEST(ConfigKinds, SharedNamesAndOverheadSuffix)
{
    EXPECT_EQ(GetKeyString(26), "Page Size Code");
    EXPECT_EQ(GetKeyString(27), "Page Size Code");
    EXPECT_EQ(GetKeyString(28), GetKeyString(29));
    EXPECT_EQ(GetKeyString(79), GetKeyString(80));
    EXPECT_EQ(GetKeyString(119, 40), "Settings For HW400");
    EXPECT_EQ(GetKeyString(119, 41), "Settings For ");
    EXPECT_EQ(GetKeyString(119, 32), "Settings For ");
    EXPECT_EQ(GetKeyString(7, 40), "ResolutionsHW400");
    EXPECT_EQ(GetKeyString(9), "Button Defination");
    EXPECT_EQ(GetKeyString(64), "Escan TAB ID");
}

TEST(ConfigKinds, DeviceKeysAreExactlyTheFamilySet)
{
    std::set<unsigned long> device;
    for (unsigned long k = 0; k <= 55; ++k)
        device.insert(k);
    for (unsigned long k : {58, 59, 60, 61, 62, 80, 82, 83, 84, 87, 88, 89, 90})
        device.insert(k);
    for (unsigned long k = 0; k <= 130; ++k)
        EXPECT_EQ(IsInDeviceSettingsDictionary(k), device.count(k) ? 1 : 0) << k;
}

struct ConversionCase {
    long (*fn)(long, int);
    long in, english, other;
};

TEST(PageSizeCodes, PopupPositionsDifferOnlyForEnglish)
{
    const ConversionCase cases[] = {
        {convertPaperSizeFromPopupButtonIndexToPlistValue, 2, 9, 2},
        {convertPaperSizeFromPopupButtonIndexToPlistValue, 4, 2, 4},
        {convertPaperSizeFromPlistValueToPopupButtonIndex, 9, 2, 9},
        {convertPaperSizeFromPlistValueToPopupButtonIndex, 11, 11, 11}, // custom size stays last
        {convertPaperSizeFromPopupButtonIndexToPlistValueForW730, 14, 11, 14},
        {convertPaperSizeFromPopupButtonIndexToPlistValueForW730, 15, 15, 15},
        {convertPaperSizeFromPlistValueToPopupButtonIndexForW730, 13, 4, 13},
        {convertPaperSizeFromPlistValueToPopupButtonIndex, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fn(c.in, 0), c.english) << c.in;
        EXPECT_EQ(c.fn(c.in, 11), c.other) << c.in;
    }
}

TEST(PageSizeCodes, EnglishConversionsAreInverse)
{
    for (long v = 1; v <= 11; ++v)
        EXPECT_EQ(convertPaperSizeFromPlistValueToPopupButtonIndex(convertPaperSizeFromPopupButtonIndexToPlistValue(v, 0), 0), v);
    for (long v = 1; v <= 15; ++v)
        EXPECT_EQ(convertPaperSizeFromPlistValueToPopupButtonIndexForW730(
                      convertPaperSizeFromPopupButtonIndexToPlistValueForW730(v, 0), 0),
                  v);
}

TEST(PageSizeCodes, ExtensionApplicationAndCarrierSheetValues)
{
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(1, 4), 1);
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(1, 2), 19);
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(2, 9), 16);
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(2, 0), 1);
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(2, 8), 9);
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(2, 16), 15);
    EXPECT_EQ(convertPaperSizeWhenSelectedExtAppForW730(15), 15);
    EXPECT_EQ(convertPaperSizeWhenSelectedExtAppForW730(10), 14);
    EXPECT_EQ(convertPaperSizeWhenSelectedExtAppForW730(13), 7);

    struct { long index, mode; int lang; long expected; } old[] = {
        {3, 1, 0, 19}, {5, 1, 0, 1}, {3, 2, 0, 9}, {9, 2, 0, 8}, {12, 2, 0, 12},
        {18, 2, 0, 21}, {1, 2, 0, 1}, {3, 2, 11, 3}, {19, 2, 11, 1},
    };
    for (auto c : old)
        EXPECT_EQ(updateA3OldIndexToPageSize(c.index, c.mode, c.lang), c.expected) << c.index << "/" << c.mode;
}
