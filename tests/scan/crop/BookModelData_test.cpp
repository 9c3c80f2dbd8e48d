// The book-model file: its exact layout, the way back, the text log and what it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "scan/crop/BookModelData.h"
#include "support/TempHome.h"

namespace qv::test {
namespace {

// Checks BookModelData by encoding a model to bytes, decoding it again and writing it as text.
// Model fills the control points with a pattern by index and gives points to curves 0 and 3 only,
// leaving 1 and 2 empty, so a value stored in the wrong place shows. The refusal test then spoils
// one count or length at a time in an otherwise good model or byte block.
tagBOOK_MODEL Model(int32_t c0, int32_t c3)
{
    tagBOOK_MODEL m;
    for (int i = 0; i < 6; ++i) {
        m.nControlPointX[i] = 10 * i;
        m.nControlPointY[i] = -i;
    }
    m.nCurvePoints[0] = c0;
    m.nCurvePoints[3] = c3;
    for (int j = 0; j < c0; ++j) {
        // These steps are exact in binary, so the tests can compare doubles for equality.
        m.pdCurveX[0].push_back(1.5 + j);
        m.pdCurveY[0].push_back(-2.25 * j);
    }
    for (int j = 0; j < c3; ++j) {
        m.pdCurveX[3].push_back(100 + j);
        m.pdCurveY[3].push_back(200 + j);
    }
    m.bCurveFlag[0] = 1;
    m.bCurveFlag[3] = 1;
    return m;
}

// Copies the bytes instead of casting the pointer, so neither alignment nor aliasing matters. The
// value is read in the machine's own byte order.
int32_t I32At(const std::vector<uint8_t>& d, size_t at)
{
    int32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}

TEST(BookModelData, LayoutAndWayBack)
{
    const tagBOOK_MODEL m = Model(3, 5);
    const std::vector<uint8_t> bytes = BookModelData::dataWithBookModel(&m);
    // The size is fixed whatever the counts: 48 bytes of control points, 4 curves x 2 axes x 6000
    // doubles x 8 bytes = 384000, 16 bytes of counts and 4 flag bytes.
    ASSERT_EQ(bytes.size(), 384068u);
    EXPECT_EQ(I32At(bytes, 384048), 3);
    EXPECT_EQ(I32At(bytes, 384052), 0);
    EXPECT_EQ(I32At(bytes, 384056), 0);
    EXPECT_EQ(I32At(bytes, 384060), 5);
    EXPECT_EQ(I32At(bytes, 4), 10);      // control point 1's x
    EXPECT_EQ(I32At(bytes, 24 + 8), -2); // control point 2's y
    double firstY3;
    // 336048 = 48 + 7 x 48000, the start of the last of the eight coordinate blocks.
    std::memcpy(&firstY3, bytes.data() + 336048, 8);
    EXPECT_EQ(firstY3, 200.0);
    EXPECT_EQ(bytes[384064], 1);
    EXPECT_EQ(bytes[384067], 1);

    const auto back = BookModelData::bookModelWithData(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pdCurveX[0][2], 3.5);
    EXPECT_EQ(back->pdCurveY[0][1], -2.25);
    EXPECT_EQ(back->nCurvePoints[3], 5);
    // Encoding the decoded model must give identical bytes, which also covers the unused slots
    // behind each curve's points.
    EXPECT_EQ(BookModelData::dataWithBookModel(back.get()), bytes);
}

TEST(BookModelData, CountsAndLengthsOutsideTheFileAreRefused)
{
    tagBOOK_MODEL tooMany = Model(3, 0);
    // Each curve has room for 6000 points, so 6001 is the first count that does not fit; 6000
    // itself is accepted below.
    tooMany.nCurvePoints[1] = 6001;
    EXPECT_TRUE(BookModelData::dataWithBookModel(&tooMany).empty());
    tagBOOK_MODEL negative = Model(3, 0);
    negative.nCurvePoints[2] = -1;
    EXPECT_TRUE(BookModelData::dataWithBookModel(&negative).empty());
    tagBOOK_MODEL shortCurve = Model(3, 0);
    shortCurve.nCurvePoints[0] = 4; // more points than the curve holds
    EXPECT_TRUE(BookModelData::dataWithBookModel(&shortCurve).empty());
    EXPECT_TRUE(BookModelData::dataWithBookModel(nullptr).empty());

    const tagBOOK_MODEL m = Model(6000, 1);
    std::vector<uint8_t> bytes = BookModelData::dataWithBookModel(&m);
    ASSERT_EQ(bytes.size(), 384068u);
    EXPECT_TRUE(BookModelData::bookModelWithData(bytes.data(), bytes.size()));
    EXPECT_FALSE(BookModelData::bookModelWithData(bytes.data(), bytes.size() - 1));
    bytes.push_back(0);
    EXPECT_FALSE(BookModelData::bookModelWithData(bytes.data(), bytes.size()));
    bytes.pop_back();
    const int32_t count = 6001;
    // Overwrites the count of curve 1 (384048 + 4). The length is right again, so only the count
    // can cause the refusal.
    std::memcpy(bytes.data() + 384052, &count, 4);
    EXPECT_FALSE(BookModelData::bookModelWithData(bytes.data(), bytes.size()));
}

TEST(BookModelData, TextLog)
{
    TempHome home;
    const tagBOOK_MODEL m = Model(3, 5);
    const auto file = home.path() / "model.txt";
    WriteFile(file, "older text that is replaced\n");
    ASSERT_TRUE(BookModelData::outputBookModelLogToFile(file, &m));
    const std::string text = ReadFile(file);
    std::vector<std::string> lines;
    // Collects only text that ends in a newline; an unfinished last line would not be counted.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    // Six control points, a blank line, 3 + 5 curve points, and a closing blank line.
    ASSERT_EQ(lines.size(), 6u + 1 + 8 + 1);
    EXPECT_EQ(lines[1], "nControlPoint_1: {10, -1}");
    EXPECT_EQ(lines[6], "");
    // -2.25 times 0 is negative zero, which is printed with its sign.
    EXPECT_EQ(lines[7], "pdCurve_0_0: {1.500000, -0.000000}");
    EXPECT_EQ(lines[14], "pdCurve_3_4: {104.000000, 204.000000}");
    EXPECT_EQ(lines[15], "");
    EXPECT_FALSE(BookModelData::outputBookModelLogToFile("", &m));
    EXPECT_FALSE(BookModelData::outputBookModelLogToFile(file, nullptr));
}

} // namespace
} // namespace qv::test
