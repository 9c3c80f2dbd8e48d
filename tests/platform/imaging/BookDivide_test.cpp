// Dividing an open book into its two pages: the cut falls where the binding's shadow is,
// not in the print beside it.
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "ImagingTestUtil.h"
#include "platform/imaging/QvImgOps.h"

using namespace qv::test;

namespace {

constexpr int kMat = 60, kBookW = 1200, kBookH = 800;

// An open book on the dark bed at 150 dpi: tight dark text lines up to 30 px from its
// gutter (darker, column for column, than the shadow), and the shadow, 40 px wide, at
// gutterX of the book, or none.
cv::Mat OpenBook(int gutterX, bool shadow)
{
    cv::Mat m(kBookH + 2 * kMat, kBookW + 2 * kMat, CV_8UC3, cv::Scalar(45, 45, 45));
    for (int y = 0; y < kBookH; ++y) {
        for (int x = 0; x < kBookW; ++x) {
            const int d = std::abs(x - gutterX);
            int v = 240;
            if (shadow && d < 20)
                v = 150 + 4 * d;
            else if (d > 30 && x > 50 && x < kBookW - 50 && y > 60 && y < kBookH - 60 && (y / 10) % 2 == 0)
                v = 20;
            m.at<cv::Vec3b>(y + kMat, x + kMat) = cv::Vec3b(uint8_t(v), uint8_t(v), uint8_t(v));
        }
    }
    return m;
}

} // namespace

TEST(BookDivide, PagesPartAtTheGutterShadowAndInTheMiddleWithoutOne)
{
    struct Case {
        const char* name;
        int gutterX;
        bool shadow;
        int expectedLeftWidth;
    } cases[] = {
        {"gutter in the middle", 600, true, 600},
        {"gutter right of the middle", 660, true, 660},
        {"gutter left of the middle", 540, true, 540},
        {"no shadow", 640, false, 600},
    };
    for (const Case& c : cases) {
        const Decoded book = FromMat(OpenBook(c.gutterX, c.shadow), 150);
        QVIMG *first = nullptr, *second = nullptr;
        ImageDescriptionHandle firstDesc = nullptr, secondDesc = nullptr;
        tagBOOK_MODEL model;
        ASSERT_EQ(0, QvSvcCorrectBook(book.image.get(), book.desc.get(), true, true, false, false, 0, nullptr,
                                      &first, &firstDesc, &second, &secondDesc, &model))
            << c.name;
        const QvImgPtr left(first), right(second);
        const QvDescPtr leftDesc(firstDesc), rightDesc(secondDesc);
        ASSERT_TRUE(left && right) << c.name;
        const int leftW = int(left->uiWidth), rightW = int(right->uiWidth);
        EXPECT_NEAR(leftW + rightW, kBookW, 6) << c.name;
        EXPECT_NEAR(leftW, c.expectedLeftWidth, 4) << c.name;
        // The book model's gutter is the same cut, in the bed's coordinates.
        EXPECT_NEAR(model.nControlPointX[1], kMat + c.expectedLeftWidth, 4) << c.name;
        EXPECT_NEAR(model.nControlPointX[4], kMat + c.expectedLeftWidth, 4) << c.name;
    }
}
