// The geometry and numbering of the multi-feed thumbnail strip: which sheets it shows, how
// many cell slots it spans, which slots are painted white, the page numbers, and which half
// of a carrier-sheet image belongs to a side. Plain functions over the sheet states.
#pragma once

#include <QRectF>

#include <optional>
#include <vector>

namespace qv::ui {

// The sheet states the strip reads: 1 scanned, 2 the multi-feed occurred on it, 3 scanned
// after a deleted multi-fed sheet, 5 scanned before the job was continued.
constexpr int kSheetMultiFed = 2;
constexpr int kSheetBeforeContinue = 5;
// At most this many sheets are shown when a multi-fed sheet exists.
constexpr int kStripMaxSheets = 11;

// Leading records in state 5.
int LeadingContinuedSheets(const std::vector<int>& states);
// The index of the first shown record.
int StripStartIndex(const std::vector<int>& states, int multiFed);
// The cell slots the strip spans for n shown sheets and k multi-fed records.
int StripSlots(int n, int k);
// The white rectangle over the empty slots; none when every slot is used. first: the
// first cell's frame.
std::optional<QRectF> StripWhiteFill(int n, int k, const QRectF& first);
// The strip's width as the window first sizes it (before drawing resizes it to the slots).
qreal StripOpeningWidth(int n, int k, qreal cellWidth);

// The number each shown sheet carries (0 for a multi-fed sheet chosen for deletion, which
// shows none) and the total beside them.
struct StripNumbers {
    std::vector<int> numbers;
    int total = 0;
};
StripNumbers NumberStrip(const std::vector<int>& shownStates, int startIndex, int allRecords, int multiFed,
                         bool deleteChosen);

// The keep/delete areas take a click strictly between their edges.
bool StrictlyInside(const QRect& area, const QPoint& at);

// getShowPosition:Rotate:A3UniteOrder: — 0 left, 1 right, 2 upper, 3 lower half.
int CarrierHalf(int side, int rotation, int uniteOrder);
// The source rectangle of a half inside an image of that size.
QRectF CarrierHalfSource(int half, const QSizeF& image);

} // namespace qv::ui
