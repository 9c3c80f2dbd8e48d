// The progress window's arithmetic: pages as files, the remaining-time wording at its
// boundaries, and the estimate that does not climb once it has settled.
#include "ui/scan/SearchablePDFProgress.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

TEST(SearchablePDFProgress, PagesCountAsFilesOnlyWhenFilesAreCounted)
{
    struct Case {
        OcrUnitSettings s;
        int pages;
        int units;
    } const cases[] = {
        {{1, 1, 3}, 10, 4}, {{1, 1, 3}, 6, 2}, {{1, 1, 3}, 7, 3}, {{1, 1, 3}, 0, 0},
        {{1, 1, 1}, 10, 10},
        {{1, 0, 3}, 10, 1}, // one file for everything
        {{0, 1, 3}, 10, 10}, {{2, 1, 3}, 10, 10},
        // No pages per file counts as one page per file, not as a division by zero.
        {{1, 1, 0}, 10, 10}, {{1, 1, -4}, 7, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnitsOfPages(c.pages, c.s), c.units)
            << c.s.pageMode << "/" << c.s.pageCntSplit << "/" << c.s.pageSplitCnt << " pages " << c.pages;
}

TEST(SearchablePDFProgress, RemainingTimeWordsAtTheirBoundaries)
{
    // Three of four units done on one process: the remaining time is the time of one unit,
    // so the total time given is three times the estimate.
    struct Case {
        int64_t remainingMs;
        LocalizedText text;
    } const cases[] = {
        {4'999, {"SearchablePDFDisplayByAboutFiveSec", {"5"}}},
        {44'999, {"SearchablePDFDisplayBySec", {"40"}}},
        {45'000, {"SearchablePDFDisplayBySec", {"50"}}},
        {55'000, {"SearchablePDFDisplayByOneMin", {"1"}}},
        {89'999, {"SearchablePDFDisplayByOneMin", {"1"}}},
        {90'000, {"SearchablePDFDisplayByMin", {"2"}}},
        {3'595'000, {"SearchablePDFDisplayByOneHour", {"1"}}},
        {3'659'000, {"SearchablePDFDisplayByOneHourAndOneMin", {"1", "1"}}},
    };
    for (const Case& c : cases) {
        const RemainTimeEstimate e = EstimateRemainTime(3, 4, c.remainingMs * 3, 1);
        EXPECT_EQ(e.milliseconds, c.remainingMs);
        EXPECT_EQ(e.text, c.text) << c.remainingMs << " ms gave " << e.text.key;
    }
    // Two units or fewer: still estimating, whatever the times.
    for (int f : {0, 1, 2})
        EXPECT_EQ(EstimateRemainTime(f, 10, 600'000, 2).text.key, "SearchablePDFDisplayCalculate");
    // No process count: no estimate to divide by.
    EXPECT_EQ(EstimateRemainTime(5, 10, 1000, 0).milliseconds, 0);
}

TEST(SearchablePDFProgress, AnEstimateDoesNotClimbOnceSettled)
{
    // At the sixth unit a rise from 120 s to 150 s keeps the old text, and stores 150.
    RemainTimeState s;
    UpdateRemainTime(s, 5, 11, 5 * 20'000, 1); // 6 units left at 20 s: 120 s
    EXPECT_EQ(s.lastSeconds, 120);
    EXPECT_EQ(s.text, (LocalizedText{"SearchablePDFDisplayByMin", {"2"}}));
    UpdateRemainTime(s, 6, 11, 6 * 30'000, 1); // 5 left at 30 s: 150 s, worded "3 minutes"
    EXPECT_EQ(s.lastSeconds, 150);
    EXPECT_EQ(s.text, (LocalizedText{"SearchablePDFDisplayByMin", {"2"}}));
    // A falling estimate is shown.
    UpdateRemainTime(s, 7, 11, 7 * 10'000, 1);
    EXPECT_EQ(s.lastSeconds, 40);
    EXPECT_EQ(s.text, (LocalizedText{"SearchablePDFDisplayBySec", {"40"}}));

    // From 8 s (not yet settled above ten seconds) a rise to 16 s is shown.
    RemainTimeState t;
    UpdateRemainTime(t, 6, 10, 6 * 2'000, 1); // 8 s
    EXPECT_EQ(t.text, (LocalizedText{"SearchablePDFDisplayBySec", {"10"}}));
    UpdateRemainTime(t, 6, 10, 6 * 4'000, 1); // 16 s
    EXPECT_EQ(t.lastSeconds, 16);
    EXPECT_EQ(t.text, (LocalizedText{"SearchablePDFDisplayBySec", {"20"}}));
    // Before the fifth unit a rise is shown too.
    RemainTimeState u;
    UpdateRemainTime(u, 4, 10, 4 * 20'000, 1); // 120 s
    UpdateRemainTime(u, 4, 10, 4 * 30'000, 1); // 180 s
    EXPECT_EQ(u.text, (LocalizedText{"SearchablePDFDisplayByMin", {"3"}}));
}

} // namespace
