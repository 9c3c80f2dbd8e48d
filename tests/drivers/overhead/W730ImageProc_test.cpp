// The overhead pipeline's imaging step through a real line ring: raw lines placed and passed
// through the soft table, the resample phase of 300 to 200 dpi, exact (unrounded) JPEG
// heights decoded by djpeg, and refused records.
#include <cmath>
#include <vector>

#include "../escape/EscapeJpegSupport.h"
#include "ShadingFixture.h"
#include "platform/imaging/QvJpeg.h"

namespace qv::test {
namespace {

struct Side {
    int result = 0;
    uint32_t lines = 0;
    uint32_t pageLength = 0;
    std::vector<uint8_t> stream;
};

constexpr uint32_t kSrcWidth = 240;

uint8_t Ramp(uint32_t x, uint32_t y, int c)
{
    return uint8_t(c == 0 ? x : c == 1 ? (y * 3) & 0xFF : 100);
}

// The imaging thread's loop: srcLines of a ramp at 300 dpi, bands of 16 output lines.
Side RunSide(FirmImageW730& img, uint32_t srcLines, uint16_t dstRes, uint32_t dstWidth, bool jpeg)
{
    const J620_PARA_FROM_EEPROM e{};
    const J620_CONTROL_PARA control{false, uint8_t(jpeg ? 0x81 : 0x01), 5};
    _larch_image_info src;
    src.byImageComposition = 5;
    src.wXResolution = src.wYResolution = 300;
    src.dwWidth = kSrcWidth;
    src.dwBytePerLine = kSrcWidth * 3;
    _larch_image_info page = src;
    page.wXResolution = page.wYResolution = dstRes;
    page.dwWidth = dstWidth;
    page.dwBytePerLine = dstWidth * 3;
    page.dwPaperWidth = dstWidth * 1200 / dstRes;
    page.dwLength = 2000; // the window: more than the lines that come
    _larch_image_info band = page;
    band.dwULY = 0;
    QVDevCtlJ620_LoopBuffer ring;
    EXPECT_EQ(ring.ResetBuffer(src.dwBytePerLine, 8, uint16_t(srcLines / 8 + 2)), 0u);
    for (uint32_t y = 0; y < srcLines; y += 8) {
        uint8_t* block = nullptr;
        EXPECT_EQ(ring.GetBlockPtrToWrite(&block, 1), 0u);
        const uint32_t n = std::min<uint32_t>(8, srcLines - y);
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t x = 0; x < kSrcWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    block[(size_t(j) * kSrcWidth + x) * 3 + size_t(c)] = Ramp(x, y + j, c);
        ring.EndWriteBlock(n * src.dwBytePerLine, y + n >= srcLines);
    }
    QVDevCtlJ620_AutoBuffer out;
    Side r;
    for (int guard = 0; guard < 1000; ++guard) {
        band.dwLength = 16;
        r.result = img.ExecImageProc(0, &ring, &src, &e, &out, 0, &band, &control, 0, &page, nullptr, false);
        if (r.result != 0 && r.result != 3)
            break;
        r.lines += band.dwLength;
        band.dwULY = r.lines;
        if (r.result == 3)
            break;
    }
    r.pageLength = page.dwLength;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (r.result == 3 && out.OutputPtr(&bytes, &size) == 0) {
        r.stream.assign(bytes, bytes + size);
        std::free(bytes);
    }
    return r;
}

class ImageProc : public ShadingTest {};

TEST_F(ImageProc, RawLinesAreThePaperCentredThroughTheSoftTable)
{
    auto img = Make();
    for (int i = 0; i < 256; ++i)
        img->m_pbySoftLUTbuf[i] = uint8_t(255 - i);
    const Side r = RunSide(*img, 101, 300, 200, false);
    ASSERT_EQ(r.result, 3);
    ASSERT_GE(r.lines, 95u);
    ASSERT_EQ(r.stream.size(), size_t(r.lines) * 200 * 3);
    // 300 to 300 dpi: no resample; the 200-pixel paper sits 20 pixels into the 240.
    for (uint32_t y = 0; y < r.lines; y += 7)
        for (uint32_t x = 0; x < 200; x += 13) {
            ASSERT_EQ(r.stream[(size_t(y) * 200 + x) * 3], 255 - Ramp(x + 20, y, 0)) << y << "," << x;
            ASSERT_EQ(r.stream[(size_t(y) * 200 + x) * 3 + 1], 255 - Ramp(x + 20, y, 1)) << y << "," << x;
        }
    EXPECT_EQ(img->m_dwLeaveLineNum[0], 3u); // two neighbour lines and the lookahead stay for the next band
}

TEST_F(ImageProc, ThreeHundredToTwoHundredSamplesWithPhase07)
{
    auto img = Make();
    const Side r = RunSide(*img, 150, 200, 160, false);
    ASSERT_EQ(r.result, 3);
    for (uint32_t x = 0; x < 150; x += 11) {
        const double want = std::min(x * 1.5 + 0.7, double(kSrcWidth - 1));
        EXPECT_NEAR(r.stream[(size_t(20) * 160 + x) * 3], want, 1.0) << x;
    }
    // Lines: y x 1.5 + 0.7 of the source, whose green is 3 y.
    EXPECT_NEAR(r.stream[(size_t(20) * 160 + 5) * 3 + 1], (20 * 1.5 + 0.7) * 3, 3.0);
}

TEST_F(ImageProc, JpegPagesKeepTheirExactHeight)
{
    auto img = Make();
    const Side r = RunSide(*img, 101, 300, 200, true);
    ASSERT_EQ(r.result, 3);
    ASSERT_NE(r.lines % 8, 0u); // a height no strip rounded away
    EXPECT_EQ(r.pageLength, r.lines);
    std::vector<uint8_t> stream = r.stream;
    ASSERT_EQ(QvSvcChangeJPEGHeight(stream.data(), uint32_t(stream.size()), uint16_t(r.lines)), 0);
    const Decoded d = Djpeg(stream);
    ASSERT_EQ(d.exitCode, 0) << d.stderrText;
    EXPECT_EQ(d.width, 200u);
    EXPECT_EQ(d.height, r.lines);
    EXPECT_NEAR(d.rgb[(size_t(40) * 200 + 100) * 3], Ramp(120, 40, 0), 12);
}

TEST_F(ImageProc, MissingOrUnusableRecordsAreRefused)
{
    auto img = Make();
    QVDevCtlJ620_LoopBuffer ring;
    QVDevCtlJ620_AutoBuffer page;
    _larch_image_info src, dst, pageInfo;
    const J620_CONTROL_PARA control{false, 0x81, 5};
    const J620_PARA_FROM_EEPROM e{};
    EXPECT_EQ(img->ExecImageProc(0, &ring, nullptr, &e, &page, 0, &dst, &control, 0, &pageInfo, nullptr, false), -3);
    EXPECT_EQ(img->ExecImageProc(0, &ring, &src, &e, &page, 0, &dst, &control, 0, &pageInfo, nullptr, false), -99);
}

} // namespace
} // namespace qv::test
