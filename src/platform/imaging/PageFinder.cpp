// The page search of the face step: tones, the coarse box on the small copy, and the edges
// placed on the full page by a line fitted through the backing-to-paper crossings along
// each side.
#include "platform/imaging/PageFinder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/ScanTarget.h"
#include "platform/imaging/VectorLanes.h"

namespace qv::imaging {

void CountLevels(const cv::Mat& grey, int firstRow, int rowStep, int* counts)
{
    // Four tables in turn: a run of equal levels would otherwise wait on each increment.
    int tables[4][256] = {};
    for (int y = firstRow; y < grey.rows; y += rowStep) {
        const uint8_t* p = grey.ptr<uint8_t>(y);
        int x = 0;
        for (; x + 4 <= grey.cols; x += 4) {
            ++tables[0][p[x]];
            ++tables[1][p[x + 1]];
            ++tables[2][p[x + 2]];
            ++tables[3][p[x + 3]];
        }
        for (; x < grey.cols; ++x)
            ++tables[0][p[x]];
    }
    for (int v = 0; v < 256; ++v)
        counts[v] += tables[0][v] + tables[1][v] + tables[2][v] + tables[3][v];
}

namespace {

using Histogram = std::array<int, 256>;

void AddRow(const cv::Mat& grey, int y, Histogram& h)
{
    const uint8_t* p = grey.ptr<uint8_t>(y);
    for (int x = 0; x < grey.cols; ++x)
        ++h[p[x]];
}

void AddColumn(const cv::Mat& grey, int x, Histogram& h)
{
    for (int y = 0; y < grey.rows; ++y)
        ++h[grey.at<uint8_t>(y, x)];
}

int Median(const Histogram& h)
{
    long total = 0;
    for (int v : h)
        total += v;
    long acc = 0;
    for (int v = 0; v < 256; ++v)
        if ((acc += h[size_t(v)]) * 2 >= total)
            return v;
    return 255;
}

// The backing's tone: the tone that two sides of the border share. The leading and trailing
// edges usually show it; a page that runs off the top and bottom leaves it to the sides.
// Where several tones are shared, the one least like the page's bulk is the backing.
int BackingTone(const cv::Mat& grey, const Histogram& evenRows)
{
    Histogram sides[4] = {};
    AddRow(grey, 0, sides[0]);
    AddRow(grey, grey.rows - 1, sides[1]);
    AddColumn(grey, 0, sides[2]);
    AddColumn(grey, grey.cols - 1, sides[3]);
    int m[4];
    for (int i = 0; i < 4; ++i)
        m[i] = Median(sides[i]);
    const int bulk = Median(evenRows);
    static constexpr int pairs[6][2] = {{0, 1}, {2, 3}, {0, 2}, {0, 3}, {1, 2}, {1, 3}};
    int best = m[0], bestDistance = -1;
    for (const auto& pair : pairs) {
        if (std::abs(m[pair[0]] - m[pair[1]]) > kMinBackingContrast)
            continue;
        const int tone = (m[pair[0]] + m[pair[1]] + 1) / 2;
        if (std::abs(tone - bulk) > bestDistance) {
            best = tone;
            bestDistance = std::abs(tone - bulk);
        }
    }
    return best;
}

// The most common tone that clearly differs from the backing, over a 5-level window.
int PaperTone(const Histogram& h, int backing)
{
    int best = -1;
    long bestCount = 0;
    for (int v = 0; v < 256; ++v) {
        if (std::abs(v - backing) <= kMinBackingContrast)
            continue;
        long count = 0;
        for (int d = -2; d <= 2; ++d)
            if (v + d >= 0 && v + d < 256 && std::abs(v + d - backing) > kMinBackingContrast)
                count += h[size_t(v + d)];
        if (count > bestCount) {
            best = v;
            bestCount = count;
        }
    }
    return best;
}

// Grey level of the full page at a point, the mean of three pixels across the ray; -1 off
// the image.
struct FullGrey {
    const cv::Mat& page;
    int At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= page.cols || y >= page.rows)
            return -1;
        if (page.channels() == 1)
            return page.at<uint8_t>(y, x);
        const cv::Vec3b& p = page.at<cv::Vec3b>(y, x);
        return (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8;
    }
    int Across(cv::Point2d p, cv::Point2d along) const
    {
        int sum = 0, n = 0;
        for (int k = -1; k <= 1; ++k) {
            const int v = At(int(std::lround(p.x + k * along.x)), int(std::lround(p.y + k * along.y)));
            if (v >= 0) {
                sum += v;
                ++n;
            }
        }
        return n ? sum / n : -1;
    }
};

struct Line {
    cv::Point2d point;
    cv::Point2d dir;
};

struct Side {
    cv::Point2d normal; // outward
    cv::Point2d along;
    double half;        // distance of the coarse side from the centre
    double length;
};

// Offset of the side's edge, along its normal, at one point of the coarse side: where the
// tone crosses half-way between backing and paper, found from outside in; NaN when the ray
// shows no clear crossing. A ray that meets paper at the image's border ends there.
// towardPaper is +1 when the paper is lighter than the backing, -1 when darker. A paper edge
// casts a thin shadow on a light backing, on the far side of the backing's tone from the
// paper's: a band of that kind no wider than shadow pixels with paper right inside it is
// backing, and the edge is where the paper begins; a wider one is the page's own print.
double EdgeOffset(const FullGrey& full, cv::Point2d base, const Side& side, int reach, int backing, int half,
                  int towardPaper, int shadow)
{
    const auto toneAt = [&](int d) { return full.Across(base + side.normal * double(d), side.along); };
    bool outside = false;
    int previousDiff = -1;
    for (int d = reach; d >= -reach; --d) {
        const int v = toneAt(d);
        if (v < 0) {
            outside = true;
            continue;
        }
        const int diff = std::abs(v - backing);
        if (diff > half) {
            if (outside && previousDiff < 0)
                return d + 0.5; // paper up to the border: the page runs off the scan
            if (previousDiff < 0)
                return std::nan(""); // no backing within reach
            if ((v - backing) * towardPaper < 0) {
                // Tones signed toward the paper's: the edge is where they cross half-way from
                // the shadow's deepest to the paper's.
                std::vector<int> t;
                for (int k = 0; k <= shadow; ++k) {
                    const int w = toneAt(d - k);
                    if (w < 0)
                        break;
                    t.push_back((w - backing) * towardPaper);
                    if (t.back() <= half)
                        continue;
                    const auto deepest = std::min_element(t.begin(), t.end());
                    const int mid = (*deepest + 2 * half) / 2;
                    const auto in = std::find_if(deepest, t.end(), [mid](int x) { return x > mid; });
                    const double frac = double(*in - mid) / double(std::max(1, *in - *(in - 1)));
                    return d - int(in - t.begin()) + std::clamp(frac, 0.0, 1.0) - 0.5;
                }
            }
            const double frac = double(diff - half) / double(std::max(1, diff - previousDiff));
            // Half a pixel in, so the last row of the cut samples paper, not the blend.
            return d + std::clamp(frac, 0.0, 1.0) - 0.5;
        }
        previousDiff = diff;
    }
    return std::nan("");
}

// The side's edge as a line fitted to its crossings, outliers (a dog-ear, ink at the edge)
// dropped; the coarse side when too few crossings were found.
Line FitSide(const FullGrey& full, cv::Point2d centre, const Side& side, int reach, int backing, int half,
             int towardPaper, int shadow)
{
    constexpr int kSamples = 48;
    std::vector<cv::Point2d> pts; // (position along the side, offset)
    for (int i = 0; i < kSamples; ++i) {
        const double s = (-0.42 + 0.84 * i / (kSamples - 1)) * side.length;
        const cv::Point2d base = centre + side.normal * side.half + side.along * s;
        const double e = EdgeOffset(full, base, side, reach, backing, half, towardPaper, shadow);
        if (!std::isnan(e))
            pts.emplace_back(s, e);
    }
    double a = 0, b = 0;
    for (int pass = 0; pass < 3 && pts.size() >= 6; ++pass) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& p : pts) {
            sx += p.x;
            sy += p.y;
            sxx += p.x * p.x;
            sxy += p.x * p.y;
        }
        const double n = double(pts.size()), den = n * sxx - sx * sx;
        b = den != 0 ? (n * sxy - sx * sy) / den : 0;
        a = (sy - b * sx) / n;
        std::vector<double> res;
        for (const auto& p : pts)
            res.push_back(std::abs(p.y - a - b * p.x));
        std::vector<double> sorted = res;
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        const double limit = std::max(1.0, 3 * sorted[sorted.size() / 2]);
        std::vector<cv::Point2d> kept;
        for (size_t i = 0; i < pts.size(); ++i)
            if (res[i] <= limit)
                kept.push_back(pts[i]);
        if (kept.size() == pts.size())
            break;
        pts.swap(kept);
    }
    if (pts.size() < 6)
        a = b = 0;
    Line line;
    line.point = centre + side.normal * (side.half + a);
    line.dir = side.along + side.normal * b;
    line.dir /= std::hypot(line.dir.x, line.dir.y);
    return line;
}

cv::Point2d Meet(const Line& l1, const Line& l2)
{
    const double den = l1.dir.x * l2.dir.y - l1.dir.y * l2.dir.x;
    if (std::abs(den) < 1e-9)
        return l1.point;
    const cv::Point2d d = l2.point - l1.point;
    const double t = (d.x * l2.dir.y - d.y * l2.dir.x) / den;
    return l1.point + l1.dir * t;
}

double Distance(cv::Point2d a, cv::Point2d b) { return std::hypot(a.x - b.x, a.y - b.y); }

FoundDocument Refine(const FoundDocument& coarse, const cv::Mat& page, int factor, int backing, int paper, int half)
{
    const double a = -coarse.skewDegrees * CV_PI / 180.0;
    const cv::Point2d right(std::cos(a), std::sin(a)), down(-std::sin(a), std::cos(a));
    const cv::Point2d centre(coarse.box.center.x, coarse.box.center.y);
    const double hw = coarse.uprightSize.width / 2.0, hh = coarse.uprightSize.height / 2.0;
    const Side sides[4] = {
        {-down, right, hh, 2 * hw}, // top
        {right, down, hw, 2 * hh},  // right
        {down, right, hh, 2 * hw},  // bottom
        {-right, down, hw, 2 * hh}, // left
    };
    const FullGrey full{page};
    const int reach = 2 * factor + 6;
    // The widest edge shadow, about 1.4 mm (a real edge's is under 1 mm).
    const int shadow = 4 * factor;
    const int towardPaper = paper >= backing ? 1 : -1;
    Line lines[4];
    for (int i = 0; i < 4; ++i)
        lines[i] = FitSide(full, centre, sides[i], reach, backing, half, towardPaper, shadow);
    const cv::Point2d tl = Meet(lines[3], lines[0]), tr = Meet(lines[0], lines[1]);
    const cv::Point2d br = Meet(lines[1], lines[2]), bl = Meet(lines[2], lines[3]);
    // The tilt as the mean of the four edges' directions, each turned onto the top edge's.
    const cv::Point2d dirs[4] = {lines[0].dir, {lines[1].dir.y, -lines[1].dir.x}, lines[2].dir,
                                 {lines[3].dir.y, -lines[3].dir.x}};
    cv::Point2d mean(0, 0);
    for (const cv::Point2d& d : dirs)
        mean += (d.x * right.x + d.y * right.y) >= 0 ? d : -d;
    const double angle = std::atan2(mean.y, mean.x);
    FoundDocument doc = coarse;
    const cv::Point2d c = (tl + tr + br + bl) * 0.25;
    doc.uprightSize = cv::Size2f(float((Distance(tl, tr) + Distance(bl, br)) / 2),
                                 float((Distance(tl, bl) + Distance(tr, br)) / 2));
    doc.skewDegrees = -angle * 180.0 / CV_PI;
    doc.box = cv::RotatedRect(cv::Point2f(float(c.x), float(c.y)), doc.uprightSize, float(-doc.skewDegrees));
    return doc;
}

} // namespace

int SmallGreyFactor(uint32_t dpi) { return std::max(1, int(std::lround(dpi / 75.0))); }

namespace {

// Rounded quotient (a + n / 2) / n by a multiply, exact while a stays below 2^32 / n,
// which every block mean of fewer than 4096 pixels does; a division per channel would cost
// more than the sums.
class RoundedDivide {
public:
    explicit RoundedDivide(uint32_t n) : n_(n), half_(n / 2), m_(((uint64_t(1) << 32) + n - 1) / n) {}
    uint8_t operator()(uint32_t a) const
    {
        return static_cast<uint8_t>(n_ < 4096 ? (uint64_t(a + half_) * m_) >> 32 : (a + half_) / n_);
    }

private:
    uint32_t n_, half_;
    uint64_t m_;
};

// a = the sum of rows [y0, y1) of page, byte by byte.
QV_WIDE_LANES void SumRows(const cv::Mat& page, int y0, int y1, uint16_t* a, int bytes)
{
    int j = 0;
    for (; j + kLaneBytes <= bytes; j += kLaneBytes) {
        LaneWords sum = {};
        for (int y = y0; y < y1; ++y) {
            LaneWords row;
            QV_LOAD_LANES(row, LaneWords, page.ptr<uint8_t>(y) + j);
            sum += row;
        }
        std::memcpy(a + j, &sum, sizeof sum);
    }
    for (; j < bytes; ++j) {
        uint16_t sum = 0;
        for (int y = y0; y < y1; ++y)
            sum = static_cast<uint16_t>(sum + page.ptr<uint8_t>(y)[j]);
        a[j] = sum;
    }
}

void SumRows(const cv::Mat& page, int y0, int y1, uint32_t* a, int bytes)
{
    std::fill(a, a + bytes, 0u);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = page.ptr<uint8_t>(y);
        for (int j = 0; j < bytes; ++j)
            a[j] += p[j];
    }
}

uint8_t Luma(const uint8_t* c) { return static_cast<uint8_t>((77 * c[0] + 150 * c[1] + 29 * c[2] + 128) >> 8); }

// Means of count blocks of width pixels from their column sums s, into colour c and grey
// g; Width, when not 0, is width known to the compiler, which unrolls the sums.
template <int Width, typename Sum>
void MeansOfBlocks(const Sum* s, int width, int count, const RoundedDivide& mean, uint8_t* c, uint8_t* g)
{
    const int w = Width ? Width : width;
    for (int sx = 0; sx < count; ++sx, c += 3) {
        uint32_t r = 0, gr = 0, b = 0;
        for (int k = 0; k < w; ++k, s += 3) {
            r += s[0];
            gr += s[1];
            b += s[2];
        }
        c[0] = mean(r);
        c[1] = mean(gr);
        c[2] = mean(b);
        g[sx] = Luma(c);
    }
}

// Means of factor x factor blocks of an RGB page, in colour and in grey (the usual luma
// weights 77, 150, 29 of 256), for the rows of the small copy in [first, last). Blocks cut
// by the right or bottom edge take the mean of the pixels they hold. The rows of a block
// are summed first, on whole vectors, then the columns. Sums fit 16 bits up to 257 rows a
// block.
template <typename Sum>
void ReduceColourRows(const cv::Mat& page, int factor, int first, int last, cv::Mat& grey, cv::Mat& colour)
{
    const int cols = grey.cols, bytes = 3 * page.cols;
    thread_local std::vector<Sum> acc;
    acc.resize(size_t(bytes));
    const int fullCols = page.cols / factor, restCols = page.cols - fullCols * factor;
    Sum* a = acc.data();
    for (int sy = first; sy < last; ++sy) {
        const int y0 = sy * factor, y1 = std::min(page.rows, y0 + factor);
        SumRows(page, y0, y1, a, bytes);
        uint8_t* g = grey.ptr<uint8_t>(sy);
        uint8_t* c = colour.ptr<uint8_t>(sy);
        const RoundedDivide mean(uint32_t(factor * (y1 - y0)));
        switch (factor) {
        case 2: MeansOfBlocks<2>(a, factor, fullCols, mean, c, g); break;
        case 3: MeansOfBlocks<3>(a, factor, fullCols, mean, c, g); break;
        case 4: MeansOfBlocks<4>(a, factor, fullCols, mean, c, g); break;
        case 8: MeansOfBlocks<8>(a, factor, fullCols, mean, c, g); break;
        default: MeansOfBlocks<0>(a, factor, fullCols, mean, c, g); break;
        }
        if (restCols > 0)
            MeansOfBlocks<0>(a + 3 * fullCols * factor, restCols, 1, RoundedDivide(uint32_t(restCols * (y1 - y0))),
                             c + 3 * (cols - 1), g + cols - 1);
    }
}

void ReduceColourRows(const cv::Mat& page, int factor, int first, int last, cv::Mat& grey, cv::Mat& colour)
{
    if (factor <= 257)
        ReduceColourRows<uint16_t>(page, factor, first, last, grey, colour);
    else
        ReduceColourRows<uint32_t>(page, factor, first, last, grey, colour);
}

} // namespace

void StartSmallColour(cv::Size pageSize, int factor, SmallGrey& small)
{
    small.factor = factor;
    const int cols = (pageSize.width + factor - 1) / factor, rows = (pageSize.height + factor - 1) / factor;
    small.grey.create(rows, cols, CV_8UC1);
    small.colour.create(rows, cols, CV_8UC3);
}

void AddSmallColourRows(const cv::Mat& page, int pageRows, SmallGrey& small, int& smallRowsDone)
{
    const int f = small.factor;
    const int last = pageRows >= page.rows ? small.grey.rows : pageRows / f;
    if (last > smallRowsDone)
        ReduceColourRows(page, f, smallRowsDone, last, small.grey, small.colour);
    smallRowsDone = std::max(smallRowsDone, last);
}

void MakeSmallGrey(const cv::Mat& page, int factor, SmallGrey& small)
{
    small.factor = factor;
    if (page.channels() == 3) {
        StartSmallColour(page.size(), factor, small);
        int done = 0;
        AddSmallColourRows(page, page.rows, small, done);
        return;
    }
    small.colour.release();
    if (factor == 1)
        page.copyTo(small.grey);
    else
        cv::resize(page, small.grey, cv::Size(), 1.0 / factor, 1.0 / factor, cv::INTER_AREA);
}

PageSearch FindPageCoarse(const SmallGrey& small, double minSidePx)
{
    PageSearch search;
    const cv::Mat& grey = small.grey;
    if (grey.empty() || grey.cols < 8 || grey.rows < 8)
        return search;
    // The rows in two halves, as the bulk's tone is read from every other row.
    Histogram evenRows = {}, all = {};
    CountLevels(grey, 0, 2, evenRows.data());
    CountLevels(grey, 1, 2, all.data());
    for (size_t v = 0; v < all.size(); ++v)
        all[v] += evenRows[v];
    const int backing = BackingTone(grey, evenRows);
    search.backing = uint8_t(backing);
    if (backing >= kPaperBorderLevel) {
        search.result = PageSearch::Result::kNoBacking;
        return search;
    }
    const int paper = PaperTone(all, backing);
    if (paper < 0)
        return search;
    search.paper = uint8_t(paper);
    const int contrast = std::abs(paper - backing);
    search.contrast = contrast;
    if (contrast < kMinBackingContrast)
        return search;
    const int threshold = std::clamp(contrast / 2, kMinBackingContrast / 2, kDocumentContrast);
    // No closing: it would fill the wedge between a page that runs off the scan and the
    // border. Ink inside the page makes holes that the outer contour ignores.
    // What differs from the backing by more than threshold, in one pass on this thread.
    thread_local cv::Mat mask;
    mask.create(grey.size(), CV_8UC1);
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* g = grey.ptr<uint8_t>(y);
        uint8_t* m = mask.ptr<uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x)
            m[x] = std::abs(g[x] - backing) > threshold ? 255 : 0;
    }
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const double f = small.factor, minSide = minSidePx / f;
    bool have = false;
    FoundDocument coarse;
    double bestArea = 0;
    for (const auto& contour : contours) {
        const double area = cv::contourArea(contour);
        if (area <= bestArea)
            continue;
        std::vector<cv::Point> hull;
        cv::convexHull(contour, hull);
        cv::RotatedRect box = cv::minAreaRect(hull);
        if (box.size.width < minSide || box.size.height < minSide)
            continue;
        const cv::Rect bounds = cv::boundingRect(hull);
        box.center.x = static_cast<float>((box.center.x + 0.5) * f - 0.5);
        box.center.y = static_cast<float>((box.center.y + 0.5) * f - 0.5);
        box.size.width = static_cast<float>(box.size.width * f);
        box.size.height = static_cast<float>(box.size.height * f);
        coarse = DocumentFromBox(box);
        coarse.touchesEdge = bounds.x <= 1 || bounds.y <= 1 || bounds.x + bounds.width >= grey.cols - 1 ||
                             bounds.y + bounds.height >= grey.rows - 1;
        bestArea = area;
        have = true;
    }
    if (!have)
        return search;
    search.doc = coarse;
    search.result = PageSearch::Result::kFound;
    return search;
}

void RefinePage(PageSearch& search, const cv::Mat& page, int factor)
{
    if (search.result != PageSearch::Result::kFound)
        return;
    const bool touches = search.doc.touchesEdge;
    search.doc = Refine(search.doc, page, factor, search.backing, search.paper, search.contrast / 2);
    search.doc.touchesEdge = touches;
}

PageSearch FindPage(const SmallGrey& small, const cv::Mat& page, double minSidePx)
{
    PageSearch search = FindPageCoarse(small, minSidePx);
    RefinePage(search, page, small.factor);
    return search;
}

} // namespace qv::imaging
