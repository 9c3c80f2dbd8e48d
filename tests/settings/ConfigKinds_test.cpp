// Key names, the family classes of the keys and the page-size code conversions.
#include <gtest/gtest.h>

#include <set>

#include "settings/ConfigKinds.h"
#include "settings/PageSizeCodes.h"

using namespace qv::settings;

// Pins down the fixed tables of the settings code: which key numbers have a name, how each named
// key is stored, which keys belong to a device family, and how page-size codes translate. The key
// tests lean on each other: one fixes the gaps between 0 and 119, the next lists the remaining
// keys, and its closing count ties the two together. The conversion tests call plain functions
// with a value and, for most of them, a language number. The names are also the keys of stored
// dictionaries, so a change here decides whether existing stores can still be read.
TEST(ConfigKinds, NumbersThatNameNothing)
{
    // The loop below stops at 119, so -1, 120 and 300 are listed here to show that numbers outside
    // the table give an empty result too.
    for (short k : {56, 91, 99, 100, 108, 115, 118, -1, 120, 300})
        EXPECT_FALSE(GetKeyString(k)) << k;
    for (short k = 0; k <= 119; ++k) {
        // Sixteen numbers are gaps: 56, 91, the ten from 99 to 108 and the four from 115 to 118.
        // Comparing has_value with the negation works both ways, so naming a gap fails here just
        // as losing a name does.
        bool unnamed = k == 56 || k == 91 || (k >= 99 && k <= 108) || (k >= 115 && k <= 118);
        EXPECT_EQ(GetKeyString(k).has_value(), !unnamed) << k;
    }
}

// Checks each row against the lookup, then counts back to show that no named key lacks a row.
// Filling a gap with a new key therefore needs a row here and a change to the gaps in the previous
// test.
TEST(ConfigKinds, EveryNamedKeyHasItsStoredNameAndType)
{
    constexpr auto I = QVKeyType::Int, S = QVKeyType::String, D = QVKeyType::Dictionary, A = QVKeyType::Array,
                   N = QVKeyType::None;
    struct Row {
        short key;
        const char* name;
        QVKeyType type;
    };
    // Names must match to the letter, including "Button Defination" and the trailing space of
    // "Settings For ", because values are found in the store by them. N marks keys whose type is
    // reported as None, such as 95 and 109 to 114; they have a name all the same.
    const Row rows[] = {
        {0, "Non Viewer", I},
        {1, "Application ID", I},
        {2, "Save Folder", S},
        {3, "File naming method", I},
        {4, "File name head", S},
        {5, "File index digits", I},
        {6, "File index start", I},
        {7, "Resolutions", I},
        {8, "Color Mode", I},
        {9, "Button Defination", I},
        {10, "MMR2", I},
        {11, "Document mode", I},
        {12, "Skip Blank Page", I},
        {13, "Katamuki Hosei", I},
        {14, "Muki Hosei", I},
        {15, "HighQualityImage", I},
        {16, "Reduce Bleed Through", I},
        {17, "BW Brightness Setting", I},
        {18, "File Format", I},
        {19, "File Split", I},
        {20, "Split Page Number", I},
        {21, "DoMarkerOCR", I},
        {22, "MarkerMode", I},
        {23, "PDFSearchable", I},
        {24, "PDFPageOcr", I},
        {25, "PDFLagOcr", I},
        {26, "Page Size Code", I},
        {27, "Page Size Code", I},
        {28, "Custom Pagesize Code", I},
        {29, "Custom Pagesize Code", I},
        {30, "Paper Type", I},
        {31, "Book Divide Type", I},
        {32, "Pre Correction", I},
        {33, "Multi crop", I},
        {34, "Mixed Paper Size Scan", I},
        {35, "Mixed Paper Size Scan With Multifeed", I},
        {36, "QTbl", I},
        {37, "Continue Scan", I},
        {38, "Continue Scan For J2180", I},
        {39, "CS Process Mode", I},
        {40, "CS Page Size Code", I},
        {41, "CS Sepa Page Size Code", I},
        {42, "CS Custom Pagesize Code", I},
        {43, "Setting Name", S},
        {44, "Extension App Settings", D},
        {45, "Rename", I},
        {46, "AppSettingsFolder", S},
        {47, "First TimesScan Interval", I},
        {48, "Second TimesScan Interval", I},
        {49, "HW400 ContinueScan Mode", I},
        {50, "HW400 ContinueScan Setting", I},
        {51, "HW400 StartScan Setting", I},
        {52, "Dark Mode", I},
        {53, "Contents Correction Setting", I},
        {54, "Contents Correction Type", I},
        {55, "Document Unite", I},
        {57, "Multifeed Delete Scanned File", I},
        {58, "Setting Index", I},
        {59, "First Launch Notevault2", I},
        {60, "First Launch Notevault1", I},
        {61, "First Launch Photos", I},
        {62, "First Launch List", A},
        {63, "TAB ID", I},
        {64, "Escan TAB ID", I},
        {65, "Setting Window left", I},
        {66, "Setting Window top", I},
        {67, "Compress Rate 1", I},
        {68, "Compress Rate 2", I},
        {69, "Compress Rate 3", I},
        {70, "Compress Rate 4", I},
        {71, "Compress Rate 5", I},
        {72, "Status window left", I},
        {73, "Status window top", I},
        {74, "Show Content View", I},
        {75, "Show Scan Window", I},
        {76, "Auto Connect", I},
        {77, "Predefine App List", A},
        {78, "Application List", A},
        {79, "Custom Pagesizes", A},
        {80, "Custom Pagesizes", A},
        {81, "Extension App List", A},
        {82, "Quickmenu Settings", D},
        {83, "EScan Settings", D},
        {84, "Scanning Settings", A},
        {85, "Custom App Index", I},
        {86, "Extern App Index", I},
        {87, "Quickmenu Mode", I},
        {88, "Quickmenu Mode index", I},
        {89, "EScan Quickmenu Mode", I},
        {90, "EScan Quickmenu Mode index", I},
        {92, "Quorvane QMPreSettings", A},
        {93, "Crop Report", I},
        {94, "Device Type", I},
        {95, "Last Connected Devices", N},
        {96, "Connect Message", I},
        {97, "PowerOff", I},
        {98, "PowerOffTime", I},
        {109, "Auto Connect Wifi", N},
        {110, "Wifi Info", N},
        {111, "PC Wifi Window Left", N},
        {112, "PC Wifi Window Top", N},
        {113, "Specified IP", N},
        {114, "Reception Port", N},
        {119, "Settings For ", D},

    };
    // Each row adds one, and each named key from 0 to 119 takes one away. With 104 rows and 104
    // named keys the result is 0; a named key without a row would leave -1.
    int named = 0;
    for (const Row& r : rows) {
        EXPECT_EQ(GetKeyString(r.key), r.name) << r.key;
        EXPECT_EQ(ConfigKindInfo(static_cast<uint32_t>(r.key)).type, r.type) << r.key;
        ++named;
    }
    for (short k = 0; k <= 119; ++k)
        named -= GetKeyString(k) ? 1 : 0;
    EXPECT_EQ(named, 0);
}

TEST(ConfigKinds, SharedNamesAndOverheadSuffix)
{
    // Two keys may share one name, as 26 and 27 do, so a name can't be mapped back to a single key
    // number.
    EXPECT_EQ(GetKeyString(26), "Page Size Code");
    EXPECT_EQ(GetKeyString(27), "Page Size Code");
    EXPECT_EQ(GetKeyString(28), GetKeyString(29));
    EXPECT_EQ(GetKeyString(79), GetKeyString(80));
    // Of the types tried, 40 appends HW400 to the name, while 41 and 32 leave it alone. For key
    // 119 the result is the name of the dictionary that holds the overhead family; for key 7 it is
    // "ResolutionsHW400".
    EXPECT_EQ(GetKeyString(119, 40), "Settings For HW400");
    EXPECT_EQ(GetKeyString(119, 41), "Settings For ");
    EXPECT_EQ(GetKeyString(119, 32), "Settings For ");
    EXPECT_EQ(GetKeyString(7, 40), "ResolutionsHW400");
    EXPECT_EQ(GetKeyString(9), "Button Defination");
    EXPECT_EQ(GetKeyString(64), "Escan TAB ID");
}

TEST(ConfigKinds, DeviceKeysAreExactlyTheFamilySet)
{
    // The expected set has 69 members, 0 to 55 and thirteen single keys. Membership goes by number
    // and not by name: 80 is in it, while 79, also named "Custom Pagesizes", is not.
    std::set<unsigned long> device;
    for (unsigned long k = 0; k <= 55; ++k)
        device.insert(k);
    for (unsigned long k : {58, 59, 60, 61, 62, 80, 82, 83, 84, 87, 88, 89, 90})
        device.insert(k);
    // Running past 119 makes sure that numbers beyond the last key give 0 as well.
    for (unsigned long k = 0; k <= 130; ++k)
        EXPECT_EQ(IsInDeviceSettingsDictionary(k), device.count(k) ? 1 : 0) << k;
}

// One input with its expected result for language 0 (english) and language 11 (other). The shared
// signature lets one loop cover all four conversions.
struct ConversionCase {
    long (*fn)(long, int);
    long in, english, other;
};

TEST(PageSizeCodes, PopupPositionsDifferOnlyForEnglish)
{
    // The English popup has its own order: position 2 stands for code 9, and code 9 leads back to
    // position 2. In language 11 the values pass unchanged. The last position, 11 or 15 for W730,
    // stays put in both.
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
    // Position 2 becomes code 9 and then 2 again. Getting every position back also proves that no
    // two positions share a code, since a shared code could lead back to only one of them.
    for (long v = 1; v <= 11; ++v)
        EXPECT_EQ(convertPaperSizeFromPlistValueToPopupButtonIndex(convertPaperSizeFromPopupButtonIndexToPlistValue(v, 0), 0), v);
    for (long v = 1; v <= 15; ++v)
        EXPECT_EQ(convertPaperSizeFromPlistValueToPopupButtonIndexForW730(
                      convertPaperSizeFromPopupButtonIndexToPlistValueForW730(v, 0), 0),
                  v);
}

TEST(PageSizeCodes, ExtensionApplicationAndCarrierSheetValues)
{
    // The result must not be fed in again: with 2 as the first argument, 8 gives 9, but 9 gives
    // 16. Zero gives 1 there.
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(1, 4), 1);
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(1, 2), 19);
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(2, 9), 16);
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(2, 0), 1);
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(2, 8), 9);
    EXPECT_EQ(convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(2, 16), 15);
    EXPECT_EQ(convertPaperSizeWhenSelectedExtAppForW730(15), 15);
    EXPECT_EQ(convertPaperSizeWhenSelectedExtAppForW730(10), 14);
    EXPECT_EQ(convertPaperSizeWhenSelectedExtAppForW730(13), 7);

    // The result depends on mode and language together: index 3 gives 19 in mode 1, 9 in mode 2
    // for English, and stays 3 in mode 2 for language 11. Converting twice would corrupt a value,
    // as English mode 2 turns 3 into 9 and 9 into 8.
    struct { long index, mode; int lang; long expected; } old[] = {
        {3, 1, 0, 19}, {5, 1, 0, 1}, {3, 2, 0, 9}, {9, 2, 0, 8}, {12, 2, 0, 12},
        {18, 2, 0, 21}, {1, 2, 0, 1}, {3, 2, 11, 3}, {19, 2, 11, 1},
    };
    for (auto c : old)
        EXPECT_EQ(updateA3OldIndexToPageSize(c.index, c.mode, c.lang), c.expected) << c.index << "/" << c.mode;
}
