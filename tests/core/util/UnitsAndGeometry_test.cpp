/*
 * Checks the conversion between inches and millimetres, the fitting and cutting of rectangles, and
 * the model comment added to a creator string. Most tests run a table of cases through one
 * function and compare exact results, including empty areas and null pointers. The hardware type
 * test sets the fields of a fake scan controller first, because the comment depends on the
 * controller's connection type and, without a type argument, on its current type.
 */
#include <gtest/gtest.h>

#include "core/util/Geometry.h"
#include "core/util/Units.h"
#include "core/util/ModelComment.h"
#include "../support/FakeCoreServices.h"

namespace {

using qv::QVRectF;
using qv::Rect;

TEST(Units, ConvertsBetweenInchesAndMillimetres)
{
    // 210 mm is 8.267 inches and gives 8.26, where rounding would give 8.27. For -297 mm the cut
    // toward zero gives -11.69, where rounding down would give -11.70.
    struct Case {
        double mm;
        double inch;
    };
    // GetInch cuts toward zero to two decimals; it never rounds up.
    const Case cases[] = {{25.4, 1.0}, {297, 11.69}, {210, 8.26}, {0, 0}, {-297, -11.69}, {25.39, 0.99}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(qv::GetInch(c.mm), c.inch) << c.mm;
    EXPECT_DOUBLE_EQ(qv::GetMM(8.5), 215.9);
    EXPECT_DOUBLE_EQ(qv::GetMM(0), 0);
}

TEST(Geometry, FitsImageIntoFrameCentred)
{
    struct Case {
        QVRectF frame;
        // Height comes before width, in the order CalculateViewFrame takes them. In the first case
        // an image 200 high and 100 wide is halved to fit a 100 by 100 frame, and the 50 units
        // left over are split into 25 on either side.
        float h, w;
        QVRectF want;
    };
    const Case cases[] = {
        {{0, 0, 100, 100}, 200, 100, {25, 0, 50, 100}},    // twice as tall: pillar-boxed
        {{10, 20, 100, 100}, 100, 200, {10, 45, 100, 50}}, // twice as wide: letter-boxed
        {{0, 0, 100, 50}, 50, 100, {0, 0, 100, 50}},       // same ratio: fills the frame
        {{5, 5, 80, 60}, 0, 100, {5, 5, 80, 60}},          // no image area: the frame itself
        {{5, 5, 80, 60}, 100, 0, {5, 5, 80, 60}},
    };
    for (const auto& c : cases) {
        QVRectF r = qv::CalculateViewFrame(c.frame, c.h, c.w);
        EXPECT_DOUBLE_EQ(r.x, c.want.x);
        EXPECT_DOUBLE_EQ(r.y, c.want.y);
        EXPECT_DOUBLE_EQ(r.width, c.want.width);
        EXPECT_DOUBLE_EQ(r.height, c.want.height);
    }
}

TEST(Geometry, ScaleRectCutsSourceToTargetAspect)
{
    struct Case {
        Rect target, source, want;
    };
    // Rect fields: top, left, bottom, right.
    const Case cases[] = {
        {{0, 0, 100, 200}, {0, 0, 100, 100}, {25, 0, 75, 100}},    // wide target: top and bottom move in
        {{0, 0, 200, 100}, {0, 0, 100, 100}, {0, 25, 100, 75}},    // tall target: sides move in
        {{0, 0, 30, 30}, {10, 10, 110, 210}, {10, 60, 110, 160}},  // square from a wide source
        {{0, 0, 0, 100}, {0, 0, 100, 100}, {0, 0, 0, 0}},          // empty target
        {{0, 0, 100, 100}, {0, 0, 100, 0}, {0, 0, 0, 0}},          // empty source
    };
    for (const auto& c : cases) {
        // Starts non-zero so that the empty cases prove zeros are written, not just left there.
        Rect out{1, 1, 1, 1};
        qv::ScaleRect(&out, &c.target, &c.source);
        EXPECT_EQ(out, c.want);
    }
    // A null target leaves the output alone, unlike an empty target, which zeroes it.
    Rect untouched{1, 2, 3, 4};
    qv::ScaleRect(&untouched, nullptr, &cases[0].source);
    EXPECT_EQ(untouched, (Rect{1, 2, 3, 4}));

    Rect r;
    // The arguments run left, top, right, bottom while Rect stores top, left, bottom, right, so 1,
    // 2, 3, 4 is stored as {2, 1, 4, 3}.
    qv::DoSetRect(&r, 1, 2, 3, 4);
    EXPECT_EQ(r, (Rect{2, 1, 4, 3}));
    qv::DoSetRect(nullptr, 1, 2, 3, 4);
}

TEST(Geometry, ScreenSizeComesFromTheShell)
{
    // Non-zero at the start, to show that both outputs are cleared even though the call answers
    // false.
    short h = 7, w = 7;
    EXPECT_FALSE(qv::GetScreenSize(&h, &w));
    EXPECT_EQ(h, 0);
    EXPECT_EQ(w, 0);
}

TEST(ModelComment, NamesEveryHardwareType)
{
    struct Case {
        uint8_t type;
        int connect;
        const char* want;
    };
    // Connection type 2 adds " (W)" only to types 16 and 32; type 31 keeps its plain name. The
    // unlisted type 99 gets the same text as type 40.
    const Case cases[] = {
        {0, 1, " #zk-7342RTW2M"}, {1, 1, " #zk-7342RTW3M"}, {2, 1, " #zk-7342RTWM"}, {10, 1, " #J840M"},
        {12, 1, " #J840M"},       {11, 1, " #J850M"},       {13, 1, " #J850M"},      {14, 1, " #J2740M"},
        {15, 1, " #J2740Mi"},     {16, 1, " #kT900"},       {16, 2, " #kT900 (W)"},  {20, 1, " #J620M"},
        {21, 1, " #J620M"},       {22, 1, " #J2460"},       {23, 1, " #J2460i"},     {30, 1, " #J2180"},
        {31, 2, " #J2180i"},      {32, 1, " #kT300"},       {32, 2, " #kT300 (W)"},  {40, 1, " #HW400"},
        {99, 1, " #HW400"},
    };
    qv::test::FakeScanController sc;
    for (const auto& c : cases) {
        sc.connectType = c.connect;
        EXPECT_STREQ(qv::GetCommentWithHardWareType(&c.type), c.want) << int(c.type);
    }
    // Without a type: the controller's current one.
    sc.type = 32;
    sc.connectType = 2;
    EXPECT_STREQ(qv::GetCommentWithHardWareType(nullptr), " #kT300 (W)");
}

TEST(ModelComment, AppendsOnlyOnce)
{
    std::string creator = "Quorvane Manager";
    std::string comment = " #J2180";
    // The result is the position where the comment was already found: 16 is the length of
    // "Quorvane Manager". A 0 therefore means either that it was appended or that it already stood
    // at the start.
    EXPECT_EQ(qv::AppendComment(&creator, &comment), 0);
    EXPECT_EQ(qv::AppendComment(&creator, &comment), 16);
    EXPECT_EQ(creator, "Quorvane Manager #J2180");
    std::string starts = " #J2180 tail";
    EXPECT_EQ(qv::AppendComment(&starts, &comment), 0);
    EXPECT_EQ(starts, " #J2180 tail");
    EXPECT_EQ(qv::AppendComment(nullptr, &comment), -50);
    EXPECT_EQ(qv::AppendComment(&creator, nullptr), -50);
    EXPECT_EQ(creator, "Quorvane Manager #J2180");
}

} // namespace
