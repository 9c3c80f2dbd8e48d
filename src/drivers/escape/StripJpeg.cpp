/*
 * Compresses the 24-bit strips of a page one at a time and turns each into the next piece of a
 * single JPEG stream, to be put together in call order. zkJpgConvInit makes a handle,
 * zkJpgConvExec takes the strips from first to last, and zkJpgConvTerm frees the handle. The
 * handle carries the mode, size and header of earlier strips, and a new strip is checked against
 * these before its data is joined. ConvertRGB2QVIMGPtr needs no handle and wraps a copy of a pixel
 * block.
 */
#include "drivers/escape/StripJpeg.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/services/ShellGlobals.h"

namespace qv {

namespace {

constexpr char kMagic[4] = {'J', 'P', 'G', '!'};
constexpr uint32_t kPlugInTable = 286;

// The example tables of the JPEG standard in natural order, and the zigzag walk over them.
constexpr uint8_t kBaseLum[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                  14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                  18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                  49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t kBaseChrom[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Level factors in hundredths (integers, so no factor rounds an entry down by accident).
constexpr uint32_t kLevelPercent[7] = {200, 150, 100, 50, 30, 10, 4};

struct QTables {
    uint8_t t[7][2][64];
};

constexpr QTables MakeTables()
{
    QTables q{};
    for (int level = 0; level < 7; ++level)
        for (int k = 0; k < 64; ++k) {
            // Entries are kept within 2..255 so that each fits a byte and none becomes zero. At 4
            // percent the first luminance entry gives 16 * 4 / 100 = 0 and is raised to 2; at 200
            // percent it is 32.
            const uint32_t lum = kBaseLum[kZigzag[k]] * kLevelPercent[level] / 100;
            const uint32_t chrom = kBaseChrom[kZigzag[k]] * kLevelPercent[level] / 100;
            q.t[level][0][k] = uint8_t(lum < 2 ? 2 : lum > 255 ? 255 : lum);
            q.t[level][1][k] = uint8_t(chrom < 2 ? 2 : chrom > 255 ? 255 : chrom);
        }
    return q;
}
constexpr QTables kTables = MakeTables();

bool ValidHandle(const JPGCONV_HANDLE* h)
{
    return h && std::memcmp(h->acLeadMagic, kMagic, 4) == 0 && std::memcmp(h->acTrailMagic, kMagic, 4) == 0;
}

// The checked layout of one compressed strip.
struct StripLayout {
    uint32_t sos = 0;          // offset of FF DA
    uint32_t dataStart = 0;    // first byte of the entropy-coded data
    uint32_t heightOffset = 0; // line count of the baseline frame header
};

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A complete baseline stream: SOI, a baseline frame header before one SOS, data, EOI.
bool ParseStrip(const uint8_t* data, uint32_t n, StripLayout& out)
{
    // The joining code cuts exactly two bytes off the end, so EOI must be there.
    if (n < 6 || data[n - 2] != 0xFF || data[n - 1] != 0xD9)
        return false;
    const uint8_t* sos = pGetImgDataSOS(data, n);
    if (!sos)
        return false;
    out.sos = uint32_t(sos - data);
    // The segment length counts its own two bytes but not the marker. With SOS at 600 and a length
    // of 12, the data starts at 614.
    out.dataStart = out.sos + 2 + Be16(sos + 2);
    if (out.dataStart > n - 2)
        return false;
    // pGetImgDataSOS has already walked these segments, so each one starts with FF, has a length
    // of at least 2 and ends no later than the SOS.
    for (uint32_t pos = 2; pos < out.sos;) {
        const uint8_t marker = data[pos + 1];
        const uint32_t len = Be16(data + pos + 2);
        // C4, C8 and CC lie within the range of frame markers but do not start a frame.
        if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return false; // a frame that is not baseline
        if (marker == 0xDD)
            return false; // a restart interval of its own would break the join
        if (marker == 0xC0) {
            // Three components at full resolution: one strip's blocks are its MCUs.
            if (len != 17 || data[pos + 9] != 3)
                return false;
            // Each component takes three bytes from pos + 10, the second being its sampling
            // factors; 11 hex means 1 x 1, so an MCU covers 8 x 8 pixels.
            for (uint32_t c = 0; c < 3; ++c)
                if (data[pos + 11 + 3 * c] != 0x11)
                    return false;
            out.heightOffset = pos + 5;
            return true;
        }
        pos += 2 + len;
    }
    return false;
}

using CompressJPEGFn = int16_t (*)(const QVIMG*, uint16_t, uint32_t, uint8_t**, uint32_t*);

CompressJPEGFn PlugInCompressor()
{
    if (!gIPPDylib_MiniDriver)
        return nullptr;
    // A missing symbol also yields null. The cast is unchecked, so CompressJPEGFn must match the
    // plug-in's own signature.
    return reinterpret_cast<CompressJPEGFn>(::dlsym(gIPPDylib_MiniDriver, "CompressJPEG"));
}

bool Fail(int* error, int code)
{
    *error = code;
    return false;
}

// The sequence rules of a strip against the handle; takes the strip on when it fits.
bool AcceptStrip(JPGCONV_HANDLE* h, uint32_t width, uint32_t lines, uint32_t mode)
{
    // A stream is open after a first or middle strip, and only then do the recorded lines and
    // width bind the next one; otherwise the strip opens a stream and sets them. A first strip
    // needs whole groups of 8 lines, because an MCU row cannot continue in the next strip, while a
    // last or only strip may end with a partial group.
    const bool open = h->uiPrevMode == kJpgStripFirst || h->uiPrevMode == kJpgStripMiddle;
    if (open) {
        const bool fits = (mode == kJpgStripMiddle && lines == h->uiStripLines) ||
                          (mode == kJpgStripLast && lines <= h->uiStripLines);
        if (!fits || width != h->uiWidth)
            return false;
    } else {
        if (!((mode == kJpgStripFirst && lines % 8 == 0) || mode == kJpgStripOnly))
            return false;
        h->uiStripLines = lines;
        h->uiWidth = width;
    }
    h->uiPrevMode = mode;
    return true;
}

// Frees the compressor's buffer on each way out of zkJpgConvExec, so that buffer has to be one
// that free accepts.
struct PlugInBytes {
    uint8_t* p = nullptr;
    ~PlugInBytes() { std::free(p); }
};

} // namespace

const uint8_t (&Q_TABLE_DATA_444)[7][2][64] = kTables.t;

JPGCONV_HANDLE* zkJpgConvInit(const JPGCONV_INIT_PARA* request, int version, int* error)
{
    if (!error)
        return nullptr;
    *error = 0;
    if (!request || version != 1) {
        *error = kJpgConvErrArgument;
        return nullptr;
    }
    if (request->uiQuality >= 9 ||
        (request->uiQuality == 8 && (!request->pLumTable || !request->pChromTable || request->uiLumLength != 64 ||
                                     request->uiChromLength != 64))) {
        *error = kJpgConvErrArgument;
        return nullptr;
    }
    auto* h = new (std::nothrow) JPGCONV_HANDLE{};
    if (!h) {
        *error = kJpgConvErrMemory;
        return nullptr;
    }
    std::memcpy(h->acLeadMagic, kMagic, 4);
    std::memcpy(h->acTrailMagic, kMagic, 4);
    // A new handle looks as if a stream had just ended, so AcceptStrip takes only a first or
    // single strip next.
    h->uiPrevMode = kJpgStripLast;
    if (request->uiQuality == 8) {
        std::memcpy(h->aucLumTable, request->pLumTable, 64);
        std::memcpy(h->aucChromTable, request->pChromTable, 64);
    } else {
        // Codes 1 to 7 map to indexes 0 to 6; code 0 reaches index 3, the 50 percent tables.
        const uint32_t level = request->uiQuality == 0 ? 4 : request->uiQuality;
        std::memcpy(h->aucLumTable, kTables.t[level - 1][0], 64);
        std::memcpy(h->aucChromTable, kTables.t[level - 1][1], 64);
    }
    h->uiQuality = request->uiQuality;
    return h;
}

bool zkJpgConvExec(JPGCONV_HANDLE* h, uint32_t totalHeight, uint32_t width, uint32_t stripLines, uint32_t mode,
                   const uint8_t* pixels, JPGCONV_RECT rect, uint8_t* output, uint32_t capacity, uint32_t* outputSize,
                   int* error, uint16_t resolution)
{
    if (!error)
        return false;
    if (outputSize)
        *outputSize = 0;
    // Zero lines are allowed only with the plain last mode, which closes the stream; even then
    // pixels must not be null.
    if (!pixels || !output || !outputSize || width == 0 || (stripLines == 0 && mode != kJpgStripLast))
        return Fail(error, kJpgConvErrArgument);
    *outputSize = 0;
    *error = 0;
    if (!ValidHandle(h))
        return Fail(error, kJpgConvErrHandle);
    if (!AcceptStrip(h, width, stripLines, mode))
        return Fail(error, kJpgConvErrArgument);

    if (stripLines == 0) { // closes the open stream without pixels
        if (capacity < 2)
            return Fail(error, kJpgConvErrCompress);
        output[0] = 0xFF;
        output[1] = 0xD9;
        h->uiStripCount = 0;
        *outputSize = 2;
        return true;
    }
    // kJpgStripOnly is 256 + 16 + 1, so it sets both flags, while the middle mode sets neither.
    const bool first = (mode & kJpgStripFirst) != 0;
    const bool last = (mode & kJpgStripLast) != 0;
    // The joined stream must describe exactly these rows, and its header holds 16-bit sizes.
    const uint64_t stripBlocks = uint64_t((stripLines + 7) / 8) * ((width + 7) / 8);
    if (uint32_t(rect.right - rect.left) != width || uint32_t(rect.bottom - rect.top) != stripLines ||
        rect.right < rect.left || rect.bottom < rect.top || totalHeight > 0xFFFF || width > 0xFFFF)
        return Fail(error, kJpgConvErrArgument);
    // With several strips the restart interval has to equal one strip's block count, which must
    // fit 16 bits. A strip 2592 pixels wide and 64 lines high has 324 x 8 = 2592 blocks.
    if (first && !last && stripBlocks > 0xFFFF)
        return Fail(error, kJpgConvErrArgument);

    // The compressor only reads the strip: it sees the caller's rows in place, not a copy.
    QVIMG image;
    image.pPixels = const_cast<uint8_t*>(pixels);
    image.uiBitsPerPixel = 24;
    image.uiWidth = width;
    image.uiHeight = stripLines;
    image.uiRowBytes = width * 3;
    image.uiSize = width * 3 * stripLines;
    const CompressJPEGFn compress = PlugInCompressor();
    PlugInBytes comp;
    uint32_t n = 0;
    if (!compress || compress(&image, resolution, kPlugInTable, &comp.p, &n) != 0 || !comp.p)
        return Fail(error, kJpgConvErrCompress);
    StripLayout layout;
    if (!ParseStrip(comp.p, n, layout))
        return Fail(error, kJpgConvErrCompress);

    uint32_t size = 0;
    if (first) {
        // The restart interval segment adds 6 bytes. Without EOI the output is n + 4 bytes, and a
        // single strip gets its EOI back, which makes n + 6. The sum is made in 64 bits so that it
        // cannot wrap.
        if (uint64_t(n) + 6 > capacity)
            return Fail(error, kJpgConvErrCompress);
        h->uiHeaderLength = layout.dataStart;
        h->uiHeightOffset = layout.heightOffset;
        h->firstHeader.assign(comp.p, comp.p + layout.dataStart);
        // Header, the restart interval, then SOS and the data without the closing EOI. A page
        // of one strip needs no restarts: one too large for the field says none.
        const uint32_t interval = stripBlocks > 0xFFFF ? 0 : uint32_t(stripBlocks);
        std::memcpy(output, comp.p, layout.sos);
        const uint8_t dri[6] = {0xFF, 0xDD, 0x00, 0x04, uint8_t(interval >> 8), uint8_t(interval)};
        std::memcpy(output + layout.sos, dri, 6);
        std::memcpy(output + layout.sos + 6, comp.p + layout.sos, n - 2 - layout.sos);
        // The interval segment went in behind the frame header, so the offset found in the strip
        // still holds in output. A page of 3300 lines, 0CE4 hex, is written as 0C and E4.
        output[layout.heightOffset] = uint8_t(totalHeight >> 8);
        output[layout.heightOffset + 1] = uint8_t(totalHeight);
        size = n + 4;
    } else {
        // Only a strip laid out like the first one joins: same header bytes, height aside.
        const std::vector<uint8_t>& ref = h->firstHeader;
        // The two height bytes may differ because the last strip can be shorter than the first.
        bool same = layout.dataStart == ref.size() && layout.heightOffset == h->uiHeightOffset;
        for (uint32_t i = 0; same && i < ref.size(); ++i)
            same = i == h->uiHeightOffset || i == h->uiHeightOffset + 1 || comp.p[i] == ref[i];
        // Marker and data take n - dataStart bytes, so a capacity of n also leaves room for the
        // EOI of a last strip.
        if (!same || n > capacity)
            return Fail(error, kJpgConvErrCompress);
        output[0] = 0xFF;
        // Restart markers cycle through D0 to D7: the second strip finds a count of 1 and gets D0,
        // the ninth gets D7 and the tenth D0 again.
        output[1] = uint8_t(0xD0 + (h->uiStripCount + 7) % 8);
        std::memcpy(output + 2, comp.p + layout.dataStart, n - 2 - layout.dataStart);
        size = n - layout.dataStart;
    }
    ++h->uiStripCount;
    if (last) {
        output[size++] = 0xFF;
        output[size++] = 0xD9;
        h->uiStripCount = 0;
    }
    *outputSize = size;
    return true;
}

bool zkJpgConvTerm(JPGCONV_HANDLE* h, int* error)
{
    if (error)
        *error = 0;
    if (!ValidHandle(h)) {
        if (error)
            *error = kJpgConvErrHandle;
        return false;
    }
    std::memset(h->acLeadMagic, 0, 4);
    delete h;
    return true;
}

int16_t ConvertRGB2QVIMGPtr(const uint8_t* pixels, JPGCONV_RECT rect, int bitsPerPixel, QVIMG** image)
{
    if (!pixels || !image)
        return -50;
    *image = nullptr;
    if (rect.right < rect.left || rect.bottom < rect.top)
        return -50;
    const uint32_t width = rect.right - rect.left;
    const uint32_t height = rect.bottom - rect.top;
    uint32_t rowBytes = 0;
    // Rows are rounded up to 16 bytes except at 24 bits: 100 pixels take 16 bytes at depth 1, 112
    // at depth 8 and 300 at depth 24. The source must already have this row length, since the
    // block is copied in one piece starting at pixels; the rectangle gives only the size.
    switch (bitsPerPixel) {
    case 1: rowBytes = ((width + 7) / 8 + 15) & ~15u; break;
    case 8:
    case 40: rowBytes = (width + 15) & ~15u; break;
    case 24: rowBytes = 3 * width; break;
    case 32: rowBytes = (4 * width + 15) & ~15u; break;
    default: return -50;
    }
    const size_t size = size_t(rowBytes) * height;
    auto* img = new (std::nothrow) QVIMG;
    // malloc(0) may return null, which would look like a lack of memory, so an empty block asks
    // for one byte.
    auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!img || !bytes) {
        delete img;
        std::free(bytes);
        return -108;
    }
    std::memcpy(bytes, pixels, size);
    img->pPixels = bytes;
    img->uiBitsPerPixel = uint32_t(bitsPerPixel);
    img->uiWidth = width;
    img->uiHeight = height;
    img->uiRowBytes = rowBytes;
    img->uiSize = uint32_t(size);
    *image = img;
    return 0;
}

const uint8_t* pGetImgDataSOS(const uint8_t* data, uint32_t size)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return nullptr;
    uint32_t pos = 2;
    // Marker and length must lie inside the data. A segment that runs past the end makes this test
    // fail on the next round, which gives null.
    while (uint64_t(pos) + 4 <= size) {
        if (data[pos] != 0xFF)
            return nullptr;
        if (data[pos + 1] == 0xDA)
            return data + pos;
        const uint32_t len = Be16(data + pos + 2);
        if (len < 2)
            return nullptr;
        pos += 2 + len;
    }
    return nullptr;
}

} // namespace qv
