// The strip encoder: pages spliced from strips decode in djpeg exactly as their strips
// decode alone; the sequence and argument errors; the bounded marker walk.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/escape/StripJpeg.h"
#include "platform/imaging/QvJpeg.h"
#include "EscapeJpegSupport.h"

namespace qv {
namespace {

using test::Djpeg;

// Compresses synthetic pages strip by strip through one encoder handle and checks that the joined
// pieces form a single valid JPEG stream. A handle is created, called once per strip in page
// order, and ended; it remembers the open stream between calls, so the order of the modes matters.
// The joined stream goes to djpeg, and the picture is compared with strips compressed and decoded
// one by one. Other tests drive the handle through wrong sequences, bad requests and a missing
// plug-in. The last one covers the pixel copy and the marker search without any handle.
struct Spliced {
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> pieces; // each strip's output as the encoder gave it
};

// The caller owns the handle and must end it with zkJpgConvTerm.
JPGCONV_HANDLE* NewHandle(uint32_t quality = 5)
{
    JPGCONV_INIT_PARA request;
    request.uiQuality = quality;
    // Starts non-zero, so the check proves that a successful call clears it.
    int error = 1;
    JPGCONV_HANDLE* h = zkJpgConvInit(&request, 1, &error);
    EXPECT_EQ(error, 0);
    return h;
}

// Splices a page of rows of 3 x width bytes from strips of stripLines lines.
Spliced Splice(const std::vector<uint8_t>& px, uint32_t width, uint32_t height, uint32_t stripLines,
               uint16_t resolution = 300)
{
    Spliced s;
    JPGCONV_HANDLE* h = NewHandle();
    // Raw size of a full strip plus 4096 bytes for headers, reused for each strip; the output is
    // therefore copied out before the next call.
    std::vector<uint8_t> out(size_t(width) * stripLines * 3 + 4096);
    for (uint32_t top = 0; top < height; top += stripLines) {
        const uint32_t lines = std::min(stripLines, height - top);
        const bool first = top == 0, last = top + lines >= height;
        // A page of one strip is both first and last and needs the mode of its own, so that case
        // is tested before the others.
        const uint32_t mode = first && last ? kJpgStripOnly : first ? kJpgStripFirst : last ? kJpgStripLast
                                                                                           : kJpgStripMiddle;
        uint32_t size = 0;
        int error = 0;
        // The order is top, left, bottom, right. The pixel pointer already points at the strip, so
        // the rectangle starts at 0 for every strip.
        const JPGCONV_RECT rect{0, 0, uint16_t(lines), uint16_t(width)};
        EXPECT_TRUE(zkJpgConvExec(h, height, width, lines, mode, px.data() + size_t(top) * width * 3, rect, out.data(),
                                  uint32_t(out.size()), &size, &error, resolution))
            << "strip at " << top << " error " << error;
        s.pieces.emplace_back(out.begin(), out.begin() + size);
        s.stream.insert(s.stream.end(), out.begin(), out.begin() + size);
    }
    int error = 0;
    EXPECT_TRUE(zkJpgConvTerm(h, &error));
    return s;
}

// Every strip compressed on its own by the plug-in and decoded on its own, stacked.
std::vector<uint8_t> StackedStandaloneDecodes(const std::vector<uint8_t>& px, uint32_t width, uint32_t height,
                                              uint32_t stripLines)
{
    using Compress = int16_t (*)(const QVIMG*, uint16_t, uint32_t, uint8_t**, uint32_t*);
    // The compressor is looked up by name in the loaded plug-in, so the suite setup has to have
    // run before this is called.
    const auto compress = reinterpret_cast<Compress>(::dlsym(gIPPDylib_MiniDriver, "CompressJPEG"));
    std::vector<uint8_t> stacked;
    for (uint32_t top = 0; top < height; top += stripLines) {
        const uint32_t lines = std::min(stripLines, height - top);
        QVIMG img;
        // The image takes a pointer to writable pixels while px is const, so each strip gets a
        // copy of its own.
        std::vector<uint8_t> copy(px.begin() + std::ptrdiff_t(size_t(top) * width * 3),
                                  px.begin() + std::ptrdiff_t(size_t(top + lines) * width * 3));
        img.pPixels = copy.data();
        img.uiBitsPerPixel = 24;
        img.uiWidth = width;
        img.uiHeight = lines;
        img.uiRowBytes = width * 3;
        img.uiSize = uint32_t(copy.size());
        uint8_t* bytes = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(compress(&img, 300, 286, &bytes, &n), 0);
        ImageDescriptionHandle desc = nullptr;
        QVIMG* decoded = nullptr;
        EXPECT_EQ(QvSvcReadJPEG(bytes, n, &desc, &decoded, 512), 0);
        // The compressor allocated these bytes and this caller frees them; the decoded image does
        // not need them any more.
        std::free(bytes);
        if (decoded)
            stacked.insert(stacked.end(), decoded->pPixels, decoded->pPixels + size_t(width) * 3 * lines);
        QvSvcDisposeQVIMG(decoded);
        DisposeImageDescriptionHandle(desc);
    }
    return stacked;
}

class StripJpeg : public ::testing::Test {
protected:
    // Runs once for the suite, before its first test. A strip cannot be compressed while
    // gIPPDylib_MiniDriver is null.
    static void SetUpTestSuite() { ASSERT_TRUE(test::LoadImagingPlugIn()) << ::dlerror(); }
};

struct PageCase {
    uint32_t width;
    uint32_t height;
    uint32_t stripLines;
};

TEST_F(StripJpeg, SplicedPagesDecodeAsTheirStripsInDjpeg)
{
    // An A4 side at 300 dpi in 32-line strips (its last strip 20 lines), the widest sensor
    // line in 16-line strips.
    for (const PageCase& c : {PageCase{2480, 3508, 32}, PageCase{5184, 400, 16}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<uint8_t> px = test::SyntheticPage(c.width, c.height);
        const Spliced s = Splice(px, c.width, c.height, c.stripLines);
        const test::Decoded d = Djpeg(s.stream);
        ASSERT_EQ(d.exitCode, 0) << d.stderrText;
        // A zero exit code is not enough: stderr has to be empty too, since that is where djpeg
        // puts its warnings.
        EXPECT_EQ(d.stderrText, "");
        ASSERT_EQ(d.width, c.width);
        ASSERT_EQ(d.height, c.height);
        EXPECT_TRUE(d.rgb == StackedStandaloneDecodes(px, c.width, c.height, c.stripLines));
        // Restart markers in turn: RST0 before the second strip, RST7 before the ninth, RST0 again.
        ASSERT_GE(s.pieces.size(), 10u);
        EXPECT_EQ(s.pieces[1][0], 0xFF);
        EXPECT_EQ(s.pieces[1][1], 0xD0);
        EXPECT_EQ(s.pieces[8][1], 0xD7);
        EXPECT_EQ(s.pieces[9][1], 0xD0);
        // One strip's blocks as the restart interval.
        const uint8_t* sos = pGetImgDataSOS(s.stream.data(), uint32_t(s.stream.size()));
        ASSERT_NE(sos, nullptr);
        // Counts 8 x 8 blocks, with a partial block at the right edge counted whole. For the A4
        // page this is 4 x 310 = 1240, stored as 0x04 0xD8.
        const uint32_t blocks = (c.stripLines / 8) * ((c.width + 7) / 8);
        // The restart interval segment is six bytes long and stands directly before the SOS
        // marker.
        EXPECT_EQ(std::vector<uint8_t>(sos - 6, sos),
                  (std::vector<uint8_t>{0xFF, 0xDD, 0, 4, uint8_t(blocks >> 8), uint8_t(blocks)}));
        // The strip decode of the platform reads one strip of the joined page.
        ImageDescriptionHandle desc = nullptr;
        QVIMG* strip = nullptr;
        // Asks for one strip's height starting three strips down, so the fourth strip is compared
        // with the same rows of the djpeg picture.
        ASSERT_EQ(QvSvcReadJPEGForSubImage(s.stream.data(), uint32_t(s.stream.size()), &desc, &strip, c.stripLines,
                                           c.stripLines * 3),
                  0);
        EXPECT_EQ(0, std::memcmp(strip->pPixels, d.rgb.data() + size_t(c.stripLines) * 3 * c.width * 3,
                                 size_t(c.stripLines) * c.width * 3));
        QvSvcDisposeQVIMG(strip);
        DisposeImageDescriptionHandle(desc);
    }
}

TEST_F(StripJpeg, OneStripPageRestartsNeverAndAnyWrongHeightFailsDjpeg)
{
    constexpr uint32_t w = 300, h = 120;
    const std::vector<uint8_t> px = test::SyntheticPage(w, h, 3);
    Spliced s = Splice(px, w, h, h);
    ASSERT_EQ(s.pieces.size(), 1u);
    const uint8_t* sos = pGetImgDataSOS(s.stream.data(), uint32_t(s.stream.size()));
    ASSERT_NE(sos, nullptr);
    // The restart interval covers the entire page, 15 x 38 = 570 blocks, so no restart marker ever
    // falls due.
    const uint32_t all = (h / 8) * ((w + 7) / 8);
    EXPECT_EQ(sos[-2] << 8 | sos[-1], int(all));
    // The stream ends with the EOI marker, FF D9, which the strip that closes the page adds.
    EXPECT_EQ(s.stream[s.stream.size() - 2], 0xFF);
    EXPECT_EQ(s.stream.back(), 0xD9);
    EXPECT_EQ(Djpeg(s.stream).exitCode, 0);

    // A page of strips whose frame states a height other than the strips' sum.
    Spliced many = Splice(px, w, h, 32);
    ASSERT_EQ(Djpeg(many.stream).stderrText, "");
    // Each of these heights changes the number of 8-line block rows from 15: 112 gives 14, while
    // 128 and 121 give 16. The frame then disagrees with the data that follows.
    for (const uint16_t wrong : {uint16_t(h - 8), uint16_t(h + 8), uint16_t(h + 1)}) {
        // The height is changed in place, so each round patches a fresh copy.
        std::vector<uint8_t> patched = many.stream;
        ASSERT_EQ(QvSvcChangeJPEGHeight(patched.data(), uint32_t(patched.size()), wrong), 0);
        const test::Decoded d = Djpeg(patched);
        EXPECT_TRUE(d.exitCode != 0 || !d.stderrText.empty()) << "height " << wrong;
    }
}

TEST_F(StripJpeg, SequenceAndArgumentErrors)
{
    constexpr uint32_t w = 64;
    const std::vector<uint8_t> px = test::SyntheticPage(w, 64);
    std::vector<uint8_t> out(w * 64 * 3 + 4096);
    // One encoder call. Every step uses the same pixels from the start of the page, because these
    // cases are about the sequence of calls and not the picture.
    struct Step {
        uint32_t width, lines, mode;
        uint16_t resolution = 300;
        uint32_t capacity = 0; // 0: the whole buffer
    };
    struct Case {
        const char* name;
        std::vector<Step> steps; // all but the last succeed
        int error;
    };
    // A strip after the first must keep its width and height, except that the last may be shorter;
    // only a strip that ends the page may have a height that is not a multiple of 8. These
    // breaches count as argument errors. Too little output space, or a resolution that differs
    // from the first strip's, is reported as a compression error.
    const Case cases[] = {
        {"middle strip of other height", {{w, 16, kJpgStripFirst}, {w, 8, kJpgStripMiddle}}, kJpgConvErrArgument},
        {"last strip taller than the first", {{w, 16, kJpgStripFirst}, {w, 24, kJpgStripLast}}, kJpgConvErrArgument},
        {"first strip of 20 lines", {{w, 20, kJpgStripFirst}}, kJpgConvErrArgument},
        {"other width", {{w, 16, kJpgStripFirst}, {w - 8, 16, kJpgStripMiddle}}, kJpgConvErrArgument},
        {"middle strip with no stream open", {{w, 16, kJpgStripMiddle}}, kJpgConvErrArgument},
        {"closing with no stream open", {{w, 0, kJpgStripLast}}, kJpgConvErrArgument},
        {"no lines in a middle strip", {{w, 16, kJpgStripFirst}, {w, 0, kJpgStripMiddle}}, kJpgConvErrArgument},
        {"zero width", {{0, 16, kJpgStripFirst}}, kJpgConvErrArgument},
        {"unknown mode", {{w, 16, 2}}, kJpgConvErrArgument},
        {"output too small", {{w, 16, kJpgStripFirst, 300, 200}}, kJpgConvErrCompress},
        {"strip laid out unlike the first", {{w, 16, kJpgStripFirst}, {w, 16, kJpgStripMiddle, 200}}, kJpgConvErrCompress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JPGCONV_HANDLE* h = NewHandle();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& st = c.steps[i];
            // Starts at 7 so that a failing call can be seen to set it to zero; a caller that adds
            // up sizes then adds nothing.
            uint32_t size = 7;
            int error = 0;
            const JPGCONV_RECT rect{0, 0, uint16_t(st.lines), uint16_t(st.width)};
            const bool ok = zkJpgConvExec(h, 64, st.width, st.lines, st.mode, px.data(), rect, out.data(),
                                          st.capacity ? st.capacity : uint32_t(out.size()), &size, &error,
                                          st.resolution);
            if (i + 1 < c.steps.size()) {
                ASSERT_TRUE(ok) << error;
            } else {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, c.error);
                EXPECT_EQ(size, 0u);
            }
        }
        int error = 0;
        // A failed strip does not damage the handle, which still has to be ended as usual.
        EXPECT_TRUE(zkJpgConvTerm(h, &error));
    }
}

TEST_F(StripJpeg, HandlesAndRequests)
{
    int error = 0;
    JPGCONV_INIT_PARA request;
    EXPECT_EQ(zkJpgConvInit(nullptr, 1, &error), nullptr);
    EXPECT_EQ(error, kJpgConvErrArgument);
    // The second argument must be 1. A null error pointer is refused below as well, simply by
    // returning null.
    EXPECT_EQ(zkJpgConvInit(&request, 2, &error), nullptr);
    EXPECT_EQ(error, kJpgConvErrArgument);
    EXPECT_EQ(zkJpgConvInit(&request, 1, nullptr), nullptr);
    request.uiQuality = 9;
    EXPECT_EQ(zkJpgConvInit(&request, 1, &error), nullptr);
    EXPECT_EQ(error, kJpgConvErrArgument);
    uint8_t lum[64], chrom[64];
    std::memset(lum, 3, 64);
    std::memset(chrom, 4, 64);
    // Quality 8 takes the caller's own tables, and each of them must be exactly 64 bytes long: 63
    // is refused, and correcting that one field is enough.
    request = {8, lum, 63, chrom, 64};
    EXPECT_EQ(zkJpgConvInit(&request, 1, &error), nullptr);
    EXPECT_EQ(error, kJpgConvErrArgument);
    request.uiLumLength = 64;
    JPGCONV_HANDLE* own = zkJpgConvInit(&request, 1, &error);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->aucLumTable[10], 3);
    EXPECT_EQ(own->aucChromTable[63], 4);
    // A new handle counts as having just closed a stream, so only a mode that opens one is
    // accepted first.
    EXPECT_EQ(own->uiPrevMode, kJpgStripLast);
    EXPECT_TRUE(zkJpgConvTerm(own, &error));

    // Built-in levels: code 0 is level 4; level 3 is the standard's example table itself
    // (zigzag order: 16 11 12 14 12 ...), level 7 floors small entries at 2.
    request = {3, nullptr, 0, nullptr, 0};
    JPGCONV_HANDLE* h3 = zkJpgConvInit(&request, 1, &error);
    ASSERT_NE(h3, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(h3->aucLumTable, h3->aucLumTable + 5), (std::vector<uint8_t>{16, 11, 12, 14, 12}));
    EXPECT_EQ(h3->aucChromTable[0], 17);
    // The array is indexed by level minus one, then luminance or chrominance, then position.
    // Results are cut off, not rounded: 99 x 0.04 = 3.96 gives 3, and 16 x 0.04 = 0.64 is raised
    // to the minimum of 2.
    EXPECT_EQ(Q_TABLE_DATA_444[6][0][0], 2);       // 16 x 0.04
    EXPECT_EQ(Q_TABLE_DATA_444[6][1][63], 3);      // 99 x 0.04
    EXPECT_EQ(Q_TABLE_DATA_444[4][0][1], 3);       // 11 x 0.3
    EXPECT_TRUE(zkJpgConvTerm(h3, &error));
    request.uiQuality = 0;
    JPGCONV_HANDLE* h0 = zkJpgConvInit(&request, 1, &error);
    ASSERT_NE(h0, nullptr);
    // Quality code 0 must give the same table as level 4, which is found at index 3.
    EXPECT_EQ(0, std::memcmp(h0->aucLumTable, Q_TABLE_DATA_444[3][0], 64));

    // A damaged handle is refused by both calls.
    h0->acTrailMagic[2] = 'X';
    std::vector<uint8_t> px(8 * 8 * 3), out(4096);
    uint32_t size = 0;
    EXPECT_FALSE(zkJpgConvExec(h0, 8, 8, 8, kJpgStripOnly, px.data(), {0, 0, 8, 8}, out.data(), 4096, &size, &error, 300));
    EXPECT_EQ(error, kJpgConvErrHandle);
    EXPECT_FALSE(zkJpgConvTerm(h0, &error));
    EXPECT_EQ(error, kJpgConvErrHandle);
    // The refused Term left the handle allocated, so the mark is put back and the handle can be
    // ended properly.
    h0->acTrailMagic[2] = 'G';
    EXPECT_TRUE(zkJpgConvTerm(h0, &error));
}

TEST_F(StripJpeg, ClosingWithoutPixelsAndTheStreamAfterIt)
{
    constexpr uint32_t w = 40;
    const std::vector<uint8_t> px = test::SyntheticPage(w, 32);
    std::vector<uint8_t> out(w * 32 * 3 + 4096);
    JPGCONV_HANDLE* h = NewHandle();
    uint32_t size = 0;
    int error = 0;
    ASSERT_TRUE(zkJpgConvExec(h, 16, w, 16, kJpgStripFirst, px.data(), {0, 0, 16, w}, out.data(), uint32_t(out.size()),
                              &size, &error, 300));
    // Copied now because the closing call writes into the same buffer.
    std::vector<uint8_t> stream(out.begin(), out.begin() + size);
    // Zero lines are allowed only to close an open stream. The 16 lines of the page are already
    // encoded, so all that comes out is the two-byte EOI marker.
    ASSERT_TRUE(zkJpgConvExec(h, 16, w, 0, kJpgStripLast, px.data(), {0, 0, 0, w}, out.data(), uint32_t(out.size()),
                              &size, &error, 300));
    ASSERT_EQ(size, 2u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD9);
    stream.insert(stream.end(), out.begin(), out.begin() + 2);
    EXPECT_EQ(Djpeg(stream).stderrText, "");
    // The handle serves the next stream: its first strip starts again without restarts before it.
    ASSERT_TRUE(zkJpgConvExec(h, 8, w, 8, kJpgStripOnly, px.data(), {0, 0, 8, w}, out.data(), uint32_t(out.size()),
                              &size, &error, 300));
    EXPECT_EQ(Djpeg(std::vector<uint8_t>(out.begin(), out.begin() + size)).stderrText, "");
    EXPECT_TRUE(zkJpgConvTerm(h, &error));
}

TEST_F(StripJpeg, WithoutThePlugInAStripFails)
{
    // The handle is global, so it is saved here and put back below for the tests that follow. The
    // checks between are EXPECT and not ASSERT, because leaving early would skip the restoring.
    void* loaded = gIPPDylib_MiniDriver;
    gIPPDylib_MiniDriver = nullptr;
    JPGCONV_HANDLE* h = NewHandle();
    std::vector<uint8_t> px(8 * 8 * 3), out(4096);
    uint32_t size = 0;
    int error = 0;
    // Creating the handle works without the plug-in; the lack of it shows up only when a strip is
    // compressed.
    EXPECT_FALSE(zkJpgConvExec(h, 8, 8, 8, kJpgStripOnly, px.data(), {0, 0, 8, 8}, out.data(), 4096, &size, &error, 300));
    EXPECT_EQ(error, kJpgConvErrCompress);
    gIPPDylib_MiniDriver = loaded;
    EXPECT_TRUE(zkJpgConvTerm(h, &error));
}

TEST(StripJpegParts, PixelCopiesAndMarkerWalk)
{
    const std::vector<uint8_t> px(64 * 4 * 4, 0x5A);
    struct {
        int bits;
        uint32_t rowBytes;
    } rows[] = {{1, 16}, {8, 32}, {24, 60}, {32, 80}, {40, 32}};
    // The rectangle spans rows 2 to 6 and columns 3 to 23, thus 4 rows of 20 pixels. Rows at 1 and
    // 8 bits are padded to a multiple of 16, so 3 bytes become 16 and 20 become 32; rows at 24 and
    // 32 bits stay packed at 60 and 80.
    for (const auto& r : rows) {
        QVIMG* img = nullptr;
        ASSERT_EQ(ConvertRGB2QVIMGPtr(px.data(), {2, 3, 6, 23}, r.bits, &img), 0) << r.bits;
        EXPECT_EQ(img->uiWidth, 20u);
        EXPECT_EQ(img->uiHeight, 4u);
        EXPECT_EQ(img->uiRowBytes, r.rowBytes) << r.bits;
        EXPECT_EQ(img->uiSize, r.rowBytes * 4);
        QvSvcDisposeQVIMG(img);
    }
    // An invalid but non-null pointer that is never followed; it proves that a refused depth sets
    // the output to null.
    QVIMG* img = reinterpret_cast<QVIMG*>(1);
    EXPECT_EQ(ConvertRGB2QVIMGPtr(px.data(), {0, 0, 4, 4}, 16, &img), -50);
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(ConvertRGB2QVIMGPtr(nullptr, {0, 0, 4, 4}, 24, &img), -50);

    // SOI, an APP0 segment, SOS: found; a segment length running past the data: not found.
    const std::vector<uint8_t> good = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x02};
    // SOS is at offset 8: 2 bytes of SOI, 2 of the APP0 marker and 4 of segment, as the stated
    // length includes its own two bytes.
    EXPECT_EQ(pGetImgDataSOS(good.data(), uint32_t(good.size())), good.data() + 8);
    std::vector<uint8_t> runaway = good;
    // This is the low byte of the length, which turns 4 into 64, well past the 12 bytes of data.
    runaway[5] = 0x40;
    EXPECT_EQ(pGetImgDataSOS(runaway.data(), uint32_t(runaway.size())), nullptr);
    // Without the leading SOI the search fails at once. The next check ends the data right before
    // the SOS marker, which must not be read from beyond the given size.
    EXPECT_EQ(pGetImgDataSOS(good.data() + 2, uint32_t(good.size() - 2)), nullptr);
    EXPECT_EQ(pGetImgDataSOS(good.data(), 8), nullptr);
}

} // namespace
} // namespace qv
