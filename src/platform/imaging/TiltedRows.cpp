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

// The vertical blend of a line that starts phase / 256 of a row below its base row at
// column 0 and climbs slope (32.32) per column: for each page column the lower row's
// weight, repeated for each channel, and the runs of columns that blend the same two rows.
// The phase moves by a fraction of a 256th from one output row to the next at small tilts,
// so the weights are mostly reused as they are.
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
    const int64_t y0 = (int64_t(phase) << 24) + (kOne >> (kWeightBits + 1));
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

// Sixteen bytes at a time in 16-bit lanes.
using Lanes = Shorts16;

int Blend(int a, int b, int f) { return a + (((b - a) * f + kWeightOne / 2) >> kWeightBits); }

// out = a + (b - a) * f, byte by byte.
QV_WIDE_LANES void BlendRows(const uint8_t* a, const uint8_t* b, const uint8_t* f, uint8_t* out, int n)
{
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        Lanes va, vb, vf;
        QV_LOAD_LANES(va, Lanes, a + j);
        QV_LOAD_LANES(vb, Lanes, b + j);
        QV_LOAD_LANES(vf, Lanes, f + j);
        QV_STORE_LANES(out + j, va + (((vb - va) * vf + kWeightOne / 2) >> kWeightBits));
    }
    for (; j < n; ++j)
        out[j] = static_cast<uint8_t>(Blend(a[j], b[j], f[j]));
}

// out = v + (v one pixel on - v) * f, f the same for every byte.
QV_WIDE_LANES void BlendAlong(const uint8_t* v, int cn, int f, uint8_t* out, int n)
{
    const Lanes weight = Lanes{} + static_cast<int16_t>(f);
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        Lanes va, vb;
        QV_LOAD_LANES(va, Lanes, v + j);
        QV_LOAD_LANES(vb, Lanes, v + j + cn);
        QV_STORE_LANES(out + j, va + (((vb - va) * weight + kWeightOne / 2) >> kWeightBits));
    }
    for (; j < n; ++j)
        out[j] = static_cast<uint8_t>(Blend(v[j], v[j + cn], f));
}

} // namespace

bool SampleTilted(const cv::Mat& page, const cv::Matx23d& m, cv::Mat& target)
{
    if (page.empty() || page.depth() != CV_8U || target.empty() || target.type() != page.type())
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
    // pixel from the run's one-pixel steps, kept under 1/64 of a pixel.
    const double drift = std::max(1.0 - c, 1e-12);
    const int runLength = std::clamp(static_cast<int>(1.0 / (16.0 * drift)), 8, std::max(8, width));
    thread_local LineWeights weights;
    thread_local std::vector<uint8_t> line;
    for (int y = 0; y < target.rows; ++y) {
        // Output row y reads the page from (ex, ey) along (c, s).
        const double ex = m(0, 1) * y + m(0, 2), ey = m(1, 1) * y + m(1, 2);
        int u0 = static_cast<int>(std::floor(ex)) - 2;
        int u1 = static_cast<int>(std::floor(ex + c * (width - 1))) + 3;
        const int lo = std::clamp(u0, 0, cols - 1), hi = std::clamp(u1, 0, cols - 1);
        u0 = std::min(u0, lo);
        u1 = std::max(u1, hi);
        // The line's height over column 0, to a 256th of a row.
        const auto base256 = static_cast<int64_t>(std::llround((ey - t * ex) * 256.0));
        const auto baseRow = static_cast<int>(base256 >= 0 ? base256 / 256 : -((-base256 + 255) / 256));
        const auto phase = static_cast<int>(base256 - int64_t(baseRow) * 256);
        if (phase != weights.phase || slope != weights.slope || cols != weights.cols || cn != weights.channels)
            Fill(weights, phase, slope, cols, cn);
        line.resize(size_t(u1 - u0 + 1) * size_t(cn));
        uint8_t* v = line.data();
        size_t r = size_t(std::upper_bound(weights.runStart.begin(), weights.runStart.end(), lo) -
                          weights.runStart.begin()) - 1;
        for (int u = lo; u <= hi; ++r) {
            const int end = std::min(hi + 1, weights.runStart[r + 1]);
            const int top = baseRow + weights.runRow[r];
            const uint8_t* a = page.ptr<uint8_t>(std::clamp(top, 0, rows - 1)) + size_t(u) * size_t(cn);
            const uint8_t* b = page.ptr<uint8_t>(std::clamp(top + 1, 0, rows - 1)) + size_t(u) * size_t(cn);
            BlendRows(a, b, weights.weight.data() + size_t(u) * size_t(cn), v + size_t(u - u0) * size_t(cn),
                      (end - u) * cn);
            // The next output row reads the row below these two over nearly the same
            // columns: short pieces of many rows, which the hardware does not foresee.
            if (top + 2 < rows) {
                const uint8_t* next = page.ptr<uint8_t>(std::max(0, top + 2)) + size_t(u) * size_t(cn);
                for (int j = 0; j < (end - u) * cn + 64; j += 64)
                    __builtin_prefetch(next + j);
            }
            u = end;
        }
        // Columns off the page repeat the border's.
        for (int u = u0; u < lo; ++u)
            std::copy_n(v + size_t(lo - u0) * size_t(cn), cn, v + size_t(u - u0) * size_t(cn));
        for (int u = hi + 1; u <= u1; ++u)
            std::copy_n(v + size_t(hi - u0) * size_t(cn), cn, v + size_t(u - u0) * size_t(cn));
        // Output pixel x reads the line at ex + c x - u0: within a run, at x + d.
        uint8_t* out = target.ptr<uint8_t>(y);
        for (int x0 = 0; x0 < width; x0 += runLength) {
            const int n = std::min(runLength, width - x0);
            const double xc = x0 + (n - 1) / 2.0;
            const double d = ex + c * xc - u0 - xc;
            int k = static_cast<int>(std::floor(d));
            int f = static_cast<int>(std::lround((d - k) * kWeightOne));
            if (f == kWeightOne) {
                ++k;
                f = 0;
            }
            BlendAlong(v + size_t(x0 + k) * size_t(cn), cn, f, out + size_t(x0) * size_t(cn), n * cn);
        }
    }
    return true;
}

} // namespace qv::imaging
