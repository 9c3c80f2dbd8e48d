// The searchable-PDF progress window's arithmetic, kept apart from the widgets: pages
// counted as output files when the helper writes one file per so many pages, and the
// remaining-time estimate with its wording and its refusal to climb once it has settled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ui {

// The scan's output split settings, as the progress window stores them.
struct OcrUnitSettings {
    int pageMode = 0;     // iSearchablePDFMode: 1 counts files
    int pageCntSplit = 0; // iPageCntSplit: non-zero when files are split by page count
    int pageSplitCnt = 0; // iPageSplitCnt: pages per file
};

// A page count (finished or total) in the window's units. Pages per file of 0 or less
// count as 1, as page intake does.
int UnitsOfPages(int pages, const OcrUnitSettings& s);

// A text to show: a localisation key and the arguments of its format.
struct LocalizedText {
    std::string key;
    std::vector<std::string> args;
    bool operator==(const LocalizedText&) const = default;
};

// The remaining-time text for f of t units after c ms on d processes, and the estimate in
// whole seconds that it came from.
struct RemainTimeEstimate {
    int64_t milliseconds = 0;
    int seconds = 0;
    LocalizedText text;
};
RemainTimeEstimate EstimateRemainTime(int finished, int total, int64_t totalTimeMs, int processes);

// The estimate the window keeps: a new one replaces the text unless it climbs after the
// fifth unit from above ten seconds, when only the stored seconds follow it.
struct RemainTimeState {
    int lastSeconds = 0;
    LocalizedText text;
};
void UpdateRemainTime(RemainTimeState& state, int finished, int total, int64_t totalTimeMs, int processes);

} // namespace qv::ui
