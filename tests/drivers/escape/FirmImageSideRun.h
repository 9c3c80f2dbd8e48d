// The image correction's side loop for tests: a real line ring filled with a synthetic
// page, the imaging thread's band loop over it, and the side's stream with its height set
// as the image-data step sets it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/escape/FirmImage.h"
#include "platform/imaging/QvJpeg.h"

namespace qv::test {

// A smooth colour field over source pixels, so a resample is comparable to a box average.
inline uint8_t Field(int c, double x, double y)
{
    const double v = c == 0 ? 128 + 90 * std::sin(x / 140.0) * std::cos(y / 170.0)
                   : c == 1 ? 120 + 80 * std::cos((x + y) / 210.0)
                            : 60 + 0.15 * x + 0.1 * y;
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

struct Geometry {
    uint16_t srcRes = 600;
    uint32_t srcWidth = 2000; // sensor pixels
    uint16_t dstRes = 300;
    uint32_t dstWidth = 960;
    uint32_t dstULX = 10;
    uint32_t paperWidth = 10200; // 8.5 in
    uint32_t windowLines = 205;
    uint32_t bandLines = 32;
    int8_t xOffset = 6;
    int8_t xMag = 20;  // 1/1000
    int8_t yMag = 10;  // 1/2000
    int8_t yUserMag = 0; // 1/1000, for hardware types 22 and 23 only
    bool exact = false; // over-scan with automatic length
    bool overScan = false; // over-scan alone
    bool jpeg = true;
    uint8_t composition = 5; // 5 colour, 2 grey
    uint8_t (*pixel)(int c, double x, double y) = Field;
};

inline uint32_t Channels(const Geometry& g) { return g.composition == 5 ? 3 : 1; }

inline std::vector<uint8_t> SourceLines(const Geometry& g, uint32_t lines)
{
    const uint32_t q = Channels(g);
    std::vector<uint8_t> px(size_t(g.srcWidth) * q * lines);
    for (uint32_t y = 0; y < lines; ++y)
        for (uint32_t x = 0; x < g.srcWidth; ++x)
            for (uint32_t c = 0; c < q; ++c)
                px[(size_t(y) * g.srcWidth + x) * q + c] = g.pixel(int(c), x, y);
    return px;
}

struct SideResult {
    int lastResult = 0;
    uint32_t lines = 0; // the side's height as the imaging thread counts it
    uint32_t pageLength = 0;
    std::vector<uint8_t> stream; // with its height written as the image-data step does
    uint32_t laterMoves = 0; // times the stream moved in memory after its first band
};

// The imaging thread's band loop over a ring that a feeder fills with srcLines lines.
inline SideResult RunSide(FirmImage& fi, int side, const Geometry& g, uint32_t srcLines)
{
    const uint32_t q = Channels(g);
    J620_PARA_FROM_EEPROM e{};
    e.s8XOffset[side] = g.xOffset;
    e.s8XMagnification[side] = g.xMag;
    e.s8YMagnification[side] = g.yMag;
    e.s8YUserMagnificaiton[side] = g.yUserMag;
    const J620_CONTROL_PARA control{false, uint8_t(g.jpeg ? 0x81 : 0x01), 5};
    _larch_image_info src;
    src.byImageComposition = g.composition;
    src.wXResolution = src.wYResolution = g.srcRes;
    src.dwWidth = g.srcWidth;
    src.dwBytePerLine = g.srcWidth * q;
    src.dwPaperWidth = g.paperWidth;
    _larch_image_info page = src;
    page.wXResolution = page.wYResolution = g.dstRes;
    page.dwWidth = g.dstWidth;
    page.dwBytePerLine = g.dstWidth * q;
    page.dwULX = g.dstULX;
    page.dwLength = g.windowLines;
    _larch_image_info band = page;
    band.dwULY = 0;
    fi.m_byOverScanMode = g.exact || g.overScan ? 1 : 0;
    fi.m_byAutoLengthDetect = g.exact ? 1 : 0;

    QVDevCtlJ620_LoopBuffer ring;
    constexpr uint16_t kDma = 8;
    // Room for the whole page and for the reads of a band as tall as it.
    const uint32_t ringLines = std::max(srcLines, 3 * std::min(g.bandLines, g.windowLines) + 16);
    EXPECT_EQ(ring.ResetBuffer(src.dwBytePerLine, kDma, uint16_t(ringLines / kDma + 2)), 0u);
    const std::vector<uint8_t> px = SourceLines(g, srcLines);
    for (uint32_t y = 0; y < srcLines; y += kDma) {
        uint8_t* block = nullptr;
        EXPECT_EQ(ring.GetBlockPtrToWrite(&block, 1), 0u);
        const uint32_t n = std::min<uint32_t>(kDma, srcLines - y);
        std::memcpy(block, px.data() + size_t(y) * src.dwBytePerLine, size_t(n) * src.dwBytePerLine);
        ring.EndWriteBlock(n * src.dwBytePerLine, y + n >= srcLines);
    }
    QVDevCtlJ620_AutoBuffer out;
    SideResult r;
    uint32_t h = g.bandLines;
    for (int guard = 0; guard < 1000; ++guard) {
        bool last = false;
        if (r.lines + h >= g.windowLines) {
            h = g.windowLines - r.lines;
            last = true;
        }
        band.dwLength = h;
        const uint8_t* before = out.m_pBuffer;
        r.lastResult = fi.ExecImageProc(side, &ring, &src, &e, &out, h * src.dwBytePerLine, &band, &control, 0, &page,
                                        nullptr, last);
        if (r.lines > 0 && out.m_pBuffer != before)
            ++r.laterMoves;
        if (r.lastResult != 0 && r.lastResult != 3)
            break;
        // The lines the band wrote; a padded last band writes more than it was asked for.
        h = r.lastResult == 3 ? band.dwLength : std::min(h, band.dwLength);
        r.lines += h;
        band.dwULY = r.lines;
        if (r.lastResult == 3)
            break;
    }
    r.pageLength = page.dwLength;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (r.lastResult == 3 && out.OutputPtr(&bytes, &size) == 0) {
        r.stream.assign(bytes, bytes + size);
        std::free(bytes);
        if (g.jpeg && r.lines > 0) {
            EXPECT_EQ(QvSvcChangeJPEGHeight(r.stream.data(), uint32_t(r.stream.size()), uint16_t(r.lines)), 0);
        }
    }
    return r;
}

} // namespace qv::test
