// The middle stages band by band between rings: a page split into bands of any size gives
// what one whole-page band gives away from the page's ends; stages that change nothing lose
// no line; a page the scanner ended early keeps its last lines; the context rules of a band;
// a failing or missing stage leaves the band as it was.
#include <random>
#include <vector>

#include "ShadingFixture.h"

namespace qv::test {
namespace {

constexpr int kWidth = 64, kB = kWidth * 3, kBlockLines = 29;

std::vector<uint8_t> Page(int lines)
{
    std::vector<uint8_t> page(size_t(lines) * kB);
    std::mt19937 rng(11);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const bool ink = (x / 6 + y / 9) % 4 == 0;
                const bool flicker = y % 37 == 0;
                page[size_t(y) * kB + size_t(x) * 3 + size_t(c)] =
                    uint8_t((ink ? 40 : 215) + (flicker ? 25 : 0) + int(rng() % 9) - 4 + c * 3);
            }
    return page;
}

struct Rings {
    QVDevCtlJ620_LoopBuffer in, middle, out;
    explicit Rings(int lines)
    {
        const uint16_t blocks = uint16_t(lines / kBlockLines + 3);
        in.ResetBuffer(kB, kBlockLines, blocks);
        middle.ResetBuffer(kB, kBlockLines, blocks);
        out.ResetBuffer(kB, kBlockLines, blocks);
    }
};

// Writes the page into the ring in blocks, the last one short and finished.
void Feed(QVDevCtlJ620_LoopBuffer& ring, const std::vector<uint8_t>& page)
{
    size_t at = 0;
    while (at < page.size()) {
        uint8_t* block = nullptr;
        ASSERT_EQ(ring.GetBlockPtrToWrite(&block, 1), 0u);
        const size_t n = std::min<size_t>(ring.m_ulBlockSize, page.size() - at);
        std::memcpy(block, page.data() + at, n);
        at += n;
        ASSERT_EQ(ring.EndWriteBlock(uint32_t(n), at == page.size()), 0u);
    }
}

// All of a thread's bands; the results of its calls. expectedLines: the lines the input
// should hold (0: not said).
std::vector<int> Bands(FirmImageW730& img, QVDevCtlJ620_LoopBuffer& from, QVDevCtlJ620_LoopBuffer& to, int thread,
                       uint32_t bandLines, uint32_t expectedLines = 0)
{
    _larch_image_info info;
    info.dwLength = expectedLines;
    info.dwWidth = kWidth;
    info.dwBytePerLine = kB;
    info.wXResolution = info.wYResolution = 300;
    _larch_image_info band = info;
    band.dwLength = bandLines;
    const J620_PARA_FROM_EEPROM eeprom{};
    std::vector<char> carry(to.m_ulBlockSize);
    int32_t held = 0, counter = 0;
    std::vector<int> results;
    for (bool first = true; results.size() < 100; first = false) {
        results.push_back(img.ExecMiddleImageProc(0, &from, &info, &eeprom, &to, &band, nullptr, nullptr, false, first,
                                                  &counter, thread, nullptr, carry.data(), &held));
        if (results.back() != 0)
            break;
    }
    return results;
}

std::vector<uint8_t> Drain(QVDevCtlJ620_LoopBuffer& ring)
{
    std::vector<uint8_t> all(ring.m_ulTotalSize * 2);
    uint32_t got = 0;
    bool finished = false;
    EXPECT_EQ(ring.ReadBuffer(all.data(), uint32_t(all.size()), &got, &finished, 1), 0u);
    EXPECT_TRUE(finished);
    all.resize(got);
    return all;
}

// The page through both middle threads with bands of bandLines.
std::vector<uint8_t> RunPage(FirmImageW730& img, const std::vector<uint8_t>& page, uint32_t bandLines)
{
    Rings rings(int(page.size() / kB));
    Feed(rings.in, page);
    const std::vector<int> first = Bands(img, rings.in, rings.middle, 0, bandLines);
    EXPECT_EQ(first.back(), 3);
    const std::vector<int> second = Bands(img, rings.middle, rings.out, 1, bandLines);
    EXPECT_EQ(second.back(), 3);
    return Drain(rings.out);
}

class MiddleBands : public ShadingTest {
protected:
    // The settings the device class gives a page.
    void Configure(FirmImageW730& img)
    {
        ASSERT_TRUE(img.AllocateDistortionArrays());
        img.MakeHorizonDistortionValue(0, 0);
        ASSERT_EQ(img.m_nImgCorrectionLineOffsetABSMax, 20);
        img.m_stDeos = {2, 0, 2, 45, 2, 45, 2, 45, 3};
        img.m_stDeosNr = {2, 0, 2, 1, 2, 1, 2, 1, 1};
        ASSERT_EQ(img.DeosSharpnessInit(), 0);
        img.m_stFlicker = {5, 20, 0, {210, 1, 25, 30, 35, 20, 23}, 3};
        img.m_nMidMaxImgPlus[0] = 30;
        img.m_nMidMaxImgPlus[1] = 8;
        img.m_nOtherImgCorrectLine[0] = 10;
    }
};

TEST_F(MiddleBands, BandsOfAnySizeGiveTheWholePageAwayFromItsEnds)
{
    const std::vector<uint8_t> page = Page(611); // the last band comes short in every split
    auto img = Make();
    Configure(*img);
    const std::vector<uint8_t> whole = RunPage(*img, page, 2000);
    ASSERT_EQ(whole.size(), page.size() - size_t(2 * 30 + 2 * 8) * kB);
    EXPECT_NE(whole, std::vector<uint8_t>(page.begin() + 38 * kB, page.end() - 38 * kB)); // the stages did act
    const size_t M = 40 * kB;
    for (uint32_t band : {200u, 72u}) {
        SCOPED_TRACE(band);
        const std::vector<uint8_t> split = RunPage(*img, page, band);
        ASSERT_EQ(split.size(), whole.size());
        for (size_t i = M; i < whole.size() - M; ++i)
            ASSERT_EQ(split[i], whole[i]) << "line " << i / kB << " byte " << i % kB;
    }
}

TEST_F(MiddleBands, StagesThatChangeNothingLoseNoLine)
{
    const std::vector<uint8_t> page = Page(300);
    auto img = Make(false); // without the plug-in every filter stage fails; Deos copies
    for (int context : {0, 5}) {
        img->m_nMidMaxImgPlus[0] = img->m_nMidMaxImgPlus[1] = context;
        for (uint32_t band : {200u, 72u, 29u}) {
            const std::vector<uint8_t> out = RunPage(*img, page, band);
            EXPECT_EQ(out, std::vector<uint8_t>(page.begin() + 2 * context * kB, page.end() - 2 * context * kB))
                << context << " " << band;
        }
    }
}

TEST_F(MiddleBands, AStreamEndingShortOfItsLengthKeepsItsLastLines)
{
    // The scanner ended the page early: no context lies below the last band, so its bottom
    // lines go on; a stream of the expected length loses its context at both ends.
    const std::vector<uint8_t> page = Page(300);
    auto img = Make(false);
    img->m_nMidMaxImgPlus[0] = 5;
    for (uint32_t band : {200u, 72u})
        for (auto [expected, bottom] : {std::pair{0u, 5}, std::pair{300u, 5}, std::pair{301u, 0}, std::pair{2858u, 0}}) {
            SCOPED_TRACE(testing::Message() << band << " " << expected);
            Rings rings(300);
            Feed(rings.in, page);
            EXPECT_EQ(Bands(*img, rings.in, rings.middle, 0, band, expected).back(), 3);
            EXPECT_EQ(Drain(rings.middle), std::vector<uint8_t>(page.begin() + 5 * kB, page.end() - bottom * kB));
        }
}

TEST_F(MiddleBands, ABandOfTwiceTheContextNotLastHandsOnAndConsumesNothing)
{
    auto img = Make(false);
    img->m_nMidMaxImgPlus[0] = 6;
    Rings rings(100);
    Feed(rings.in, Page(100));
    _larch_image_info info;
    info.dwWidth = kWidth;
    info.dwBytePerLine = kB;
    _larch_image_info band = info;
    band.dwLength = 0; // a later band reads only its 2 x 6 context lines
    const J620_PARA_FROM_EEPROM eeprom{};
    std::vector<char> carry(rings.middle.m_ulBlockSize);
    int32_t held = 0, counter = 40;
    ASSERT_EQ(img->ExecMiddleImageProc(0, &rings.in, &info, &eeprom, &rings.middle, &band, nullptr, nullptr, false,
                                       false, &counter, 0, nullptr, carry.data(), &held),
              0);
    EXPECT_EQ(counter, 40);
    EXPECT_EQ(held, 0);
    // Nothing consumed: the next read starts at the first line again.
    uint8_t line[kB];
    uint32_t got = 0;
    bool finished = false;
    ASSERT_EQ(rings.in.ReadBuffer(line, kB, &got, &finished, 1), 0u);
    EXPECT_EQ(std::vector<uint8_t>(line, line + kB), Page(1));
    // A missing argument is refused.
    EXPECT_EQ(img->ExecMiddleImageProc(0, &rings.in, &info, nullptr, &rings.middle, &band, nullptr, nullptr, false,
                                       false, &counter, 0, nullptr, carry.data(), &held),
              -3);
}

TEST_F(MiddleBands, AFailingOrMissingStageLeavesTheBandAsItWas)
{
    const std::vector<uint8_t> page = Page(200);
    // Deos fails (a resolution class it refuses), nothing else runs: the page comes out as it went in.
    auto img = Make();
    img->m_stDeos = {2, 2, 2, 45, 2, 45, 2, 45, 3};
    img->m_stDeosNr.RfSize = 2;
    img->mf_ippiFilterBilateral_8u_C1R = nullptr;
    img->mf_IrozureFilter_8u_C1R = nullptr;
    img->m_nUseFlickerNo = 10;
    EXPECT_EQ(RunPage(*img, page, 72), page);

    // Without the median export only the colour-shift stage is skipped: the same as a band
    // too short for it.
    auto missing = Make();
    missing->m_stDeosNr = {2, 0, 2, 1, 2, 1, 2, 1, 1};
    missing->m_stFlicker = {5, 20, 0, {210, 1, 25, 30, 35, 20, 23}, 3};
    missing->mf_IrozureFilter_8u_C1R = nullptr;
    auto shortBand = Make();
    shortBand->m_stDeosNr = missing->m_stDeosNr;
    shortBand->m_stFlicker = missing->m_stFlicker;
    shortBand->m_sIrozureRangeY = 1000;
    const std::vector<uint8_t> a = RunPage(*missing, page, 72), b = RunPage(*shortBand, page, 72);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, page);
}

} // namespace
} // namespace qv::test
