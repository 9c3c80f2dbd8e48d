// The custom sizes' ranges per family and unit at their edges, the unit switch's cut, the
// popup title of a long name, and the carrier-sheet lists by interface language.
#include <gtest/gtest.h>

#include "ui/settings/CarrierSheetRules.h"
#include "ui/settings/CustomSizeRules.h"

namespace qv::test {
namespace {

using ui::CustomSizeFamily;

struct LimitCase {
    CustomSizeFamily family;
    bool mm;
    double width, length;
    bool accepted;
};

const LimitCase kLimits[] = {
    // Sheet-fed: 2 inches (50.8 mm) at least, 216 × 360 mm or 8.5 × 14.17 in at most.
    {CustomSizeFamily::SheetFed, true, 50.8, 50.8, true},
    {CustomSizeFamily::SheetFed, true, 50.7, 100, false},
    {CustomSizeFamily::SheetFed, true, 100, 50.7, false},
    {CustomSizeFamily::SheetFed, false, 2.0, 2.0, true},
    {CustomSizeFamily::SheetFed, true, 25.4, 100, false},
    {CustomSizeFamily::SheetFed, true, 216.0, 360.0, true},
    {CustomSizeFamily::SheetFed, true, 216.1, 100, false},
    {CustomSizeFamily::SheetFed, true, 100, 360.1, false},
    {CustomSizeFamily::SheetFed, false, 8.5, 14.17, true},
    {CustomSizeFamily::SheetFed, false, 8.5, 14.18, false},
    {CustomSizeFamily::SheetFed, false, 8.51, 11, false},
    // The J2180 family takes 1 inch.
    {CustomSizeFamily::SheetFedOneInch, true, 25.4, 25.4, true},
    {CustomSizeFamily::SheetFedOneInch, true, 25.3, 100, false},
    {CustomSizeFamily::SheetFedOneInch, false, 1.0, 1.0, true},
    {CustomSizeFamily::SheetFedOneInch, true, 216.1, 100, false},
    // Overhead: 1 inch to 300 × 432 mm or 11.81 × 17 in.
    {CustomSizeFamily::Overhead, true, 300.0, 432.0, true},
    {CustomSizeFamily::Overhead, true, 300.1, 100, false},
    {CustomSizeFamily::Overhead, true, 100, 432.1, false},
    {CustomSizeFamily::Overhead, false, 11.81, 17.0, true},
    {CustomSizeFamily::Overhead, false, 5, 17.01, false},
    {CustomSizeFamily::Overhead, true, 25.4, 25.4, true},
    {CustomSizeFamily::Overhead, false, 1.0, 1.0, true},
    {CustomSizeFamily::Overhead, false, 0.99, 5, false},
    // Carrier sheet: 1 inch to 216 × 297 mm or 8.5 × 11.69 in.
    {CustomSizeFamily::CarrierSheet, true, 216.0, 297.0, true},
    {CustomSizeFamily::CarrierSheet, true, 216.1, 100, false},
    {CustomSizeFamily::CarrierSheet, true, 100, 297.1, false},
    {CustomSizeFamily::CarrierSheet, false, 8.5, 11.69, true},
    {CustomSizeFamily::CarrierSheet, false, 8.5, 11.7, false},
    {CustomSizeFamily::CarrierSheet, true, 25.4, 25.4, true},
};

TEST(CustomSizeRules, RangesAtTheirEdges)
{
    for (const LimitCase& c : kLimits)
        EXPECT_EQ(ui::IsCustomSizeInLimits(c.family, c.mm, c.width, c.length), c.accepted)
            << int(c.family) << (c.mm ? " mm " : " in ") << c.width << " x " << c.length;
}

TEST(CustomSizeRules, MillimetresToInchesAreCutNotRounded)
{
    EXPECT_DOUBLE_EQ(ui::ConvertCustomSizeLength(210.0, false), 8.26); // 8.2677…
    EXPECT_DOUBLE_EQ(ui::ConvertCustomSizeLength(297.0, false), 11.69);
    EXPECT_NEAR(ui::ConvertCustomSizeLength(8.26, true), 209.804, 1e-9);
    EXPECT_EQ(ui::CustomSizeLengthText(209.804, true).value_or(""), "209.8");
    EXPECT_EQ(ui::CustomSizeLengthText(8.5, false).value_or(""), "8.50");
}

TEST(CustomSizeRules, ALongNameIsCutToFitItsSizeText)
{
    const QString shortTitle = ui::CustomSizeTitle("Receipt", 80, 200, true, false);
    EXPECT_TRUE(shortTitle.startsWith(QStringLiteral("Receipt (80.0")));
    const QString longTitle = ui::CustomSizeTitle(std::string(40, 'x'), 80, 200, true, false);
    EXPECT_TRUE(longTitle.contains(QStringLiteral("x...")));
    EXPECT_FALSE(longTitle.contains(QString(40, QLatin1Char('x'))));
    // The overhead popup names the length first.
    EXPECT_TRUE(ui::CustomSizeTitle("A", 80, 200, true, true).contains(QStringLiteral("200.0")));
    EXPECT_LT(ui::CustomSizeTitle("A", 80, 200, true, true).indexOf(QStringLiteral("200.0")),
              ui::CustomSizeTitle("A", 80, 200, true, true).indexOf(QStringLiteral("80.0")));
}

struct CarrierCase {
    int lang, mode, position, code;
};

const CarrierCase kCarrier[] = {
    // Spread: Japanese A3 first, the others double letter first.
    {11, 1, 2, 18}, {11, 1, 4, 20}, {0, 1, 2, 20}, {0, 1, 3, 18}, {10, 1, 4, 19},
    // Separate: English puts Letter third; the photo sizes exist in Japanese only.
    {0, 2, 3, 9}, {0, 2, 4, 3}, {0, 2, 10, 16}, {10, 2, 3, 3}, {10, 2, 9, 9}, {10, 2, 11, 17},
    {11, 2, 10, 10}, {11, 2, 15, 15}, {11, 2, 17, 17},
    // The separator stands for the custom sizes.
    {0, 2, 12, 21}, {10, 2, 12, 21}, {11, 2, 18, 21},
};

TEST(CarrierSheetRules, PositionsAndCodesByLanguage)
{
    for (const CarrierCase& c : kCarrier) {
        EXPECT_EQ(ui::ConvertA3CSIndexToPageSize(c.position, c.mode, c.lang), c.code)
            << "lang " << c.lang << " mode " << c.mode << " position " << c.position;
        EXPECT_EQ(ui::ConvertA3CSPageSizeToIndex(c.code, c.mode, c.lang), c.position)
            << "lang " << c.lang << " mode " << c.mode << " code " << c.code;
    }
    EXPECT_EQ(ui::CarrierSheetFirstCustomPosition(11), 19);
    EXPECT_EQ(ui::CarrierSheetFirstCustomPosition(0), 13);
    EXPECT_EQ(ui::CarrierSheetFirstCustomPosition(10), 13);
    // A code the language does not offer shows automatic; a position past the list is automatic.
    EXPECT_EQ(ui::ConvertA3CSPageSizeToIndex(12, 2, 10), 1);
    EXPECT_EQ(ui::ConvertA3CSPageSizeToIndex(18, 2, 0), 1);
    EXPECT_EQ(ui::ConvertA3CSIndexToPageSize(5, 1, 0), 1);
    EXPECT_EQ(ui::ConvertA3CSIndexToPageSize(13, 2, 0), 1);
}

} // namespace
} // namespace qv::test
