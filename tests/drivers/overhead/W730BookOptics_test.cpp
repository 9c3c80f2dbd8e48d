// The simulated overhead scanner's book seen through its optics, then through the host's
// distortion correction with the built-in table: what comes out is the flat book again.
// Its page edges and text columns run straight down the page, and the three colours of a
// text line's edge fall on the same line (no colour fringes).
#include <array>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/W730DistortionTable.h"
#include "sim/cmdblock/SimW730Model.h"

namespace qv::test {
namespace {

constexpr int kRaw = 5572, kWide = 5832, kPad = (kWide - kRaw) / 2;
constexpr int kLines = 2760;

// The book: a dark table; a page from x = 220 whose text column starts at x = 600; text
// lines 30 high every 60 lines from y = 300.
uint8_t Book(uint32_t x, uint32_t y, int)
{
    if (x < 220 || y < 120 || y > 2640)
        return 40;
    if (x >= 600 && x < 2400 && y >= 300 && (y / 30) % 2 == 0)
        return 30;
    return 240;
}

struct CorrectedBook {
    std::vector<uint8_t> out;
    CorrectedBook()
    {
        const std::vector<uint8_t> raw = sim::SimW730Model::RenderRawPage(Book, kLines);
        // Widened as the host does it: centred, the edge pixels repeated.
        std::vector<uint8_t> in(size_t(kWide) * 3 * kLines);
        for (int y = 0; y < kLines; ++y)
            for (int x = 0; x < kWide; ++x) {
                const int from = std::clamp(x - kPad, 0, kRaw - 1);
                for (int c = 0; c < 3; ++c)
                    in[(size_t(y) * kWide + size_t(x)) * 3 + size_t(c)] = raw[(size_t(y) * kRaw + size_t(from)) * 3 + size_t(c)];
            }
        out.assign(in.size(), 0);
        FirmImageW730 img;
        EXPECT_TRUE(img.AllocateDistortionArrays());
        img.m_byDistortionPara = 0;
        img.MakeHorizonDistortionValue(0, 0);
        _R7QIMG im{}, om{};
        for (_R7QIMG* r : {&im, &om}) {
            r->nWidth = kWide;
            r->nHeight = kLines;
            r->nBytesPerLine = kWide * 3;
            r->nImageSize = uint32_t(in.size());
            r->nXResolution = r->nYResolution = 300;
        }
        im.pbyImage = in.data();
        om.pbyImage = out.data();
        EXPECT_TRUE(img.ImageCorrection6(&im, &om, 1, 0, 0, 0, true, true, 0, nullptr));
        img.FreeDistortionArrays();
    }
    int At(int x, int y, int c) const { return out[(size_t(y) * kWide + size_t(x)) * 3 + size_t(c)]; }
    // The first column from `from` on where colour c of line y turns from dark to light
    // (light to dark when `darkening`).
    int EdgeAcross(int y, int c, int from, bool darkening) const
    {
        for (int x = from; x + 1 < kWide; ++x) {
            const bool a = At(x, y, c) > 90, b = At(x + 1, y, c) > 90;
            if (a != b && b == !darkening)
                return x + 1;
        }
        return -1;
    }
    // The first line from `from` on where colour c of column x turns from light to dark.
    int EdgeDown(int x, int c, int from) const
    {
        for (int y = from; y + 1 < kLines; ++y)
            if (At(x, y, c) > 90 && At(x, y + 1, c) <= 90)
                return y + 1;
        return -1;
    }
};

TEST(W730BookOptics, TheCorrectedBookHasStraightEdgesAndColumnsAndNoColourFringes)
{
    const CorrectedBook book;
    // The page's edge and the text column's edge, every 200 lines down the page, each colour.
    for (int y = 200; y < 2600; y += 200)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(book.EdgeAcross(y, c, 0, false), kPad + 220, 2) << "page edge, line " << y << " colour " << c;
            const int textLine = 300 + 60 * ((y - 300 + 59) / 60); // a text line's first row
            if (textLine + 10 < 2640) {
                EXPECT_NEAR(book.EdgeAcross(textLine + 10, c, kPad + 400, true), kPad + 600, 2)
                    << "text column, line " << textLine + 10 << " colour " << c;
            }
        }
    // The tops of text lines across the page: straight, and the same line in every colour.
    for (int x : {kPad + 700, kPad + 1500, kPad + 2300})
        for (int top = 300; top < 2600; top += 600) {
            const std::array<int, 3> edges{book.EdgeDown(x, 0, top - 20), book.EdgeDown(x, 1, top - 20),
                                           book.EdgeDown(x, 2, top - 20)};
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(edges[size_t(c)], top, 2) << "text line top " << top << " column " << x << " colour " << c;
            EXPECT_LE(std::abs(edges[0] - edges[2]), 1) << "fringe at line " << top << " column " << x;
        }
}

} // namespace
} // namespace qv::test
