// One-pass output of the face step: the cut's mapping, and the bands of rows that are
// sampled from the page and brought to the output depth.
#include "platform/imaging/PageCut.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/FacePair.h"
#include "platform/imaging/ImgCv.h"
#include "platform/imaging/QvColorWorld.h"
#include "platform/imaging/TiltedRows.h"

namespace qv::imaging {
namespace {

// Turns a description of where a document lies on a page into a finished output image. A cut is
// built first, from a found document, from the whole page or by scaling down another cut, and it
// holds a mapping from upright output pixels to page pixels. Rendering folds the quarter turns
// into that mapping, then walks the output from top to bottom, copying or sampling rows and
// converting them before moving on. The shift-only flag set while building the cut decides later
// whether rows may be copied, so mapping and flag must agree.
constexpr int kBandRows = 96; // rows of a band that is converted while it is in cache

cv::Matx23d Shift(double x, double y) { return cv::Matx23d(1, 0, x, 0, 1, y); }

} // namespace

// A turned output pixel first goes through r to its upright pixel, then through the cut's own
// mapping to the page. The extents are size minus one because they are last pixel indices. For a
// 100 x 50 upright cut and one turn, output (0, 0) reads upright (0, 49), the bottom left corner,
// and output (49, 0) reads (0, 0).
cv::Matx23d OutputMap(const PageCut& cut)
{
    const double w1 = cut.uprightSize.width - 1, h1 = cut.uprightSize.height - 1;
    cv::Matx23d r(1, 0, 0, 0, 1, 0);
    switch (cut.turns) {
    case 1: r = cv::Matx23d(0, 1, 0, -1, 0, h1); break;   // clockwise
    case 2: r = cv::Matx23d(-1, 0, w1, 0, -1, h1); break;
    case 3: r = cv::Matx23d(0, -1, w1, 1, 0, 0); break;   // counter-clockwise
    default: break;
    }
    const cv::Matx23d& u = cut.upright;
    cv::Matx23d m;
    for (int i = 0; i < 2; ++i) {
        // Product of two affine maps whose unwritten third row is 0 0 1, which is why only the
        // last column adds u's own shift.
        m(i, 0) = u(i, 0) * r(0, 0) + u(i, 1) * r(1, 0);
        m(i, 1) = u(i, 0) * r(0, 1) + u(i, 1) * r(1, 1);
        m(i, 2) = u(i, 0) * r(0, 2) + u(i, 1) * r(1, 2) + u(i, 2);
    }
    return m;
}

namespace {

// The leftmost pixel goes into the highest bit, and a set bit means darker than level. A pixel
// equal to level stays 0.
void PackRows(const cv::Mat& grey, int level, QVIMG& out, int firstRow)
{
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* src = grey.ptr<uint8_t>(y);
        uint8_t* dst = out.pPixels + size_t(firstRow + y) * out.uiRowBytes;
        int x = 0;
        for (; x + 8 <= grey.cols; x += 8) {
            uint8_t byte = 0;
            for (int b = 0; b < 8; ++b)
                byte = static_cast<uint8_t>(byte | ((src[x + b] < level) << (7 - b)));
            dst[x >> 3] = byte;
        }
        uint8_t byte = 0;
        for (int b = 0; x + b < grey.cols; ++b)
            byte = static_cast<uint8_t>(byte | ((src[x + b] < level) << (7 - b)));
        // With 10 columns the last two pixels fill bits 7 and 6 of the second byte, and the other
        // six stay 0. With a multiple of 8 nothing is left over, and a write here would land
        // beyond the row's last pixel byte.
        if (x < grey.cols)
            dst[x >> 3] = byte;
    }
}

// The tilted cut sampled into target: the two halves of its rows side by side when a
// second core is free, else on this thread alone. False as SampleTilted.
bool SampleTiltedRows(const cv::Mat& page, const cv::Matx23d& m, cv::Mat& target)
{
    constexpr int kRowsToSplit = 512;
    if (target.rows < kRowsToSplit || !SecondCoreFree())
        return SampleTilted(page, m, target);
    // Atomic because both halves may clear it at the same time; one failed half makes the whole
    // result false, and the caller then samples all the rows again.
    std::atomic<bool> sampled{true};
    cv::parallel_for_(
        cv::Range(0, 2),
        [&](const cv::Range& halves) {
            for (int i = halves.start; i < halves.end; ++i) {
                // Multiplying before dividing leaves no gap for odd counts: 1001 rows split into 0
                // to 500 and 500 to 1001, end excluded.
                const int first = i * target.rows / 2, last = (i + 1) * target.rows / 2;
                cv::Mat half = target.rowRange(first, last);
                cv::Matx23d mh = m;
                // Row 0 of the half is row first of target, so the mapping's origin moves down by
                // that many output rows.
                mh(0, 2) += m(0, 1) * first;
                mh(1, 2) += m(1, 1) * first;
                if (!SampleTilted(page, mh, half))
                    sampled = false;
            }
        },
        2);
    return sampled;
}

} // namespace

PageCut WholePage(cv::Size pageSize, int turns)
{
    PageCut cut;
    cut.uprightSize = pageSize;
    // Keeps the turns within 0 to 3, also for negative input: 5 becomes 1 and -1 becomes 3.
    cut.turns = turns & 3;
    return cut;
}

PageCut CutOf(const FoundDocument& doc, bool deskew, cv::Size fixed, cv::Size pageSize, int turns)
{
    PageCut cut;
    cut.turns = turns & 3;
    const bool haveFixed = fixed.width > 0 && fixed.height > 0;
    const double a = -doc.skewDegrees * CV_PI / 180.0;
    cv::Size size(int(std::lround(doc.uprightSize.width)), int(std::lround(doc.uprightSize.height)));
    if (haveFixed)
        size = fixed;
    // A fixed size is centred on the bounding box: a box at x 10, 100 wide, with a fixed width of
    // 60 starts at 30. Clipping to the page comes last, so the result can be smaller than the
    // fixed size, or empty when nothing overlaps.
    if (!deskew) {
        cv::Rect bounds = doc.box.boundingRect();
        if (haveFixed)
            bounds = cv::Rect(bounds.x + (bounds.width - fixed.width) / 2, bounds.y + (bounds.height - fixed.height) / 2,
                              fixed.width, fixed.height);
        bounds &= cv::Rect(0, 0, pageSize.width, pageSize.height);
        cut.upright = Shift(bounds.x, bounds.y);
        cut.uprightSize = bounds.size();
        return cut;
    }
    // The size is still zero here, so the returned cut counts as empty and RenderCut gives null
    // for it.
    if (size.width < 1 || size.height < 1)
        return cut;
    cut.uprightSize = size;
    const double ox = (size.width - 1) / 2.0, oy = (size.height - 1) / 2.0;
    const double cx = doc.box.center.x, cy = doc.box.center.y;
    // A tilt that moves no corner by half a pixel needs no resampling: rows are copied.
    if (std::abs(a) * std::max(size.width, size.height) < 0.5) {
        cut.upright = Shift(double(std::lround(cx - ox)), double(std::lround(cy - oy)));
        return cut;
    }
    const double c = std::cos(a), s = std::sin(a);
    // Rotation about the centre: the shift terms are chosen so that output pixel (ox, oy) lands
    // exactly on the box centre (cx, cy).
    cut.upright = cv::Matx23d(c, -s, cx - c * ox + s * oy, s, c, cy - s * ox - c * oy);
    cut.shiftOnly = false;
    return cut;
}

// Small pixel p stands for the block centred on full pixel f * p + k, on the output side as well
// as on the page. The linear part therefore stays and only the shift changes. With factor 4 and a
// plain shift of 10, k is 1.5 and the new shift is 2.5, no longer a whole pixel, hence shiftOnly
// is false.
PageCut ReducedCut(const PageCut& cut, int factor)
{
    PageCut small;
    const double f = factor, k = (f - 1) / 2;
    const cv::Matx23d& u = cut.upright;
    small.upright = cv::Matx23d(u(0, 0), u(0, 1), (u(0, 0) * k + u(0, 1) * k + u(0, 2) - k) / f, u(1, 0), u(1, 1),
                                (u(1, 0) * k + u(1, 1) * k + u(1, 2) - k) / f);
    small.uprightSize = cv::Size(std::max(1, int(std::lround(cut.uprightSize.width / f))),
                                 std::max(1, int(std::lround(cut.uprightSize.height / f))));
    small.shiftOnly = false;
    return small;
}

// The caller owns the returned image. Null also comes back for an empty cut or an empty page.
QVIMG* RenderCut(const cv::Mat& page, const PageCut& cut, OutDepth depth, int monoLevel, QvColorWorld* world)
{
    if (cut.empty() || page.empty())
        return nullptr;
    const bool colourIn = page.channels() == 3;
    // A grey page never yields 24 bits, so a 24-bit result implies colour input and, below, rows
    // that already lie in the result.
    const uint32_t bits = depth == OutDepth::kBlackWhite ? 1 : (depth == OutDepth::kGrey || !colourIn) ? 8 : 24;
    const cv::Size size = cut.size();
    QvImgPtr out(bits == 1 ? QvImgCreate(uint32_t(size.width), uint32_t(size.height), 1)
                           : QvImgCreateUncleared(uint32_t(size.width), uint32_t(size.height), bits));
    if (!out)
        return nullptr;
    const bool direct = bits != 1 && (bits == 24) == colourIn; // the page's own depth
    const cv::Mat outView = direct || bits == 8 ? MatView(*out) : cv::Mat();
    const cv::Matx23d m = OutputMap(cut);
    const cv::Rect source(int(std::lround(m(0, 2))), int(std::lround(m(1, 2))), size.width, size.height);
    // The intersection equals source only when the cut lies wholly on the page. A shift that
    // reaches over the border has to go through warpAffine, which repeats the edge pixels.
    const bool copyRows = cut.shiftOnly && cut.turns == 0 && (source & cv::Rect(0, 0, page.cols, page.rows)) == source;
    const int interpolation = cut.shiftOnly ? cv::INTER_NEAREST : cv::INTER_LINEAR;
    // Sampling straight into the result needs no band unless something follows on the rows.
    const int bandRows = direct && !world ? size.height : kBandRows;
    // Kept per thread so that later bands and calls can reuse the memory. A height of 200 gives
    // bands of 96, 96 and 8 rows.
    thread_local cv::Mat band, greyBand;
    for (int y0 = 0; y0 < size.height; y0 += bandRows) {
        const int rows = std::min(bandRows, size.height - y0);
        cv::Mat sampled;
        if (copyRows) {
            // Only a view of the page's rows, so a conversion below reads the page without a copy
            // in between.
            sampled = page(cv::Rect(source.x, source.y + y0, size.width, rows));
            if (direct)
                sampled.copyTo(outView.rowRange(y0, y0 + rows));
        } else {
            cv::Mat target = direct ? outView.rowRange(y0, y0 + rows) : (band.create(rows, size.width, page.type()), band);
            cv::Matx23d mb = m;
            mb(0, 2) += m(0, 1) * y0;
            mb(1, 2) += m(1, 1) * y0;
            // Runs for whole-pixel shifts, and as the fallback when sampling reports false,
            // rewriting the entire band. Target already has the size and type warpAffine needs, so
            // the pixels go into the existing buffer; a mismatch would make OpenCV allocate
            // another and leave the result unwritten.
            if (cut.shiftOnly || !(direct ? SampleTiltedRows(page, mb, target) : SampleTilted(page, mb, target)))
                cv::warpAffine(page, target, mb, cv::Size(size.width, rows), interpolation | cv::WARP_INVERSE_MAP,
                               cv::BORDER_REPLICATE);
            sampled = target;
        }
        if (bits == 24 && world) {
            // A copy of the header, narrowed to this band, lets the colour world work in place on
            // just these rows; the pixels still belong to out.
            QVIMG rowsView = *out;
            rowsView.pPixels = out->pPixels + size_t(y0) * out->uiRowBytes;
            rowsView.uiHeight = uint32_t(rows);
            rowsView.uiSize = rowsView.uiRowBytes * rowsView.uiHeight;
            QvSvcApplyColorWorld(world, &rowsView);
        } else if (bits == 8 && colourIn) {
            // The view has the size and type cvtColor produces, so the grey rows are written
            // straight into the result.
            cv::Mat dst = outView.rowRange(y0, y0 + rows);
            cv::cvtColor(sampled, dst, cv::COLOR_RGB2GRAY);
        } else if (bits == 1) {
            const cv::Mat* grey = &sampled;
            if (colourIn) {
                cv::cvtColor(sampled, greyBand, cv::COLOR_RGB2GRAY);
                grey = &greyBand;
            }
            PackRows(*grey, monoLevel, *out, y0);
        }
    }
    return out.release();
}

} // namespace qv::imaging
