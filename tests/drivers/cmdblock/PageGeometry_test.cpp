// Window lengths, nearest fixed sizes, page widths and face crops of the first generation.
#include "drivers/cmdblock/PageGeometry.h"

#include <gtest/gtest.h>

using namespace qv::cmdblock;

// Checks the page arithmetic from the paper code to the final crop: window length, replacement by
// a fixed size, width in pixels, and the rectangle cut from a face. The functions share no state,
// but they use different units. Window and fixed-size lengths are in 1/1200 inch, while widths and
// crops are in pixels at the scan resolution.
TEST(PageGeometry, WindowLengthByCode)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {1, 14032}, {2, 12142}, {3, 13200}, {4, 16800}, {0x8001, 16800}, {5, 9921},
        {7, 8598},  {13, 6992}, {52, 6992}, {53, 4252}, {0x8036, 4252},
    };
    for (auto [code, length] : cases) {
        uint32_t got = 0;
        ASSERT_TRUE(WindowLengthForPageCode(code, 0, &got)) << code;
        EXPECT_EQ(got, length) << code;
    }
    uint32_t got = 0;
    // The custom length is cut, not rounded: 11.0005 x 1200 = 13200.6 gives 13200.
    ASSERT_TRUE(WindowLengthForPageCode(0x8002, 11.0005, &got));
    EXPECT_EQ(got, 13200u);
    for (uint32_t code : {0u, 6u, 0x8003u, 0x8037u, 0x8038u})
        EXPECT_FALSE(WindowLengthForPageCode(code, 0, &got)) << code;
}

TEST(PageGeometry, NearestFixedSize)
{
    struct Case {
        uint32_t code;
        double inches;
        uint32_t newCode, length;
    };
    // For 0x8001 and 0x8003 the result is the shortest size that still holds the page, so 12.0
    // inches goes to the 14-inch size although 11.69 is closer. For code 53 the midpoint between
    // 2598 and 4251 decides, about 2.854 inches, hence the pair 2.85 and 2.86. Some lengths are
    // one unit below those of the window table, such as 14031 against 14032.
    const Case cases[] = {
        {0x8001, 12.0, 4, 16800}, {0x8001, 11.5, 1, 14031}, {0x8003, 11.0, 3, 13200},
        {0x8001, 9.0, 2, 12141},  {0x8001, 8.0, 5, 9921},   {0x8001, 7.0, 7, 8598},
        {0x8001, 5.0, 52, 6992},  {0x8001, 3.0, 53, 4251},  {0x8001, 2.0, 0x8036, 2598},
        {53, 3.5, 53, 4251},      {53, 2.2, 0x8036, 2598},  {53, 2.85, 0x8036, 2598}, {53, 2.86, 53, 4251},
    };
    for (const Case& c : cases) {
        uint32_t code = 0, length = 0;
        ASSERT_TRUE(SimilarSizeForLength(c.code, c.inches, &code, &length));
        EXPECT_EQ(code, c.newCode) << c.inches;
        EXPECT_EQ(length, c.length) << c.inches;
    }
    // A code that is already a fixed size is refused, and the caller's code must survive, so it
    // starts from a recognisable value.
    uint32_t code = 7, length = 7;
    EXPECT_FALSE(SimilarSizeForLength(1, 12.0, &code, &length));
    EXPECT_EQ(code, 7u);
}

TEST(PageGeometry, WidthsAndCrops)
{
    EXPECT_EQ(PageWidthPixels(3, 300, 0), 2550u);
    EXPECT_EQ(PageWidthPixels(4, 300, 0), 2550u);
    EXPECT_EQ(PageWidthPixels(0x8036, 300, 0), 1062u);
    EXPECT_EQ(PageWidthPixels(0x8038, 300, 0), 5100u);
    EXPECT_EQ(PageWidthPixels(0x8002, 200, 4.25), 850u);
    // Zero stands for a width that the code alone does not give.
    EXPECT_EQ(PageWidthPixels(0x8001, 300, 0), 0u);

    // The crop is centred and the odd pixel is dropped: (3187 - 2550) / 2 = 318.
    const QVCropRect narrow = CropRectForFace(3187, 2550, 3288);
    EXPECT_EQ(narrow.top, 0);
    EXPECT_EQ(narrow.left, 318);
    EXPECT_EQ(narrow.bottom, 3288);
    EXPECT_EQ(narrow.right, 318 + 2550);
    const QVCropRect none = CropRectForFace(3187, 0, 100);
    EXPECT_EQ(none.left, 0);
    EXPECT_EQ(none.right, 0);
    EXPECT_EQ(none.bottom, 100);
    // Paper wider than the image is limited to the image, so the left edge never becomes negative.
    const QVCropRect wide = CropRectForFace(2000, 2550, 648);
    EXPECT_EQ(wide.left, 0);
    EXPECT_EQ(wide.right, 2000);
}

TEST(PageGeometry, FaceCropSizes)
{
    struct Case {
        const char* name;
        bool carrier;
        uint32_t imageHeight, res, width, length;
        bool known, autoSize;
        uint32_t wantWidth, wantHeight;
    };
    // A carrier sheet ignores the paper size and takes a fixed area, limited by the image height
    // (3000 instead of 3952). A known length comes back slightly shorter, 3300 as 3288 and 649 as
    // 648, and an unknown one gives height 0 while the width is kept.
    const Case cases[] = {
        {"carrier", true, 5000, 300, 0, 0, false, false, 2592, 3952},
        {"carrier shorter image", true, 3000, 300, 0, 0, false, false, 2592, 3000},
        {"automatic size", false, 3400, 300, 0, 3300, true, true, 0, 3288},
        {"business card lying", false, 700, 300, 1062, 649, true, false, 1062, 648},
        {"length unknown", false, 3508, 300, 2480, 0, false, false, 2480, 0},
    };
    for (const Case& c : cases) {
        const QVFaceCrop crop = FaceCropSize(c.carrier, c.imageHeight, c.res, c.res, c.width, c.length, c.known,
                                             c.autoSize);
        EXPECT_EQ(crop.width, c.wantWidth) << c.name;
        EXPECT_EQ(crop.height, c.wantHeight) << c.name;
    }
}
