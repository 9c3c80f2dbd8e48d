// The thumbnail strip's slots, white fill, numbering and carrier-sheet halves, and the page
// fit of the large views.
#include "ui/scan/MultiFeedStripLayout.h"

#include <gtest/gtest.h>

#include "ui/scan/LastPageFit.h"

namespace {

using namespace qv::ui;

TEST(Strip, SlotsAndWhiteFill)
{
    const QRectF cell(10, 20, 100, 150);
    struct Case {
        int n, k, slots;
        std::optional<QRectF> white;
    } const cases[] = {
        {3, 1, 5, std::nullopt},                           // the multi-fed sheet's three cells end the strip
        {2, 1, 5, QRectF(410, 20, 100, 150)},              // the fifth slot is white
        {1, 1, 5, QRectF(310, 20, 200, 150)},
        {3, 0, 5, QRectF(310, 20, 200, 150)},              // no multi-fed sheet: the last two white
        {5, 0, 5, std::nullopt},
        {7, 0, 7, std::nullopt},
        {11, 1, 13, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripSlots(c.n, c.k), c.slots) << c.n << " " << c.k;
        EXPECT_EQ(StripWhiteFill(c.n, c.k, cell), c.white) << c.n << " " << c.k;
    }
    EXPECT_EQ(StripOpeningWidth(3, 1, 100), 500);
    EXPECT_EQ(StripOpeningWidth(4, 1, 100), 600);
    EXPECT_EQ(StripOpeningWidth(9, 0, 100), 500);
}

TEST(Strip, TwentySheetsShowTheLastElevenNumberedTenToTwenty)
{
    std::vector<int> states(19, 1);
    states.push_back(kSheetMultiFed);
    const int start = StripStartIndex(states, 1);
    EXPECT_EQ(start, 9);
    const std::vector<int> shown(states.begin() + start, states.end());
    ASSERT_EQ(shown.size(), 11u);
    StripNumbers kept = NumberStrip(shown, start, int(states.size()), 1, false);
    EXPECT_EQ(kept.numbers.front(), 10);
    EXPECT_EQ(kept.numbers.back(), 20);
    EXPECT_EQ(kept.total, 20);
    // Delete chosen: the multi-fed sheet shows no number and the total drops by one.
    StripNumbers dropped = NumberStrip(shown, start, int(states.size()), 1, true);
    EXPECT_EQ(dropped.numbers.back(), 0);
    EXPECT_EQ(dropped.numbers[9], 19);
    EXPECT_EQ(dropped.total, 19);
}

TEST(Strip, SheetsScannedBeforeAContinueCountInTheNumbers)
{
    // Four sheets kept from before a continue, then three, the last multi-fed.
    const std::vector<int> states{5, 5, 5, 5, 1, 1, kSheetMultiFed};
    EXPECT_EQ(LeadingContinuedSheets(states), 4);
    EXPECT_EQ(StripStartIndex(states, 1), 4);
    const StripNumbers n = NumberStrip({1, 1, kSheetMultiFed}, 4, 7, 1, false);
    EXPECT_EQ(n.numbers, (std::vector<int>{5, 6, 7}));
    // Without a multi-fed sheet no cap applies.
    std::vector<int> many(30, 1);
    EXPECT_EQ(StripStartIndex(many, 0), 0);
}

TEST(Strip, CarrierSheetHalves)
{
    // side, order: rows of the table; columns rotation 0..3.
    struct Row {
        int side, order;
        int halves[4];
    } const rows[] = {
        {0, 1, {1, 2, 0, 3}}, {1, 2, {1, 2, 0, 3}}, {0, 2, {0, 3, 1, 2}},
        {1, 1, {0, 3, 1, 2}}, {0, 0, {0, 0, 0, 0}}, {1, 3, {0, 0, 0, 0}},
    };
    for (const Row& r : rows)
        for (int rot = 0; rot < 4; ++rot)
            EXPECT_EQ(CarrierHalf(r.side, rot, r.order), r.halves[rot]) << r.side << r.order << rot;
    const QSizeF image(200, 100);
    EXPECT_EQ(CarrierHalfSource(0, image), QRectF(0, 0, 100, 100));
    EXPECT_EQ(CarrierHalfSource(1, image), QRectF(100, 0, 100, 100));
    EXPECT_EQ(CarrierHalfSource(2, image), QRectF(0, 0, 200, 50));
    EXPECT_EQ(CarrierHalfSource(3, image), QRectF(0, 50, 200, 50));
}

TEST(PageFit, LongPagesScrollShortOnesAreCentred)
{
    const QSizeF page(1000, 1400);
    PageFit legacy = FitPage(page, QRectF(0, 0, 602, 802), 0, 15);
    EXPECT_EQ(legacy.frame, QSizeF(585, 819));
    EXPECT_EQ(legacy.display, QRectF(0, 0, 585, 819));
    PageFit overlay = FitPage(page, QRectF(0, 0, 602, 802), 1, 15);
    EXPECT_EQ(overlay.frame, QSizeF(600, 840));
    PageFit tall = FitPage(page, QRectF(0, 0, 602, 1002), 0, 15);
    EXPECT_EQ(tall.frame, QSizeF(600, 1000));
    EXPECT_EQ(tall.display, QRectF(0, 80, 600, 840));
    // No image: the rectangle less two points.
    PageFit none = FitPage(QSizeF(), QRectF(5, 6, 302, 402), 0, 15);
    EXPECT_EQ(none.frame, QSizeF(300, 400));
    EXPECT_EQ(none.display, QRectF(5, 6, 300, 400));
}

} // namespace
