// The strip JPEG encoder: a page side compressed band by band while it is scanned, each
// strip on its own by the image plug-in's CompressJPEG, joined into one baseline stream.
// The first strip keeps its header, gains a restart interval of one strip's blocks and
// states the page's height; every later strip adds only its entropy-coded data behind the
// next restart marker; the last one closes the stream. A decoder restarts its DC
// prediction at every marker, so the joined stream decodes as one image.
//
// Plain functions over a handle; a handle serves one thread at a time and several streams
// in a row.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/QvImage.h"

namespace qv {

// Error codes of the encoder.
inline constexpr int kJpgConvErrArgument = -1001; // bad argument, or a strip out of sequence
inline constexpr int kJpgConvErrHandle = -1002;   // not a handle of this encoder
inline constexpr int kJpgConvErrMemory = -1003;   // no memory for a handle
inline constexpr int kJpgConvErrCompress = -1004; // a strip failed to convert, compress, fit or join

// Strip modes: bit 0 marks a first strip, bit 8 a last one.
inline constexpr uint32_t kJpgStripFirst = 1;
inline constexpr uint32_t kJpgStripMiddle = 16;
inline constexpr uint32_t kJpgStripLast = 256;
inline constexpr uint32_t kJpgStripOnly = 273;

// What the caller asks of a new handle. Quality codes 0..7 pick a built-in table pair
// (0 the same as 4); code 8 takes the caller's two 64-byte tables.
struct JPGCONV_INIT_PARA {
    uint32_t uiQuality = 0;
    const uint8_t* pLumTable = nullptr;
    uint32_t uiLumLength = 0;
    const uint8_t* pChromTable = nullptr;
    uint32_t uiChromLength = 0;
};

struct JPGCONV_HANDLE {
    char acLeadMagic[4];
    uint32_t uiQuality;
    uint8_t aucLumTable[64];   // zigzag order
    uint8_t aucChromTable[64]; // zigzag order
    uint32_t uiStripCount;     // strips in the open stream; 0 after its last one
    uint32_t uiPrevMode;       // mode of the last strip accepted
    uint32_t uiHeaderLength;   // the first strip's bytes up to its entropy-coded data
    uint32_t uiStripLines;
    uint32_t uiWidth;
    // The first strip's header as compressed, so that a later strip whose header differs
    // (other tables or layout) is refused instead of joined into an undecodable stream.
    std::vector<uint8_t> firstHeader;
    uint32_t uiHeightOffset; // where its frame header's line count lies
    char acTrailMagic[4];
};

// Four 16-bit values: the pixel block handed in.
struct JPGCONV_RECT {
    uint16_t top;
    uint16_t left;
    uint16_t bottom;
    uint16_t right;
};

// The seven built-in quality levels: pairs of luminance and chrominance tables in zigzag order.
extern const uint8_t (&Q_TABLE_DATA_444)[7][2][64];

// A new handle, or null with *error set. version must be 1.
JPGCONV_HANDLE* zkJpgConvInit(const JPGCONV_INIT_PARA* request, int version, int* error);
// Compresses one strip of rows of 3 x width bytes into output and joins it to the stream.
bool zkJpgConvExec(JPGCONV_HANDLE* handle, uint32_t totalHeight, uint32_t width, uint32_t stripLines, uint32_t mode,
                   const uint8_t* pixels, JPGCONV_RECT rect, uint8_t* output, uint32_t capacity, uint32_t* outputSize,
                   int* error, uint16_t resolution);
// Frees a handle.
bool zkJpgConvTerm(JPGCONV_HANDLE* handle, int* error);

// A copy of the pixel block as a new image of that depth (1, 8, 24, 32 or 40 bits).
// 0, -50 (bad argument or depth) or -108 (no memory).
int16_t ConvertRGB2QVIMGPtr(const uint8_t* pixels, JPGCONV_RECT rect, int bitsPerPixel, QVIMG** image);
// The SOS marker (FF DA) of a JPEG stream of size bytes, walking its marker segments; null
// when the data does not start with SOI, a segment runs past the end or there is no SOS.
const uint8_t* pGetImgDataSOS(const uint8_t* data, uint32_t size);

} // namespace qv
