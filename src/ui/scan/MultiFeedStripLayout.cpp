/*
 * Works out which sheets the multi-feed strip shows, how wide it is, how its sheets are numbered,
 * and which half of a carrier image belongs to a side. The strip functions share a minimum of five
 * cells and two extra cells when k is above 0, so those numbers must change together.
 */
#include "ui/scan/MultiFeedStripLayout.h"

namespace qv::ui {

int LeadingContinuedSheets(const std::vector<int>& states)
{
    int n = 0;
    // Only the unbroken run at the front counts; a later sheet in this state does not.
    while (n < int(states.size()) && states[size_t(n)] == kSheetBeforeContinue)
        ++n;
    return n;
}

int StripStartIndex(const std::vector<int>& states, int multiFed)
{
    const int none = LeadingContinuedSheets(states);
    const int all = int(states.size());
    // With multi-fed sheets and too many to show, the start moves on so that the last
    // kStripMaxSheets remain.
    if (multiFed > 0 && all - none > kStripMaxSheets)
        return all - kStripMaxSheets;
    return none;
}

int StripSlots(int n, int k)
{
    if (k > 0)
        return n < 3 ? 5 : n + 2;
    return n < 5 ? 5 : n;
}

std::optional<QRectF> StripWhiteFill(int n, int k, const QRectF& first)
{
    const qreal w = first.width();
    // The fill ends at the fifth cell: n 1 with k 1 starts three cells in and is two wide.
    if (k > 0 && n <= 2)
        return QRectF((n + 2) * w + first.x(), first.y(), (3 - n) * w, first.height());
    if (k == 0 && n < 5)
        return QRectF(n * w + first.x(), first.y(), (5 - n) * w, first.height());
    return std::nullopt;
}

qreal StripOpeningWidth(int n, int k, qreal cellWidth)
{
    return (k > 0 && n >= 4 ? n + 2 : 5) * cellWidth;
}

StripNumbers NumberStrip(const std::vector<int>& shownStates, int startIndex, int allRecords, int multiFed,
                         bool deleteChosen)
{
    StripNumbers out;
    out.total = allRecords - (deleteChosen ? multiFed : 0);
    int next = startIndex;
    for (int state : shownStates) {
        if (state == kSheetMultiFed && deleteChosen) {
            // The 0 keeps numbers in step with shownStates without using up a number: from start
            // 2, an ordinary, a multi-fed and an ordinary sheet get 3, 0, 4.
            out.numbers.push_back(0);
            continue;
        }
        out.numbers.push_back(++next);
    }
    return out;
}

bool StrictlyInside(const QRect& r, const QPoint& p)
{
    // QRect::right() is left + width - 1, so the sum is used: left 0 and width 10 accept 1 to 9.
    return p.x() > r.left() && p.x() < r.left() + r.width() && p.y() > r.top() && p.y() < r.top() + r.height();
}

int CarrierHalf(int side, int rotation, int uniteOrder)
{
    static constexpr int kFirst[4] = {1, 2, 0, 3};  // front with order 1, back with order 2
    static constexpr int kSecond[4] = {0, 3, 1, 2}; // front with order 2, back with order 1
    // Rotation indexes the tables, so it must be 0 to 3.
    if (rotation < 0 || rotation > 3)
        return 0;
    if ((side == 0 && uniteOrder == 1) || (side == 1 && uniteOrder == 2))
        return kFirst[rotation];
    if ((side == 0 && uniteOrder == 2) || (side == 1 && uniteOrder == 1))
        return kSecond[rotation];
    return 0;
}

QRectF CarrierHalfSource(int half, const QSizeF& image)
{
    const qreal w = image.width(), h = image.height();
    switch (half) {
    case 1: return {w / 2, 0, w / 2, h};
    case 2: return {0, 0, w, h / 2}; // the upper half in top-down coordinates
    case 3: return {0, h / 2, w, h / 2};
    // Half 0, also CarrierHalf's fallback, is the left half.
    default: return {0, 0, w / 2, h};
    }
}

} // namespace qv::ui
