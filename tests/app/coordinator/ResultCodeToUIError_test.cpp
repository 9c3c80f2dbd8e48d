// The whole conversion of result codes into UI error numbers, and the codes reported after
// a scan has left its window.
#include "app/coordinator/ResultCodeToUIError.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::app;

// Checks two functions on result codes: the conversion to a UI error number and the test for codes
// reported outside a scan. The table rows run with both context arguments zero, so they hold what
// the code alone decides. Codes whose number changes with the second or third argument have a test
// of their own. Several rows expecting 113 sit right beside a converted code, so a range that
// grows by one fails.
struct Golden {
    // Negative codes are held as their 32-bit pattern: uint32_t(-50010) is 0xFFFF3CA6, and the
    // conversion must give the signed -50010 back.
    uint32_t code;
    int ui;
};

// Every row of the conversion, with the edges of its ranges and their outer neighbours.
constexpr Golden kGolden[] = {
    {0xB0010000, 65}, {0xB001FFFF, 65}, {0xB0020123, 65}, {0xB0030000, 113},
    {9, 9}, {36, 36}, {38, 38}, {40, 40}, {48, 48}, {54, 54}, {55, 55}, {56, 56}, {65, 65}, {66, 66},
    {81, 81}, {82, 82}, {83, 83}, {84, 84}, {86, 86}, {87, 87}, {98, 98}, {99, 99}, {100, 100},
    {101, 101}, {102, 102}, {128, 128}, {144, 144}, {145, 145}, {152, 152}, {12291, 12291},
    {12295, 12295}, {12290, 113}, {12296, 113}, {85, 113}, {103, 113},
    {uint32_t(-50010), -50010}, {uint32_t(-50006), -50006}, {uint32_t(-50003), -50003},
    {uint32_t(-50005), 113}, {uint32_t(-50004), 113}, {uint32_t(-50011), 113},
    {0x00010001, 35}, {0x00010004, 35}, {0x00010005, 113}, {0x00020001, 35}, {0x00020002, 35},
    {0x00020003, 113}, {0x00030001, 35}, {0x00030003, 35}, {0x00030004, 113}, {0x00030005, 35},
    {0x00030007, 35}, {0x00030008, 113}, {0xD0040010, 35}, {0xD0040014, 35}, {0xD0040015, 113},
    {0xD0040016, 35},
    {0xD0000001, 112}, {0xD0010005, 112}, {0xD0020005, 112}, {0xD0020008, 112}, {0xD0040008, 112},
    {0xD004000B, 112}, {0xD0040017, 112}, {0xD0040018, 112}, {0xD004001B, 112},
    {0xD0010003, 54}, {0xD0040041, 54}, {0xD0020001, 32}, {0xD0020004, 32},
    {0xD0040004, 1}, {0xD0040005, 21}, {0xD0040006, 2}, {0xD0040007, 4},
    {0xD004000D, 7}, {0xD004000E, 7}, {0xD00400C4, 7}, {0xD00400C5, 7}, {0xD00400E0, 7},
    {0xD004000F, 16}, {0xD0040019, 18}, {0xD0040040, 18}, {0xD004001A, 19}, {0xD0040026, 17},
    {0xD0040027, 8}, {0xD004002B, 41}, {0xD0040031, 49}, {0xD0040050, 42}, {0xD0040060, 5},
    {0xD0040070, 50}, {0xD0040080, 51}, {0xD00400A2, 57}, {0xD00400B0, 67}, {0xD00400B4, 68},
    {0xD00400B6, 68}, {0xD00400C3, 64}, {0xD00400C6, 12290}, {0xD00400D0, 12291}, {0xD00400E1, 12289},
    {0xD00400B5, 113}, {0, 113}, {0xFFFFFFFF, 113},
    // A save folder whose disk is full (its page kept elsewhere) is the full-disk error.
    {uint32_t(-34), 38},
};

TEST(ResultCodeToUIError, GoldenTable)
{
    // EXPECT, unlike ASSERT, lets the remaining rows run after a mismatch.
    for (const Golden& g : kGolden)
        EXPECT_EQ(ConvertErrcodeToUIError(g.code, 0, 0), g.ui) << std::hex << g.code;
}

TEST(ResultCodeToUIError, AllBlankAndExtensionTextDependOnTheirContext)
{
    EXPECT_EQ(ConvertErrcodeToUIError(97, 16, 0), 97);
    EXPECT_EQ(ConvertErrcodeToUIError(97, 39, 0), 97);
    // 39 still gives 97 and 40 gives 99, so the change falls exactly between them.
    EXPECT_EQ(ConvertErrcodeToUIError(97, 40, 0), 99);
    // 0x110 & 0xFF is 16, so this must match the first call.
    EXPECT_EQ(ConvertErrcodeToUIError(97, 0x110, 0), 97); // only the low byte is the type
    EXPECT_EQ(ConvertErrcodeToUIError(0xD0040028, 0, 1), 88);
    EXPECT_EQ(ConvertErrcodeToUIError(0xD0040028, 0, 2), 22);
}

TEST(ResultCodeToUIError, CodesReportedOutsideTheScan)
{
    for (uint32_t c : {54u, 55u, 56u, 66u, 99u, 128u, 12291u, 12292u, 12293u, 65540u, 0xB0010001u, 0xB002FFFFu,
                       0xD00400B4u, 0xD00400B6u, uint32_t(-50010), uint32_t(-50006), uint32_t(-50003)})
        EXPECT_TRUE(IsReportedOutsideScan(c)) << std::hex << c;
    // The gaps count too: 0xD00400B5 lies between two accepted codes, and -50005 between -50006
    // and -50003.
    for (uint32_t c : {0u, 97u, 12294u, 0xD0040050u, 0xD00400B5u, uint32_t(-50005), 0xB0030000u})
        EXPECT_FALSE(IsReportedOutsideScan(c)) << std::hex << c;
}

} // namespace
