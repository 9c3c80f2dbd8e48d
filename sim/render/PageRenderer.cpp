// Rendering of simulated page images with OpenCV's drawing functions.
#include "sim/render/PageRenderer.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include "platform/imaging/ImgCv.h"
#include "platform/imaging/QvImage.h"
#include "platform/imaging/QvJpeg.h"
#include "platform/imaging/ScanTarget.h"
#include "sim/render/PrintedText.h"

namespace qv::sim {
namespace {

constexpr uint8_t kPaperLevel = 246;

// Kept per thread, so stopping one thread's drawing leaves the others running. The flag is read
// through this pointer at each check, so it must outlive the drawing that uses it or be replaced
// by null first.
thread_local const std::atomic<bool>* t_stop = nullptr;

bool Stopped() { return t_stop && t_stop->load(std::memory_order_relaxed); }

// Each length is rounded by itself, so a sum of rounded lengths can differ by a pixel from the
// rounded sum. 210 mm at 300 dpi is 2480.3, giving 2480.
int Px(double mm, uint32_t dpi) { return static_cast<int>(std::lround(mm * dpi / 25.4)); }
// For values from zero up: 2598 becomes 2613 / 16 * 16 = 2608, while a multiple of 16 stays as it
// is.
int RoundUp16(int v) { return (v + 15) / 16 * 16; }

void DrawText(cv::Mat& doc, const DocumentPlacement& p, uint32_t dpi, cv::RNG& rng)
{
    // Below the mark on a carrier sheet, as its sleeve leaves the mark band free.
    const int margin = Px(18, dpi), pitch = Px(6, dpi), glyphH = Px(2.6, dpi);
    int y = p.carrierKind > 0 ? Px(qv::imaging::kCarrierMarkTopMm + qv::imaging::kCarrierMarkHeightMm + 10, dpi) : margin;
    // Needs the same margin and y as the printing below, so it runs before y moves on; the ink
    // then lies over the colour.
    if (!p.highlightedWords.empty())
        HighlightPrintedWords(doc, p.printedLines, p.highlightedWords, margin, y, p.printedPt, dpi, p.highlightColour);
    if (!p.printedLines.empty())
        y = DrawPrintedLines(doc, p.printedLines, margin, y, p.printedPt, dpi) + pitch;
    // Marks stop short of the bottom margin even when textLines asks for more.
    for (int line = 0; line < p.textLines && y + glyphH < doc.rows - margin && !Stopped(); ++line, y += pitch) {
        int x = margin, words = 0;
        const int lineEnd = doc.cols - margin - (line % 5 == 4 ? doc.cols / 3 : 0);
        while (x < lineEnd && (p.wordsPerLine == 0 || words++ < p.wordsPerLine)) {
            // The generator is used only when no fixed width is set, so setting wordMm also shifts
            // each random number that follows on the page.
            const int wordW = Px(p.wordMm > 0 ? p.wordMm : rng.uniform(3.0, 11.0), dpi);
            // The last word is cut at the line's end instead of running into the margin.
            const int w = std::min(wordW, lineEnd - x);
            // Letters: thin upright strokes, as text looks to an edge detector.
            for (int lx = x; lx < x + w; lx += Px(0.9, dpi)) {
                // About one stroke in four is taller. The extra height goes upwards, so the
                // strokes keep a common foot at y + glyphH.
                const int h = rng.uniform(0, 4) == 0 ? glyphH + Px(0.9, dpi) : glyphH;
                // At 36 dpi the stroke width rounds to 0; the minimum of one pixel keeps it
                // visible.
                cv::rectangle(doc, cv::Rect(lx, y + glyphH - h, std::max(1, Px(0.35, dpi)), h), cv::Scalar::all(25),
                              cv::FILLED);
            }
            x += w + Px(2.0, dpi);
        }
    }
}

void DrawPhoto(cv::Mat& doc, int index, uint32_t dpi, cv::RNG& rng)
{
    // Blocks fill two columns from the bottom right: index 0 right, 1 to its left, 2 above 0. On a
    // 2480-pixel-wide page at 300 dpi, w is 826, so x is 1441 for index 0 and 521 for index 1.
    const int w = doc.cols / 3, h = doc.rows / 6;
    const int x = doc.cols - w - Px(18, dpi) - (index % 2) * (w + Px(8, dpi));
    const int y = doc.rows - h - Px(22, dpi) - (index / 2) * (h + Px(8, dpi));
    // A block that would cross the left or top edge is left out before any random number is taken.
    if (x < 0 || y < 0)
        return;
    // A view into the document, not a copy: drawing here changes the page, and circles are clipped
    // at the block's edge.
    cv::Mat roi = doc(cv::Rect(x, y, w, h));
    for (int r = 0; r < h; ++r) {
        // Runs from 0 to just under 1, shading the rows from (60, 110, 200) towards (180, 170,
        // 80).
        const double t = double(r) / h;
        roi.row(r).setTo(cv::Scalar(60 + 120 * t, 110 + 60 * t, 200 - 120 * t));
    }
    for (int i = 0; i < 6; ++i)
        cv::circle(roi, cv::Point(rng.uniform(0, w), rng.uniform(0, h)), rng.uniform(h / 10 + 1, h / 3 + 2),
                   cv::Scalar(rng.uniform(20, 230), rng.uniform(20, 230), rng.uniform(20, 230)), cv::FILLED,
                   cv::LINE_AA);
}

void DrawCarrierMark(cv::Mat& doc, int kind, uint32_t dpi)
{
    using namespace qv::imaging;
    const int top = Px(kCarrierMarkTopMm, dpi), h = Px(kCarrierMarkHeightMm, dpi);
    int x = Px(20, dpi);
    const int bar = Px(kCarrierStartBarMm, dpi), cell = Px(kCarrierCellMm, dpi);
    cv::rectangle(doc, cv::Rect(x, top, bar, h), cv::Scalar::all(15), cv::FILLED);
    x += bar;
    // The kind is told by the number of narrow bars after the start bar: kind 3 gives three.
    // Values outside the range draw the nearest valid kind.
    for (int i = 0; i < std::clamp(kind, 1, kCarrierMaxKind); ++i) {
        // A gap one cell wide comes before each bar, so bars never touch and the mark's width is
        // bar + 2 * kind * cell.
        x += cell;
        cv::rectangle(doc, cv::Rect(x, top, cell, h), cv::Scalar::all(15), cv::FILLED);
        x += cell;
    }
    // The sleeve's seam along its left edge.
    cv::line(doc, cv::Point(Px(3, dpi), 0), cv::Point(Px(3, dpi), doc.rows - 1), cv::Scalar::all(120), Px(0.5, dpi));
}

RenderedPage Draw(const PageLayout& layout)
{
    RenderedPage page;
    // Photos, text, specks and noise draw on this one generator in turn. Adding, removing or
    // reordering a draw changes all that comes after it for the same seed.
    cv::RNG rng(layout.seed);
    const int width = RoundUp16(Px(layout.areaWidthMm, layout.dpi));
    // A given line count is taken exactly, without rounding up to 16.
    const int height = layout.lines > 0 ? int(layout.lines) : RoundUp16(Px(layout.areaHeightMm, layout.dpi));
    cv::Mat area(height, width, CV_8UC3, cv::Scalar::all(layout.backingLevel));
    for (const DocumentPlacement& p : layout.documents) {
        const int dw = Px(p.widthMm, layout.dpi), dh = Px(p.heightMm, layout.dpi);
        cv::Mat doc(dh, dw, CV_8UC3, cv::Scalar::all(kPaperLevel));
        // Photos come first so that the text lies over them.
        for (int i = 0; i < p.photos && !Stopped(); ++i)
            DrawPhoto(doc, i, layout.dpi, rng);
        DrawText(doc, p, layout.dpi, rng);
        // The half-drawn page is dropped; empty pixels are how the callers recognise a stopped
        // drawing.
        if (Stopped())
            return {};
        if (p.carrierKind > 0)
            DrawCarrierMark(doc, p.carrierKind, layout.dpi);
        // Radius 0 marks a single pixel. Specks go on the document before it is turned, so they
        // follow its skew.
        for (int i = 0; i < layout.specks; ++i)
            cv::circle(doc, cv::Point(rng.uniform(0, dw), rng.uniform(0, dh)), 0, cv::Scalar::all(60), cv::FILLED);
        // Turn about the document's centre, counter-clockwise as one looks at the page.
        const double a = p.skewDegrees * CV_PI / 180.0, c = std::cos(a), s = std::sin(a);
        const double cx = Px(p.leftMm, layout.dpi) + (dw - 1) / 2.0, cy = Px(p.topMm, layout.dpi) + (dh - 1) / 2.0;
        const double ux = (dw - 1) / 2.0, uy = (dh - 1) / 2.0;
        // Maps document pixels to area pixels, taking the document's centre (ux, uy) to (cx, cy).
        // Rows grow downwards, hence the minus on s in the second row for a counter-clockwise
        // turn: at 90 degrees a point right of the centre lands above it. Without skew it is a
        // plain shift by the rounded left and top.
        cv::Mat m = (cv::Mat_<double>(2, 3) << c, s, cx - c * ux - s * uy, -s, c, cy + s * ux - c * uy);
        if (p.skewDegrees == 0) {
            // Square on the plate, the turn is a shift by whole pixels: the document's pixels
            // as they are, where they fall on the area. As the turned copy below, it leaves out
            // the last row and column, which that copy's interpolation has no neighbours for.
            const cv::Point origin(Px(p.leftMm, layout.dpi), Px(p.topMm, layout.dpi));
            // A document hanging over the edge is cut to the part inside the area; one wholly
            // outside gives an empty rectangle and is not copied.
            const cv::Rect at = cv::Rect(origin, cv::Size(dw - 1, dh - 1)) & cv::Rect(0, 0, area.cols, area.rows);
            if (!at.empty())
                doc(at - origin).copyTo(area(at));
        } else {
            // The transparent border leaves pixels the document does not cover untouched, so the
            // backing and documents placed earlier stay.
            cv::warpAffine(doc, area, m, area.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        }
        QV_DOC_POS pos{};
        // The corners are the outer edges, dw and dh, put through the same matrix as the pixels.
        // Unskewed at 5 mm and 300 dpi, a 2480-pixel-wide document spans x 59 to 2539. They are
        // not clipped, so they can lie outside the image.
        const double px[4] = {0, double(dw), double(dw), 0}, py[4] = {0, 0, double(dh), double(dh)};
        for (int i = 0; i < 4; ++i) {
            pos.x[i] = static_cast<int32_t>(std::lround(m.at<double>(0, 0) * px[i] + m.at<double>(0, 1) * py[i] + m.at<double>(0, 2)));
            pos.y[i] = static_cast<int32_t>(std::lround(m.at<double>(1, 0) * px[i] + m.at<double>(1, 1) * py[i] + m.at<double>(1, 2)));
        }
        page.corners.push_back(pos);
    }
    if (layout.noiseSigma > 0) {
        // A band of rows at a time: the generator gives the same numbers in the same order
        // as for the whole area at once, without an area-sized buffer.
        constexpr int kBand = 64;
        // Signed, as noise darkens as well as brightens.
        cv::Mat noise(std::min(kBand, area.rows), area.cols, CV_16SC3);
        for (int top = 0; top < area.rows; top += kBand) {
            if (Stopped())
                return {};
            // The last band may be shorter: 3664 rows make 57 full bands and one of 16.
            const int rows = std::min(kBand, area.rows - top);
            cv::Mat n = noise.rowRange(0, rows), band = area.rowRange(top, top + rows);
            rng.fill(n, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(layout.noiseSigma));
            // The band is a view, so the sum lands in the area. It saturates: 246 + 12 gives 255
            // and does not wrap. The output depth must be named because the inputs differ in type.
            cv::add(band, n, band, cv::noArray(), CV_8U);
        }
    }
    if (layout.colour) {
        page.pixels = area;
    } else {
        // Grey is made after the noise, so the noise of the three channels partly averages out.
        cv::cvtColor(area, page.pixels, cv::COLOR_RGB2GRAY);
    }
    return page;
}

// Drawing a page takes seconds under the sanitisers, and runs draw the same sheets again
// (each load of the hopper, each plug-in of a simulated scanner): the pages drawn last are
// kept by their layout, up to a bound on their pixels.
struct DrawnPages {
    // A default colour page at 300 dpi is 2608 x 3664 x 3, about 28.7 million bytes, so seven of
    // them fit.
    static constexpr size_t kMaxBytes = size_t(200) << 20;
    std::mutex lock;
    std::list<std::pair<PageLayout, RenderedPage>> pages; // the most recent first
    // The sum of the pixel bytes in pages; change both together under the lock.
    size_t bytes = 0;
};

DrawnPages& Drawn()
{
    static DrawnPages drawn;
    return drawn;
}

// Copying a cv::Mat shares its pixels; the clone keeps a caller's changes out of the kept page.
RenderedPage Copy(const RenderedPage& page) { return {page.pixels.clone(), page.corners}; }

} // namespace

void PageRenderer::StopDrawingWhen(const std::atomic<bool>* stop) { t_stop = stop; }

bool PageRenderer::DrawingStopped() { return Stopped(); }

RenderedPage PageRenderer::Render(const PageLayout& layout)
{
    // The lock covers the lookup and the storing but not the drawing, so threads can draw at the
    // same time. Two that miss on the same layout both draw and store it, and both copies count
    // towards the bound.
    DrawnPages& drawn = Drawn();
    {
        std::lock_guard lock(drawn.lock);
        for (auto it = drawn.pages.begin(); it != drawn.pages.end(); ++it)
            if (it->first == layout) {
                // Splicing moves the list node without copying it and leaves the iterator valid
                // for the next line.
                drawn.pages.splice(drawn.pages.begin(), drawn.pages, it);
                // Copied while locked, as another thread could otherwise drop the page midway.
                return Copy(it->second);
            }
    }
    RenderedPage page = Draw(layout);
    // A stopped page must not be kept, or later calls for this layout would receive it.
    if (page.pixels.empty())
        return page;
    const size_t size = page.pixels.total() * page.pixels.elemSize();
    // A page above the bound by itself is never stored. This also means the loop below ends before
    // it reaches the page just added.
    if (size <= DrawnPages::kMaxBytes) {
        std::lock_guard lock(drawn.lock);
        drawn.pages.emplace_front(layout, Copy(page));
        drawn.bytes += size;
        while (drawn.bytes > DrawnPages::kMaxBytes) {
            const cv::Mat& oldest = drawn.pages.back().second.pixels;
            // The size is taken off before the removal, which ends the life of the reference.
            drawn.bytes -= oldest.total() * oldest.elemSize();
            drawn.pages.pop_back();
        }
    }
    return page;
}

namespace {

std::vector<uint8_t> Encode(const cv::Mat& pixels, uint32_t dpi, int quality)
{
    std::vector<uint8_t> out;
    QvImgPtr image(qv::imaging::ImageFromMat(pixels));
    // Without an image, out stays empty and the caller gets no bytes.
    if (image)
        EncodeJpeg(*image, quality, dpi, dpi, &out);
    return out;
}

} // namespace

std::vector<uint8_t> PageRenderer::RenderJpeg(const PageLayout& layout, int quality)
{
    const cv::Mat pixels = Render(layout).pixels;
    return pixels.empty() ? std::vector<uint8_t>() : Encode(pixels, layout.dpi, quality);
}

std::vector<uint8_t> PageRenderer::RenderDuplexJpeg(const PageLayout& front, const PageLayout& back, int quality)
{
    cv::Mat f = Render(front).pixels, b = Render(back).pixels;
    // Joining needs equal widths and types, so a colour front with a grey back gives no bytes.
    // Heights must match too, but resolutions are not compared: the front's goes into the stream.
    if (f.empty() || b.empty() || f.type() != b.type() || f.cols != b.cols || f.rows != b.rows)
        return {};
    cv::Mat both;
    cv::vconcat(f, b, both);
    return Encode(both, front.dpi, quality);
}

PageLayout PageRenderer::Blank(uint32_t dpi, uint32_t seed)
{
    PageLayout layout;
    layout.dpi = dpi;
    layout.seed = seed;
    layout.noiseSigma = 4.0;
    layout.specks = 40;
    layout.documents[0].textLines = 0;
    layout.documents[0].photos = 0;
    return layout;
}

PageLayout PageRenderer::OneTextLine(uint32_t dpi)
{
    PageLayout layout = Blank(dpi);
    layout.documents[0].textLines = 1;
    return layout;
}

// Text and photos keep their defaults; DrawText starts below the mark because the kind is set.
PageLayout PageRenderer::Carrier(uint32_t dpi, int kind)
{
    PageLayout layout;
    layout.dpi = dpi;
    layout.documents[0].topMm = 1.5;
    layout.documents[0].widthMm = 216;
    layout.documents[0].leftMm = 2;
    layout.documents[0].carrierKind = kind;
    return layout;
}

std::array<cv::Mat, 2> PageRenderer::A3CarrierPasses(uint32_t dpi, uint32_t seed)
{
    // The A3 page across, 420 mm x 297 mm, one seed for both halves.
    PageLayout a3;
    a3.dpi = dpi;
    a3.areaWidthMm = 420;
    a3.areaHeightMm = 297;
    a3.noiseSigma = 0; // each pass brings its own
    a3.seed = seed;
    a3.documents[0].widthMm = 420;
    a3.documents[0].heightMm = 297;
    a3.documents[0].leftMm = a3.documents[0].topMm = 0;
    a3.documents[0].textLines = 44;
    a3.documents[0].photos = 2;
    const cv::Mat page = Render(a3).pixels;
    // At 300 dpi a half is 2480 pixels; the A3 area rounds up to 4976, so the second half, ending
    // at 4960, still lies inside.
    const int half = Px(210, dpi), rows = Px(297, dpi);
    std::array<cv::Mat, 2> passes;
    // The side number serves as mark kind, as seed offset and, less one, as index of the half and
    // of the result.
    for (int side = 1; side <= 2; ++side) {
        PageLayout l;
        l.dpi = dpi;
        l.areaWidthMm = kA3CarrierWidthMm;
        l.areaHeightMm = kA3CarrierLengthMm;
        // Gives each pass a seed of its own: seed 1 leads to 3 and 4, seed 2 to 5 and 6.
        l.seed = seed * 2 + uint32_t(side);
        l.documents[0].widthMm = kA3CarrierWidthMm;
        l.documents[0].heightMm = kA3CarrierLengthMm;
        l.documents[0].leftMm = l.documents[0].topMm = 0;
        l.documents[0].textLines = 0;
        l.documents[0].photos = 0;
        l.documents[0].carrierKind = side;
        cv::Mat m = Render(l).pixels;
        // Limits the half to what the carrier has right of the offset and to the rows the A3 page
        // has.
        const int w = std::min(half, m.cols - Px(kA3HalfLeftMm, dpi)), h = std::min(rows, page.rows);
        page(cv::Rect((side - 1) * half, 0, w, h))
            .copyTo(m(cv::Rect(Px(kA3HalfLeftMm, dpi), Px(kA3HalfTopMm, dpi), w, h)));
        // The sheet alone: the renderer's area rounds up beyond it.
        passes[size_t(side - 1)] =
            m(cv::Rect(0, 0, Px(kA3CarrierWidthMm, dpi), Px(kA3CarrierLengthMm, dpi))).clone();
    }
    return passes;
}

} // namespace qv::sim
