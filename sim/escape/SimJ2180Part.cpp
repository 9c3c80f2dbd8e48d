// The J2180's own side of the simulated escape-code scanner; see SimJ2180Part.h.
#include "sim/escape/SimJ2180Part.h"

#include <algorithm>
#include <cmath>

#include "sim/escape/SimEscapeModel.h"

namespace qv::sim {

namespace {

constexpr uint8_t kTrailer[8] = {0x54, 0x52, 0x4C, 0x52, 0x00, 0x00, 0xA5, 0x5A};

// Here plane is the distance between plane starts, padding included, and values is the whole line.
// The last plane has no padding: 2 x 3160 + 2592 = 8912.
struct Planar {
    uint32_t pixels, plane, values;
};

// The device's calibration line at a resolution class: three planes of `plane` values of
// which the first `pixels` are sensor pixels.
Planar PlanarOf(uint32_t resolution)
{
    return resolution <= 300 ? Planar{2592, 3160, 8912} : Planar{5184, 5360, 15904};
}

// Most significant byte first. There is no bounds check, so the caller must pass a block that
// reaches at + n.
uint32_t BE(std::span<const uint8_t> d, size_t at, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v << 8 | d[at + i];
    return v;
}

// The index counts 16-bit values, whereas Get16 below takes a byte offset.
void Put16(std::vector<uint8_t>& out, size_t index, uint16_t v)
{
    out[2 * index] = uint8_t(v);
    out[2 * index + 1] = uint8_t(v >> 8);
}

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return at + 1 < b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0; }

// One planar line of the face's converter samples.
std::vector<uint8_t> Line(const SimEscapeSensor& sensor, uint32_t resolution, int offset, int gain, double brightness)
{
    const Planar p = PlanarOf(resolution);
    // Zero-filled at the start, so the padding between the planes stays 0. Only face 0 is sampled,
    // as the white reference, so dust shows in these lines.
    std::vector<uint8_t> out(size_t(p.values) * 2, 0);
    for (int k = 0; k < 3; ++k)
        for (uint32_t i = 0; i < p.pixels; ++i)
            Put16(out, size_t(k) * p.plane + i, sensor.Sample(0, k, i, p.pixels, offset, gain, brightness, true));
    return out;
}

} // namespace

void SimJ2180Part::SetFactory(int slot, Factory kind, const SimEscapeSensor& sensor, int offset, int gain)
{
    Slot& s = m_slot[slot & 3];
    // Clearing first means a kNever slot keeps no earlier data: its gain block is all zero and it
    // has no tables.
    s = Slot{};
    if (kind == Factory::kNever)
        return;
    s.written = true;
    const uint32_t resolution = slot == 3 ? 600 : 300;
    s.agc = {};
    for (int face = 0; face < 2; ++face) {
        // Both faces get the same setting. The offset is stored high byte first in two's
        // complement, so -1 becomes FF FF, and the gain takes a single byte at 11 or 13.
        s.agc[size_t(4 + 2 * face)] = uint8_t(uint16_t(offset) >> 8);
        s.agc[size_t(5 + 2 * face)] = uint8_t(offset);
        s.agc[size_t(11 + 2 * face)] = uint8_t(gain);
    }
    // Black with the lamp off; the two white references at the factory, here alike.
    s.tables[0] = Line(sensor, resolution, offset, gain, 0.0);
    s.tables[2] = Line(sensor, resolution, offset, gain, 1.0);
    s.tables[1] = s.tables[2];
    // Runs after the tables are built so that they keep their length. The gain and offset block
    // above stays valid.
    if (kind == Factory::kShadingAllFFFF)
        for (auto& t : s.tables)
            t.assign(t.size(), 0xFF);
}

bool SimJ2180Part::AcceptWindow(std::span<const uint8_t> d, SimEscapeWindow& w, std::string* fault) const
{
    // The window is overwritten even when the block is then refused. The result is judged by
    // whether the fault text is empty, so the caller must pass in an empty string.
    w = SimEscapeWindow{};
    w.xRes = BE(d, 10, 2);
    w.yRes = BE(d, 12, 2);
    w.ulx = BE(d, 14, 4);
    w.uly = BE(d, 18, 4);
    w.width = BE(d, 22, 4);
    w.length = BE(d, 26, 4);
    // Bytes 52-53 and 58-59 hold the low byte first, unlike the fields above.
    w.blockLines = uint32_t(d[52] | d[53] << 8);
    w.askedXRes = uint32_t(d[58] | d[59] << 8);
    const uint32_t r = w.xRes <= 300 ? 300 : 600;
    const Planar p = PlanarOf(w.xRes);
    if (BE(d, 0, 6) != 0 || BE(d, 6, 2) != 64 || d[8] != 0 || d[33] != 5)
        *fault = "bad window header";
    else if (d[34] == 8) {
        w.kind = SimEscapeWindow::Kind::kScan;
        // The width must be the padded plane width, for example 3160 at 300 dpi, not the 2592
        // sensor pixels.
        if (w.xRes == 0 || w.yRes == 0 || w.length == 0 || w.width != p.plane)
            *fault = "scan window";
        else if (d[49] != 0x80 || d[50] != 0x80 || d[51] != 1 || w.askedXRes != 0)
            *fault = "scan window vendor bytes";
        else if (w.blockLines == 0 || w.blockLines > w.length)
            *fault = "scan block lines";
    } else if (d[34] == 16) {
        // Calibration accepts only exactly 300 or 600 dpi and no origin. A single line at that
        // resolution is a gain window; a vertical resolution of 800 marks a shading window, whose
        // lines must all fit in one block.
        if (w.xRes != r || w.askedXRes != r || w.ulx || w.uly || d[49] || d[50] || d[51])
            *fault = "calibration window resolution";
        else if (w.yRes == r && w.length == 1 && w.blockLines == 1 && w.width == p.plane)
            w.kind = SimEscapeWindow::Kind::kGain;
        else if (w.yRes == 800 && w.blockLines == w.length && w.length != 0 &&
                 (w.width == p.plane || w.width == p.values))
            w.kind = SimEscapeWindow::Kind::kShading; // a read (plane width) or a table (its values)
        else
            *fault = "calibration window of no kind";
    } else {
        *fault = "bits per pixel";
    }
    return fault->empty();
}

std::vector<uint8_t> SimJ2180Part::CalibrationImage(const SimEscapeWindow& w, const SimEscapeSensor& sensor,
                                                    int offset, int gain, bool lampOn) const
{
    const Planar p = PlanarOf(w.xRes);
    // A shading window as wide as the whole line describes a table upload, so there is no image to
    // read.
    if (w.width != p.plane)
        return {};
    const std::vector<uint8_t> line = Line(sensor, w.xRes, offset, gain, lampOn ? 1.0 : 0.0);
    std::vector<uint8_t> out;
    out.reserve(line.size() * w.length + 8);
    // Samples carry no noise from read to read, so one line is computed and repeated. At 300 dpi
    // each line takes 8912 x 2 = 17824 bytes, and the trailer comes once, after the last.
    for (uint32_t y = 0; y < w.length; ++y)
        out.insert(out.end(), line.begin(), line.end());
    out.insert(out.end(), kTrailer, kTrailer + 8);
    return out;
}

std::vector<uint8_t> SimJ2180Part::FactoryReply(uint8_t type, const SimEscapeWindow& w) const
{
    if (type < 1 || type > 4 || w.kind != SimEscapeWindow::Kind::kGain)
        return {};
    const uint32_t resolution = w.xRes <= 300 ? 300 : 600;
    // Only slots 2 and 3 are ever served, chosen by the window's resolution.
    const Slot& s = m_slot[resolution == 300 ? 2 : 3];
    // Answered before the written check, so a slot never written replies with 28 zero bytes. Its
    // table types reply with zeros of full line length instead.
    if (type == 1)
        return {s.agc.begin(), s.agc.end()};
    if (!s.written)
        return std::vector<uint8_t>(size_t(PlanarOf(resolution).values) * 2, 0);
    return s.tables[type - 2];
}

uint8_t SimJ2180Part::AdfByte1(uint8_t byte1)
{
    bool button = byte1 & 0x01;
    // Counts replies down and presses the button in the one that reaches zero: 1 means the next
    // reply, 3 the third. The long-press bit below is added only when the button shows.
    if (pressAtAdfReply > 0 && --pressAtAdfReply == 0)
        button = true;
    uint8_t b = uint8_t(byte1 | (button ? 0x01 : 0));
    if (button && longPress)
        b |= 0x04;
    if (recalibrate) {
        b |= 0x20;
        recalibrate = false;
    }
    return b;
}

int SimJ2180Part::OptimumOffset(const SimEscapeSensor& sensor, int slot)
{
    const Planar p = PlanarOf(slot == 3 ? 600 : 300);
    // Both windows are 500 pixels centred on the sensor, 1046 to 1545 at 300 dpi and 2342 to 2841
    // at 600. Over three planes, 1500 values are tested for each offset.
    const uint32_t first = slot == 3 ? 2342 : 1046, last = first + 499;
    // Each step raises every value by 60, so the first offset that passes is the smallest. The
    // lowest possible dark is 1850, and 1850 + 38 x 60 = 4130 clears 4095, so the search ends by
    // 38. The lamp is off, so the gain of 39 has no effect.
    for (int o = -128; o <= 127; ++o) {
        int dark = 0;
        for (int k = 0; k < 3; ++k)
            for (uint32_t i = first; i <= last; ++i)
                dark += sensor.Sample(0, k, i, p.pixels, o, 39, 0.0, true) <= 4095;
        if (dark < 10)
            return o;
    }
    return -1;
}

int SimJ2180Part::OptimumGain(const SimEscapeSensor& sensor, int slot, int offset)
{
    const Planar p = PlanarOf(slot == 3 ? 600 : 300);
    int best = -1;
    // Goes through all gains and keeps the last that passes, which makes it the highest. Unlike
    // the offset search it counts every sensor pixel. At the nominal response a step adds about
    // 14000 x 0.04 = 560, much less than the 4096 between the two thresholds.
    for (int g = 0; g <= 63; ++g) {
        int over = 0, reach = 0;
        for (int k = 0; k < 3; ++k)
            for (uint32_t i = 0; i < p.pixels; ++i) {
                const uint16_t v = sensor.Sample(0, k, i, p.pixels, offset, g, 1.0, true);
                over += v > 0xA000;
                reach += v >= 0x9000;
            }
        if (over < 10 && reach >= 10)
            best = g;
    }
    return best;
}

bool SimJ2180Part::StatusBit6()
{
    if (statusBit6Answers <= 0)
        return false;
    --statusBit6Answers;
    return true;
}

std::vector<uint8_t> SimJ2180Part::Shaded(const SimEscapeSensor& sensor, uint32_t pixels, int offset, int gain,
                                          double reflectance, const std::vector<uint8_t>& blackHeader,
                                          const std::vector<uint8_t>& whiteHeader, const std::vector<uint8_t>& table)
{
    // The pixel count only selects the layout. The result is 3 x p.pixels values without plane
    // padding, the size StartSheet requires of its dark and lit arguments.
    const Planar p = PlanarOf(pixels <= 2592 ? 300 : 600);
    std::vector<uint8_t> out;
    // Too short a header gives an empty result, which StartSheet takes as no converter values.
    if (blackHeader.size() < 14 || whiteHeader.size() < 8)
        return out;
    // The entry: black in the low 8 - n bits (shifted up), the white span in the rest.
    const uint32_t n = blackHeader[12], bShift = blackHeader[13], wShift = whiteHeader[6];
    const uint32_t blackBits = 8 - n;
    const uint32_t blackBase = Get16(blackHeader, 0), whiteBase = Get16(whiteHeader, 0);
    for (int k = 0; k < 3; ++k)
        for (uint32_t i = 0; i < p.pixels; ++i) {
            // The table is indexed with plane padding, doubled to a byte offset. Entries beyond a
            // short table read as 0 and leave just the header bases.
            const uint32_t entry = Get16(table, 2 * (size_t(k) * p.plane + i));
            const double black = double(((entry & ((1u << blackBits) - 1)) << bShift) + blackBase);
            const double span = double(((entry >> blackBits) << wShift) + whiteBase);
            const double raw = sensor.Sample(0, k, i, p.pixels, offset, gain, reflectance, false);
            // Maps black to 0 and black plus span to 255. With black 4400 and span 28560, a raw
            // 18680 gives 127.5, which rounds to 128. Unlike Render, no face scale is applied
            // here.
            const double v = span > 0 ? std::clamp((raw - black) * 255.0 / span, 0.0, 255.0) : 255.0;
            out.push_back(uint8_t(std::lround(v)));
        }
    return out;
}

void SimJ2180Part::StartSheet(const cv::Mat& page, const SimEscapeWindow& w, std::vector<uint8_t> dark,
                              std::vector<uint8_t> lit)
{
    const Planar p = PlanarOf(w.xRes);
    // A cv::Mat assignment shares the pixels, so the caller must not change the page while the
    // sheet is being read.
    m_sheet = page;
    m_pixels = p.pixels;
    m_plane = p.plane;
    m_lineBytes = p.values;
    m_windowLength = w.length;
    const uint32_t y = w.yRes <= 300 ? 300 : 600;
    // Backing is counted at 300 dpi: 40 lines become 80 at 600.
    m_lead = backingLines300 * y / 300;
    // The shadow as deep as the host's standard shadow (at every edge), the backing read
    // past the trailing edge as long as its over-scan (6.5 mm).
    m_shadow = uint32_t(std::ceil(0.7 * y / 25.4));
    // At 300 dpi the shadow is 8.27 lines rounded up to 9 and the tail 76.77 rounded up to 77.
    m_tail = uint32_t(std::ceil(6.5 * y / 25.4));
    // The slot's guide holds the paper's left edge 1.68 mm in from the first sensor pixel.
    const uint32_t x = w.xRes <= 300 ? 300 : 600;
    // Rounded down: 19 pixels at 300 dpi, 39 at 600.
    m_left = int(x * 1.68 / 25.4);
    m_shadowPx = uint32_t(std::ceil(0.7 * x / 25.4));
    // Both sets must match the resolution's pixel count. If either does not, both are dropped and
    // SheetBlock sends its values unmapped.
    const bool usable = dark.size() == 3 * size_t(p.pixels) && lit.size() == dark.size();
    m_dark = usable ? std::move(dark) : std::vector<uint8_t>{};
    m_lit = usable ? std::move(lit) : std::vector<uint8_t>{};
}

std::vector<uint8_t> SimJ2180Part::SheetBlock(uint32_t first, uint32_t lines) const
{
    // Zeros fill the plane padding, and the 8 extra bytes take the trailer.
    std::vector<uint8_t> out(size_t(lines) * m_lineBytes + 8, 0);
    static constexpr int kChannelOfPlane[3] = {2, 0, 1}; // planes blue, red, green; the page RGB
    const uint32_t rows = m_sheet.empty() ? 0 : uint32_t(m_sheet.rows);
    const int cols = m_sheet.empty() ? 0 : m_sheet.cols;
    // The paper's edges cast their shadow on the backing around it: the lines of the top
    // shadow, as many past the trailing edge, and as wide a band beside each side.
    const int64_t top = int64_t(m_lead) + m_shadow, end = sideShadows ? top + rows + m_shadow : top;
    const int side = sideShadows ? int(m_shadowPx) : 0;
    const int shadowLeft = m_left - side, shadowRight = m_left + cols + side;
    for (uint32_t k = 0; k < lines; ++k) {
        uint8_t* line = out.data() + size_t(k) * m_lineBytes;
        const int64_t y = int64_t(first) + k;
        const bool shadowRow = !m_sheet.empty() && y >= int64_t(m_lead) && y < end;
        // Signed 64-bit, so lines before the page give a negative row instead of wrapping.
        const int64_t row = y - top;
        const uint8_t* src = row >= 0 && row < int64_t(rows) ? m_sheet.ptr<uint8_t>(int(row)) : nullptr;
        for (int plane = 0; plane < 3; ++plane) {
            uint8_t* seg = line + size_t(plane) * m_plane;
            for (uint32_t x = 0; x < m_pixels; ++x) {
                const int column = int(x) - m_left;
                uint8_t v = backingLevel;
                // The page wins over the shadow, and the shadow over the backing. Page columns
                // beyond the sensor's right end are never reached and so are cut off.
                if (src && column >= 0 && column < cols)
                    v = src[size_t(column) * 3 + size_t(kChannelOfPlane[plane])];
                else if (shadowRow && int(x) >= shadowLeft && int(x) < shadowRight)
                    v = shadowLevel;
                if (!m_dark.empty()) {
                    // The dark and lit values have no plane padding, so the step is m_pixels, not
                    // m_plane. A level of 230 between dark 10 and lit 250 becomes 10 + 216 = 226.
                    const size_t i = size_t(plane) * m_pixels + x;
                    v = uint8_t(m_dark[i] + (int(m_lit[i]) - int(m_dark[i])) * v / 255);
                }
                seg[x] = v;
            }
        }
    }
    std::copy_n(kTrailer, 8, out.end() - 8);
    return out;
}

std::vector<uint8_t> SimJ2180Part::SheetLengthReply(uint32_t sent, bool coverOpen) const
{
    std::vector<uint8_t> r(10, 0);
    if (coverOpen) {
        r[0] |= 0x20;
        r[1] |= 0x20;
    }
    // Counts stream lines up to the end of the paper; 0 without a sheet, which keeps the window's
    // lengths in the reply.
    const uint32_t edge = m_sheet.empty() ? 0 : m_lead + m_shadow + uint32_t(m_sheet.rows);
    // Until the trailing edge has passed, both lengths are the window's.
    uint32_t image = std::min<uint32_t>(m_windowLength, 0xFFFF), paper = image;
    if (edge != 0 && sent >= edge) {
        // For 3000 rows at 300 dpi with default backing the edge is 40 + 9 + 3000 = 3049, so the
        // paper length is 3049 and the image length 3126. Both are capped to fit 16 bits.
        image = std::min<uint32_t>(edge + m_tail, 0xFFFF);
        paper = std::min<uint32_t>(edge, 0xFFFF);
        r[0] |= 0x02;
    }
    // Each length is sent twice, high byte first: the image in bytes 2 to 5, the paper in 6 to 9.
    r[2] = r[4] = uint8_t(image >> 8);
    r[3] = r[5] = uint8_t(image);
    r[6] = r[8] = uint8_t(paper >> 8);
    r[7] = r[9] = uint8_t(paper);
    return r;
}

} // namespace qv::sim
