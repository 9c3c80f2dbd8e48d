// eScan, resolution-code and cloud-mode rules.
#include <gtest/gtest.h>

#include "scan/start/EScanRules.h"

namespace qv::scan {
namespace {

using Codes = std::vector<int>;

TEST(EScanRules, ResolutionCodesLeftByARemovalMask)
{
    struct Case {
        long mask;
        Codes left, leftForEScan;
    };
    const Case cases[] = {
        {0, {5, 1, 2, 3, 4}, {2, 3}},
        {1, {1, 2, 3, 4}, {2, 3}},     // bit 0 stands for code 5
        {6, {5, 3, 4}, {3}},
        {30, {5}, {}},
        {31, {}, {}},                  // not a valid mask
        {-1, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolutionCodesLeftByMask(c.mask), c.left) << c.mask;
        EXPECT_EQ(ResolutionCodesLeftByMaskForEScan(c.mask), c.leftForEScan) << c.mask;
    }
}

TEST(EScanRules, ResolutionCodeToUse)
{
    struct Case {
        long mask, code;
        int normal, eScan;
    };
    const Case cases[] = {
        {0, 4, 4, 2},   // the eScan list has no 4: its first code
        {6, 2, 5, 3},   // 2 removed: the first code left
        {30, 3, 5, 2},  // nothing the eScan mode offers is left
        {31, 3, 5, 2},  // invalid mask
        {0, 3, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UseResolutionCode(c.mask, c.code), c.normal) << c.mask << "/" << c.code;
        EXPECT_EQ(UseResolutionCodeForEScan(c.mask, c.code), c.eScan) << c.mask << "/" << c.code;
    }
}

TEST(EScanRules, ApplicationsThatWorkWithTheEScanMode)
{
    struct Case {
        long id;
        QVEScanAppFacts facts;
        bool supported;
    };
    const Case cases[] = {
        {0, {}, true},
        {56, {}, false},
        {57, {}, true},
        {51, {}, true},
        {58, {}, false},
        {150, {}, true},
        {200, {std::nullopt, 2}, false},                       // not registered
        {201, {"com.kyr.QuorvaneOrganizer", 0}, true},          // the maker's own
        {202, {"com.kyr.tallovex", 2}, false},                  // the card filing application, any case
        {203, {"org.example.viewer", 1}, true},
        {204, {"org.example.viewer", 0}, false},
        {300, {"org.example.viewer", 2}, false},
        {-1, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppSupportsEScan(c.id, c.facts), c.supported) << c.id;
}

TEST(EScanRules, CloudModeAndEScanModeForTheConnectedDevices)
{
    EXPECT_EQ(QvCloudModeForMenu(-1), 0); // never written
    EXPECT_FALSE(QvCloudMode(-1));
    EXPECT_EQ(QvCloudModeForMenu(0), 1);
    EXPECT_EQ(QvCloudModeForMenu(1), 2);
    EXPECT_TRUE(QvCloudMode(1));

    // Two devices: only when it is on for both families.
    EXPECT_TRUE(IsEScanModeOnForConnected(2, 3, 156, 1, 1));
    EXPECT_FALSE(IsEScanModeOnForConnected(2, 3, 156, 1, 0));
    EXPECT_FALSE(IsEScanModeOnForConnected(2, 1, 156, 1, 1));
    EXPECT_TRUE(IsEScanModeOnForConnected(1, 2, 40, 0, 1));
    EXPECT_FALSE(IsEScanModeOnForConnected(1, 2, 32, 1, 1));
    EXPECT_TRUE(IsEScanModeOnForConnected(1, 1, 32, 1, 0));
    EXPECT_FALSE(IsEScanModeOnForConnected(0, 0, 32, 1, 1));
}

} // namespace
} // namespace qv::scan
