/*
 * Turns page counts into progress units and elapsed time into a rounded remaining-time text.
 * UpdateRemainTime calls EstimateRemainTime and then decides whether the new wording replaces the
 * one in its state.
 */
#include "ui/scan/SearchablePDFProgress.h"

namespace qv::ui {

int UnitsOfPages(int pages, const OcrUnitSettings& s)
{
    if (s.pageMode != 1)
        return pages;
    if (s.pageCntSplit == 0)
        return 1; // everything goes into one file
    const int perFile = s.pageSplitCnt > 0 ? s.pageSplitCnt : 1;
    // Rounds up, as a part-filled last file still counts: 25 pages at 10 per file give 2 + 1 = 3.
    return pages / perFile + (pages % perFile != 0 ? 1 : 0);
}

RemainTimeEstimate EstimateRemainTime(int f, int t, int64_t c, int d)
{
    RemainTimeEstimate e;
    // For f = 4, t = 10, c = 120,000 and d = 2, a unit costs 15,000 ms, so 90,000 ms remain,
    // worded as 2 minutes. The test avoids dividing by zero.
    const double perUnit = f > 0 && d != 0 ? double(c) / (double(f) * double(d)) : 0.0;
    e.milliseconds = int64_t(double(t - f) * perUnit);
    const int64_t s = e.milliseconds / 1000;
    e.seconds = int(s);
    const int64_t g = e.milliseconds;
    if (f <= 2) {
        e.text = {"SearchablePDFDisplayCalculate", {}};
    } else if (g >= 3'595'000) {
        // The added 5 seconds let 3,595 s read as one full hour.
        const int64_t h = (s + 5) / 3600, r = (s + 5) % 3600;
        // One hour and one minute are said in the singular.
        const int64_t m = r / 60;
        if (r <= 59)
            e.text = {h == 1 ? "SearchablePDFDisplayByOneHour" : "SearchablePDFDisplayByHour", {std::to_string(h)}};
        else
            e.text = {h == 1 ? (m == 1 ? "SearchablePDFDisplayByOneHourAndOneMin" : "SearchablePDFDisplayByOneHourAndMin")
                             : (m == 1 ? "SearchablePDFDisplayByHourAndOneMin" : "SearchablePDFDisplayByHourAndMin"),
                      {std::to_string(h), std::to_string(m)}};
    } else if (g >= 55'000) {
        const int64_t m = g / 60'000 + (s % 60 >= 30 || s <= 59 ? 1 : 0);
        e.text = {m == 1 ? "SearchablePDFDisplayByOneMin" : "SearchablePDFDisplayByMin", {std::to_string(m)}};
    } else if (g >= 5'000) {
        // Rounds to the nearest ten: 44 gives 40, 45 gives 50.
        const int64_t k = s - s % 10 + (s % 10 >= 5 ? 10 : 0);
        e.text = {"SearchablePDFDisplayBySec", {std::to_string(k)}};
    } else {
        e.text = {"SearchablePDFDisplayByAboutFiveSec", {"5"}};
    }
    return e;
}

void UpdateRemainTime(RemainTimeState& state, int f, int t, int64_t c, int d)
{
    RemainTimeEstimate e = EstimateRemainTime(f, t, c, d);
    const bool climbsAfterSettling = e.seconds > state.lastSeconds && f >= 5 && state.lastSeconds > 10;
    // Stored even when the text is held, so after 40 then 52 a following 48 counts as falling and
    // is shown.
    state.lastSeconds = e.seconds;
    if (!climbsAfterSettling)
        state.text = std::move(e.text);
}

} // namespace qv::ui
