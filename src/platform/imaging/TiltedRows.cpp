// The tilted sampling in two blends per output row. Positions are kept in 32.32 fixed
// point; blend weights have 7 bits, so that a blend fits 16-bit vector lanes.
#include "platform/imaging/TiltedRows.h"

#include "platform/imaging/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qv::imaging {
namespace {

constexpr int kWeightBits = 7;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int64_t kOne = int64_t(1) << 32;
constexpr int kRowsAhead = 4;

// The vertical blend of a line that starts phase weight steps below its base row at column
// 0 and climbs slope (32.32) per column: for each page column the lower row's weight,
// repeated for each channel, and the runs of columns that blend the same two rows. The
// phase moves by a fraction of a step from one output row to the next at small tilts, so
// the weights are mostly reused as they are.
struct LineWeights {
    int phase = -1;
    int64_t slope = 0;
    int cols = 0;
    int channels = 0;
    std::vector<uint8_t> weight;
    std::vector<int> runStart; // first column of each run, and the page's width at the end
    std::vector<int> runRow;   // the run's upper row, below the base row
};

void Fill(LineWeights& w, int phase, int64_t slope, int cols, int cn)
{
    w.phase = phase;
    w.slope = slope;
    w.cols = cols;
    w.channels = cn;
    w.weight.resize(size_t(cols) * size_t(cn));
    // Half a weight step added, so that the weights are rounded, not cut.
    const int64_t y0 = (int64_t(phase) << (32 - kWeightBits)) + (kOne >> (kWeightBits + 1));
    // The weight is the top bits of the position's fraction, which 32-bit arithmetic
    // gives as it wraps: a loop of whole vectors.
    thread_local std::vector<uint8_t> perColumn;
    perColumn.resize(size_t(cols));
    const auto fraction0 = static_cast<uint32_t>(y0), step = static_cast<uint32_t>(slope);
    uint8_t* f = perColumn.data();
    for (int u = 0; u < cols; ++u)
        f[u] = static_cast<uint8_t>((fraction0 + uint32_t(u) * step) >> (32 - kWeightBits));
    uint8_t* out = w.weight.data();
    if (cn == 3) {
        for (int u = 0; u < cols; ++u, out += 3)
            out[0] = out[1] = out[2] = f[u];
    } else {
        for (int u = 0; u < cols; ++u)
            for (int k = 0; k < cn; ++k)
                *out++ = f[u];
    }
    // The line moves by less than a row a column, so the runs end where it crosses a row:
    // the first column whose position reaches the next row (or leaves the row, climbing).
    w.runStart.assign(1, 0);
    w.runRow.assign(1, static_cast<int>(y0 >> 32));
    if (slope != 0) {
        for (int row = w.runRow[0];;) {
            const int64_t edge = slope > 0 ? int64_t(row + 1) * kOne : int64_t(row) * kOne - 1;
            const int64_t to = edge - y0; // the distance, with slope's sign
            const int64_t u = (to + slope - (slope > 0 ? 1 : -1)) / slope;
            if (u >= cols)
                break;
            row += slope > 0 ? 1 : -1;
            w.runStart.push_back(static_cast<int>(u));
            w.runRow.push_back(row);
        }
    }
    w.runStart.push_back(cols);
}

using Lanes = LaneShorts;

int Blend(int a, int b, int f) { return a + (((b - a) * f + kWeightOne / 2) >> kWeightBits); }

// A stretch of a row to blend: n bytes, and spare bytes after them that may be read and
// written over, as the next stretch writes them again; a stretch's last vector may then
// run on past its end instead of ending in single bytes.
struct Stretch {
    const uint8_t* a; // the upper row, or the line at the stretch's first pixel
    const uint8_t* b; // the lower row, or the line one pixel on
    const uint8_t* f; // the weights, one a byte (vertical stretches)
    uint8_t* out;
    int n;
    int spare;
};

// out = a + (b - a) * f, byte by byte.
QV_WIDE_LANES void BlendDown(const Stretch* stretches, int count)
{
    for (const Stretch* s = stretches; s != stretches + count; ++s) {
        for (int j = 0; j < s->n; j += kLaneBytes) {
            if (j + kLaneBytes > s->n + s->spare) {
                for (; j < s->n; ++j)
                    s->out[j] = static_cast<uint8_t>(Blend(s->a[j], s->b[j], s->f[j]));
                break;
            }
            Lanes va, vb, vf;
            QV_LOAD_LANES(va, Lanes, s->a + j);
            QV_LOAD_LANES(vb, Lanes, s->b + j);
            QV_LOAD_LANES(vf, Lanes, s->f + j);
            QV_STORE_LANES(s->out + j, va + (((vb - va) * vf + kWeightOne / 2) >> kWeightBits));
        }
    }
}

// out = a + (b - a) * f, f the same for every byte of a stretch.
QV_WIDE_LANES void BlendAlong(const Stretch* stretches, const int* weights, int count)
{
    for (int i = 0; i < count; ++i) {
        const Stretch& s = stretches[i];
        const int f = weights[i];
        const Lanes weight = Lanes{} + static_cast<int16_t>(f);
        for (int j = 0; j < s.n; j += kLaneBytes) {
            if (j + kLaneBytes > s.n + s.spare) {
                for (; j < s.n; ++j)
                    s.out[j] = static_cast<uint8_t>(Blend(s.a[j], s.b[j], f));
                break;
            }
            Lanes va, vb;
            QV_LOAD_LANES(va, Lanes, s.a + j);
            QV_LOAD_LANES(vb, Lanes, s.b + j);
            QV_STORE_LANES(s.out + j, va + (((vb - va) * weight + kWeightOne / 2) >> kWeightBits));
        }
    }
}

} // namespace

bool SampleTilted(const cv::Mat& page, const cv::Matx23d& m, cv::Mat& target)
{
    if (page.empty() || page.depth() != CV_8U || target.empty() || target.type() != page.type())
        return false;
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(m.val[i]) || std::abs(m.val[i]) > 1e7)
            return false;
    const double c = m(0, 0), s = m(1, 0);
    constexpr double kExact = 1e-9;
    if (std::abs(m(1, 1) - c) > kExact || std::abs(m(0, 1) + s) > kExact || std::abs(c * c + s * s - 1) > 1e-6 ||
        c <= 0 || std::abs(s) > kMaxTiltTangent * c)
        return false;
    const int cn = page.channels(), cols = page.cols, rows = page.rows, width = target.cols;
    const double t = s / c;
    const auto slope = static_cast<int64_t>(std::llround(t * double(kOne)));
    // A run of output pixels shares one horizontal weight; the sample drifts by 1 - c a
    // pixel from the run's one-pixel steps, kept under 1/32 of a pixel.
    const double drift = std::max(1.0 - c, 1e-12);
    const int runLength = static_cast<int>(std::clamp(1.0 / (16.0 * drift), 8.0, double(std::max(8, width))));
    thread_local LineWeights weightsOfThread;
    thread_local std::vector<uint8_t> lineOfThread;
    thread_local std::vector<Stretch> downOfThread, alongOfThread;
    thread_local std::vector<int> alongWeightsOfThread;
    LineWeights& weights = weightsOfThread;
    std::vector<uint8_t>& line = lineOfThread;
    std::vector<Stretch>& down = downOfThread;
    std::vector<Stretch>& along = alongOfThread;
    std::vector<int>& alongWeights = alongWeightsOfThread;
    int fetchedTo = -1; // the last page row fetched ahead
    for (int y = 0; y < target.rows; ++y) {
        // Output row y reads the page from (ex, ey) along (c, s).
        const double ex = m(0, 1) * y + m(0, 2), ey = m(1, 1) * y + m(1, 2);
        int u0 = static_cast<int>(std::floor(ex)) - 2;
        int u1 = static_cast<int>(std::floor(ex + c * (width - 1))) + 3;
        const int lo = std::clamp(u0, 0, cols - 1), hi = std::clamp(u1, 0, cols - 1);
        u0 = std::min(u0, lo);
        u1 = std::max(u1, hi);
        // The line's height over column 0, to a weight step.
        const auto steps = static_cast<int64_t>(std::floor((ey - t * ex) * kWeightOne + 0.5));
        const auto baseRow = static_cast<int>(steps >= 0 ? steps / kWeightOne : -((-steps + kWeightOne - 1) / kWeightOne));
        const auto phase = static_cast<int>(steps - int64_t(baseRow) * kWeightOne);
        if (phase != weights.phase || slope != weights.slope || cols != weights.cols || cn != weights.channels)
            Fill(weights, phase, slope, cols, cn);
        // Room after the line for the last vector of a stretch.
        line.resize(size_t(u1 - u0 + 1) * size_t(cn) + 2 * kLaneBytes);
        uint8_t* v = line.data();
        size_t r = size_t(std::upper_bound(weights.runStart.begin(), weights.runStart.end(), lo) -
                          weights.runStart.begin()) - 1;
        const size_t firstRun = r;
        down.clear();
        for (int u = lo; u <= hi; ++r) {
            const int end = std::min(hi + 1, weights.runStart[r + 1]);
            const int top = baseRow + weights.runRow[r];
            const size_t at = size_t(u) * size_t(cn);
            down.push_back({page.ptr<uint8_t>(std::clamp(top, 0, rows - 1)) + at,
                            page.ptr<uint8_t>(std::clamp(top + 1, 0, rows - 1)) + at, weights.weight.data() + at,
                            v + size_t(u - u0) * size_t(cn), (end - u) * cn, (hi + 1 - end) * cn});
            u = end;
        }
        // Each output row reads short pieces of many page rows, an order the memory serves
        // slowly; the rows it will read a few output rows on are fetched ahead, whole and in
        // order, and wait in the cache.
        const int lowest = baseRow + std::max(weights.runRow[firstRun], weights.runRow[r - 1]) + 1;
        if (y == 0)
            fetchedTo = std::clamp(lowest, -1, rows - 1); // what the first row reads comes as it is read
        for (const int want = std::min(rows - 1, lowest + kRowsAhead); fetchedTo < want;) {
            const uint8_t* from = page.ptr<uint8_t>(++fetchedTo) + size_t(lo) * size_t(cn);
            for (int j = 0; j < (hi + 1 - lo) * cn + 64; j += 64)
                __builtin_prefetch(from + j);
        }
        BlendDown(down.data(), int(down.size()));
        // Columns off the page repeat the border column, read at the line's height there.
        auto offPage = [&](int u, int border) {
            const int64_t at = (int64_t(phase) << (32 - kWeightBits)) + (kOne >> (kWeightBits + 1)) + u * slope;
            const int top = baseRow + static_cast<int>(at >> 32);
            const int f = static_cast<int>((at >> (32 - kWeightBits)) & (kWeightOne - 1));
            const uint8_t* a = page.ptr<uint8_t>(std::clamp(top, 0, rows - 1)) + size_t(border) * size_t(cn);
            const uint8_t* b = page.ptr<uint8_t>(std::clamp(top + 1, 0, rows - 1)) + size_t(border) * size_t(cn);
            for (int k = 0; k < cn; ++k)
                v[size_t(u - u0) * size_t(cn) + size_t(k)] = static_cast<uint8_t>(Blend(a[k], b[k], f));
        };
        for (int u = u0; u < lo; ++u)
            offPage(u, lo);
        for (int u = hi + 1; u <= u1; ++u)
            offPage(u, hi);
        // Output pixel x reads the line at ex + c x - u0: within a run, at x + d.
        uint8_t* out = target.ptr<uint8_t>(y);
        along.clear();
        alongWeights.clear();
        for (int x0 = 0; x0 < width; x0 += runLength) {
            const int n = std::min(runLength, width - x0);
            const double xc = x0 + (n - 1) / 2.0;
            const double d = ex + c * xc - u0 - xc;
            int k = static_cast<int>(std::floor(d));
            int f = static_cast<int>((d - k) * kWeightOne + 0.5);
            if (f == kWeightOne) {
                ++k;
                f = 0;
            }
            const uint8_t* from = v + size_t(x0 + k) * size_t(cn);
            along.push_back({from, from + cn, nullptr, out + size_t(x0) * size_t(cn), n * cn, (width - x0 - n) * cn});
            alongWeights.push_back(f);
        }
        BlendAlong(along.data(), alongWeights.data(), int(along.size()));
    }
    return true;
}

} // namespace qv::imaging
