#include "ocrhelper/MarkerFinder.h"

#include <algorithm>

#include <leptonica/allheaders.h>

#include "ocrhelper/OcrWorkerPool.h"
#include "platform/ocr/OcrEngine.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "platform/pdf/PdfPageImage.h"

namespace qv::ocrhelper {
namespace {

namespace proto = platform::ocrhelper;

// The reduced copy is looked at with about this many pixels an inch.
constexpr uint32_t kSearchDpi = 50;
// Ink is darker than this in every channel; a marker is brighter in its strongest one.
constexpr int kInkLevel = 128;

uint32_t MmToPx(double mm, uint32_t dpi) { return uint32_t(mm * dpi / 25.4 + 0.5); }

// The reduced copy: each pixel the mean of a factor × factor block.
RgbImage Reduce(const RgbImage& page, uint32_t factor)
{
    RgbImage out;
    out.width = page.width / factor;
    out.height = page.height / factor;
    out.rgb.resize(size_t(out.width) * out.height * 3);
    const uint32_t n = factor * factor;
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            uint32_t sum[3] = {};
            for (uint32_t dy = 0; dy < factor; ++dy) {
                const uint8_t* p = page.Pixel(x * factor, y * factor + dy);
                for (uint32_t dx = 0; dx < factor; ++dx, p += 3)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[c];
            }
            uint8_t* o = out.rgb.data() + (size_t(y) * out.width + x) * 3;
            for (int c = 0; c < 3; ++c)
                o[c] = uint8_t(sum[c] / n);
        }
    return out;
}

// One step of a horizontal dilation (grow) or erosion (shrink) of a mask: it closes the
// gaps that upright letter strokes leave in a marked line, never joining two lines.
std::vector<uint8_t> Morph(const std::vector<uint8_t>& mask, uint32_t w, uint32_t h, bool grow)
{
    std::vector<uint8_t> out(mask.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            bool any = false, all = true;
            for (int dx = -1; dx <= 1; ++dx) {
                const int64_t nx = int64_t(x) + dx;
                const bool on = nx >= 0 && nx < w && mask[size_t(y) * w + size_t(nx)];
                any = any || on;
                all = all && on;
            }
            out[size_t(y) * w + x] = grow ? any : all;
        }
    return out;
}

// Reading order: lines from the top (areas that overlap by half their height share a
// line), each line from the left.
void SortForReading(std::vector<MarkerRegion>& regions)
{
    std::sort(regions.begin(), regions.end(), [](const auto& a, const auto& b) { return a.top < b.top; });
    for (size_t start = 0; start < regions.size();) {
        size_t end = start + 1;
        const uint32_t limit = regions[start].top + regions[start].height / 2;
        while (end < regions.size() && regions[end].top < limit)
            ++end;
        std::sort(regions.begin() + long(start), regions.begin() + long(end),
                  [](const auto& a, const auto& b) { return a.left < b.left; });
        start = end;
    }
}

struct PixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};

// A colour JPEG as RGB; false for anything else (a grey or one-bit page holds no marker).
bool DecodeColourJpeg(const std::vector<uint8_t>& jpeg, RgbImage* out)
{
    l_int32 warnings = 0;
    std::unique_ptr<Pix, PixDeleter> pix(pixReadMemJpeg(jpeg.data(), jpeg.size(), 0, 1, &warnings, 0));
    if (!pix || pixGetDepth(pix.get()) != 32)
        return false;
    out->width = uint32_t(pixGetWidth(pix.get()));
    out->height = uint32_t(pixGetHeight(pix.get()));
    out->rgb.resize(size_t(out->width) * out->height * 3);
    const l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    uint8_t* o = out->rgb.data();
    for (uint32_t y = 0; y < out->height; ++y) {
        const l_uint32* line = data + size_t(y) * size_t(wpl);
        for (uint32_t x = 0; x < out->width; ++x, o += 3) {
            l_int32 r = 0, g = 0, b = 0;
            extractRGBValues(line[x], &r, &g, &b);
            o[0] = uint8_t(r);
            o[1] = uint8_t(g);
            o[2] = uint8_t(b);
        }
    }
    return true;
}

} // namespace

bool IsMarkerColour(const uint8_t* rgb)
{
    const int hi = std::max({rgb[0], rgb[1], rgb[2]});
    const int lo = std::min({rgb[0], rgb[1], rgb[2]});
    // Bright, and far from grey: paper and shading have channels close together.
    return hi >= 160 && hi - lo >= 70;
}

std::vector<MarkerRegion> FindMarkerRegions(const RgbImage& page, uint32_t dpi)
{
    std::vector<MarkerRegion> regions;
    if (dpi == 0 || page.width == 0 || page.height == 0 || page.rgb.size() < size_t(page.width) * page.height * 3)
        return regions;
    const uint32_t factor = std::max(1u, dpi / kSearchDpi);
    const RgbImage small = Reduce(page, factor);
    const uint32_t w = small.width, h = small.height;
    if (w < 3 || h < 3)
        return regions;
    std::vector<uint8_t> mask(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            mask[size_t(y) * w + x] = IsMarkerColour(small.Pixel(x, y));
    mask = Morph(Morph(mask, w, h, true), w, h, false);

    const uint32_t minSide = MmToPx(2, dpi), maxHeight = MmToPx(25, dpi);
    std::vector<uint32_t> stack;
    for (uint32_t start = 0; start < w * h; ++start) {
        if (mask[start] != 1)
            continue;
        uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0, count = 0;
        mask[start] = 2;
        stack.push_back(start);
        while (!stack.empty()) {
            const uint32_t at = stack.back();
            stack.pop_back();
            const uint32_t x = at % w, y = at / w;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            ++count;
            const uint32_t next[4] = {x > 0 ? at - 1 : at, x + 1 < w ? at + 1 : at, y > 0 ? at - w : at,
                                      y + 1 < h ? at + w : at};
            for (uint32_t n : next)
                if (mask[n] == 1) {
                    mask[n] = 2;
                    stack.push_back(n);
                }
        }
        // Measured again at full size, around the reduced area by one reduced pixel.
        const uint32_t fx0 = x0 > 0 ? (x0 - 1) * factor : 0, fy0 = y0 > 0 ? (y0 - 1) * factor : 0;
        const uint32_t fx1 = std::min(page.width, (x1 + 2) * factor), fy1 = std::min(page.height, (y1 + 2) * factor);
        uint32_t l = page.width, t = page.height, r = 0, b = 0;
        for (uint32_t y = fy0; y < fy1; ++y)
            for (uint32_t x = fx0; x < fx1; ++x)
                if (IsMarkerColour(page.Pixel(x, y))) {
                    l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
                }
        if (r < l || b < t)
            continue;
        const MarkerRegion region{l, t, r - l + 1, b - t + 1};
        // A marked line is mostly marker; a photo's colour or a coloured rule is not one.
        const uint64_t box = uint64_t(x1 - x0 + 1) * (y1 - y0 + 1);
        if (region.width < minSide || region.height < minSide || region.height > maxHeight || count * 10 < box * 4)
            continue;
        regions.push_back(region);
    }
    SortForReading(regions);
    return regions;
}

std::vector<uint8_t> MarkedAreaBits(const RgbImage& page, const MarkerRegion& area, uint32_t dpi, uint32_t* width,
                                    uint32_t* height)
{
    const uint32_t margin = std::max(4u, dpi / 10);
    const uint32_t w = area.width + 2 * margin, h = area.height + 2 * margin;
    const uint32_t rowBytes = (w + 7) / 8;
    std::vector<uint8_t> bits(size_t(rowBytes) * h);
    const uint32_t aw = std::min(area.width, page.width - std::min(page.width, area.left));
    const uint32_t ah = std::min(area.height, page.height - std::min(page.height, area.top));
    // Ink counts only between the marker's first and last pixel of its row and of its
    // column: the box of a marked area may reach into unmarked words beside it.
    std::vector<uint32_t> rowFirst(ah, aw), rowLast(ah, 0), colFirst(aw, ah), colLast(aw, 0);
    for (uint32_t y = 0; y < ah; ++y)
        for (uint32_t x = 0; x < aw; ++x)
            if (IsMarkerColour(page.Pixel(area.left + x, area.top + y))) {
                rowFirst[y] = std::min(rowFirst[y], x), rowLast[y] = std::max(rowLast[y], x);
                colFirst[x] = std::min(colFirst[x], y), colLast[x] = std::max(colLast[x], y);
            }
    for (uint32_t y = 0; y < ah; ++y)
        for (uint32_t x = 0; x < aw; ++x) {
            if (x <= rowFirst[y] || x >= rowLast[y] || y <= colFirst[x] || y >= colLast[x])
                continue;
            const uint8_t* p = page.Pixel(area.left + x, area.top + y);
            if (std::max({p[0], p[1], p[2]}) < kInkLevel) {
                const uint32_t bx = x + margin, by = y + margin;
                bits[size_t(by) * rowBytes + bx / 8] |= uint8_t(0x80 >> (bx % 8));
            }
        }
    *width = w;
    *height = h;
    return bits;
}

int32_t RecogniseMarkedWords(platform::OcrEngine& engine, const OcrPageTask& task, std::vector<std::string>* words)
{
    words->clear();
    platform::PdfPageImage image;
    if (platform::ReadPdfPageImage(task.pdf, &image) != 0)
        return kMarkerErrUnreadable;
    if (!image.jpeg)
        return 0; // a one-bit page shows no colour
    RgbImage page;
    if (!DecodeColourJpeg(image.data, &page)) {
        // A grey page holds no marker; a stream that does not decode is an error.
        l_int32 warnings = 0;
        std::unique_ptr<Pix, PixDeleter> grey(pixReadMemJpeg(image.data.data(), image.data.size(), 0, 8, &warnings, 0));
        return grey ? 0 : kMarkerErrUnreadable;
    }
    const uint32_t dpi = image.Dpi() ? image.Dpi() : 300;
    for (const MarkerRegion& region : FindMarkerRegions(page, dpi)) {
        platform::OcrPageImage area;
        area.kind = platform::OcrPageImage::Kind::Bitonal;
        area.dpi = dpi;
        area.data = MarkedAreaBits(page, region, dpi, &area.width, &area.height);
        platform::OcrPageResult result;
        if (engine.Recognize(area, &result) != 0)
            return kMarkerErrRecognise;
        for (platform::OcrWord& word : result.words)
            words->push_back(std::move(word.text));
    }
    return 0;
}

void AddMarkerResult(platform::OcrEngine& engine, const OcrPageTask& task, platform::PlistDictionary* result)
{
    std::vector<std::string> words;
    const int32_t error = RecogniseMarkedWords(engine, task, &words);
    platform::PlistArray array;
    if (error == 0)
        for (std::string& word : words)
            array.emplace_back(std::move(word));
    (*result)[proto::kMarkerResult] = std::move(array);
    (*result)[proto::kMarkerErr] = error;
}

} // namespace qv::ocrhelper
