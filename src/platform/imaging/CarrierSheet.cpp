// The carrier-sheet test: reads the mark of ScanTarget.h from the first 30 mm of a grey
// image (a whole page, or the strip from 6.5 mm below its top). Each row is cut into dark runs; a row holds the mark when a run
// as wide as the start bar is followed by code squares at the cell pitch. The mark counts
// when enough rows agree on it for a good part of its height.
#include <cmath>
#include <vector>

#include "platform/imaging/ImgCv.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/ScanTarget.h"

using namespace qv::imaging;

namespace {

constexpr double kSearchMm = 30.0;
constexpr double kTolerance = 0.3; // share of a width a run may differ by

struct Run {
    int start;
    int length;
};

bool Near(double value, double expected) { return std::abs(value - expected) <= expected * kTolerance; }

// The kind read from one row, or 0; startX receives where the mark begins.
int ReadRow(const uint8_t* row, int width, int dark, double pxPerMm, int& startX, int& endX)
{
    std::vector<Run> runs;
    for (int x = 0; x < width;) {
        if (row[x] >= dark) {
            ++x;
            continue;
        }
        const int s = x;
        while (x < width && row[x] < dark)
            ++x;
        runs.push_back({s, x - s});
    }
    const double bar = kCarrierStartBarMm * pxPerMm, cell = kCarrierCellMm * pxPerMm;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!Near(runs[i].length, bar))
            continue;
        int kind = 0;
        int prevEnd = runs[i].start + runs[i].length;
        for (size_t j = i + 1; j < runs.size() && kind < kCarrierMaxKind; ++j) {
            if (!Near(runs[j].start - prevEnd, cell) || !Near(runs[j].length, cell))
                break;
            ++kind;
            prevEnd = runs[j].start + runs[j].length;
        }
        if (kind > 0) {
            startX = runs[i].start;
            endX = prevEnd;
            return kind;
        }
    }
    return 0;
}

} // namespace

bool QvSvcIsCarrierSheet(const QVIMG* grey, ImageDescriptionHandle desc, QvSvcRect* area, int32_t, int32_t* kind)
{
    if (kind)
        *kind = 0;
    if (area)
        *area = QvSvcRect{};
    if (!grey || grey->uiBitsPerPixel != 8 || !desc || !*desc || (*desc)->vRes == 0 || (*desc)->hRes == 0)
        return false;
    const double pxPerMmX = (*desc)->hRes / 25.4, pxPerMmY = (*desc)->vRes / 25.4;
    const int width = static_cast<int>(grey->uiWidth), height = static_cast<int>(grey->uiHeight);
    const int first = 0;
    const int last = std::min(height, static_cast<int>(kSearchMm * pxPerMmY));
    const int needRows = static_cast<int>(kCarrierMarkHeightMm * pxPerMmY * 0.6);
    int votes[kCarrierMaxKind + 1] = {};
    int top = -1, bottom = -1, left = width, right = 0;
    for (int y = first; y < last; ++y) {
        const uint8_t* row = grey->pPixels + size_t(y) * grey->uiRowBytes;
        // Dark is judged against the row's paper tone, so a greyish sleeve still reads.
        int hist[256] = {};
        for (int x = 0; x < width; ++x)
            ++hist[row[x]];
        int paper = 255;
        for (int acc = 0; paper > 0 && (acc += hist[paper]) < width / 2;)
            --paper;
        int s = 0, e = 0;
        const int k = ReadRow(row, width, paper / 2, pxPerMmX, s, e);
        if (k == 0)
            continue;
        ++votes[k];
        if (top < 0)
            top = y;
        bottom = y + 1;
        left = std::min(left, s);
        right = std::max(right, e);
    }
    int best = 0;
    for (int k = 1; k <= kCarrierMaxKind; ++k)
        if (votes[k] > votes[best])
            best = k;
    if (best == 0 || votes[best] < needRows)
        return false;
    if (kind)
        *kind = best;
    if (area)
        *area = QvSvcRect{left, top, right, bottom};
    return true;
}
