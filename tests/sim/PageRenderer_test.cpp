// The simulated page renderer: deterministic pages, documents where it says they are,
// duplex streams of twice a face's height.
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include "platform/imaging/QvJpeg.h"
#include "platform/imaging/ScanTarget.h"
#include "sim/render/PageRenderer.h"

using qv::sim::PageRenderer;
using qv::sim::PageLayout;

TEST(PageRenderer, SameSeedSamePageOtherSeedOtherNoise)
{
    PageLayout layout;
    layout.dpi = 100;
    const cv::Mat a = PageRenderer::Render(layout).pixels, b = PageRenderer::Render(layout).pixels;
    EXPECT_EQ(0, cv::norm(a, b, cv::NORM_INF));
    layout.seed = 2;
    EXPECT_GT(cv::norm(a, PageRenderer::Render(layout).pixels, cv::NORM_INF), 0);
}

// A page drawn again comes from the pages kept: a caller that drew on its copy changes
// neither the kept page nor the next copy, and a layout that differs in any field is drawn anew.
TEST(PageRenderer, APageDrawnAgainIsTheSamePageAndTheCallersOwn)
{
    PageLayout layout;
    layout.dpi = 100;
    layout.seed = 41;
    cv::Mat first = PageRenderer::Render(layout).pixels;
    const cv::Mat kept = first.clone();
    first.setTo(cv::Scalar::all(0));
    const cv::Mat again = PageRenderer::Render(layout).pixels;
    EXPECT_EQ(0, cv::norm(kept, again, cv::NORM_INF));
    EXPECT_NE(again.data, first.data);
    layout.documents[0].printedLines = {"Quorvane"};
    EXPECT_GT(cv::norm(kept, PageRenderer::Render(layout).pixels, cv::NORM_INF), 0);
}

TEST(PageRenderer, DocumentLiesAtItsCornersOnTheBacking)
{
    PageLayout layout;
    layout.dpi = 100;
    layout.noiseSigma = 0;
    layout.documents[0] = {150, 200, 20, 30, 5.0, 10, 1, 0};
    const auto page = PageRenderer::Render(layout);
    EXPECT_EQ(0, page.pixels.cols % 16);
    EXPECT_EQ(0, page.pixels.rows % 16);
    ASSERT_EQ(1u, page.corners.size());
    const QV_DOC_POS& c = page.corners[0];
    // Turned counter-clockwise: the right side went up.
    EXPECT_LT(c.y[1], c.y[0]);
    const cv::Point centre((c.x[0] + c.x[2]) / 2, (c.y[0] + c.y[2]) / 2);
    EXPECT_GT(page.pixels.at<cv::Vec3b>(centre)[0], 200);
    EXPECT_EQ(qv::imaging::kBackingLevel, page.pixels.at<cv::Vec3b>(2, 2)[0]);
}

TEST(PageRenderer, DuplexStreamHoldsBothFaces)
{
    PageLayout front, back = PageRenderer::Blank(150);
    front.dpi = 150;
    const auto jpeg = PageRenderer::RenderDuplexJpeg(front, back);
    ImageDescriptionHandle desc = nullptr;
    QVIMG* image = nullptr;
    ASSERT_EQ(0, QvSvcReadJPEG(jpeg.data(), uint32_t(jpeg.size()), &desc, &image, 512));
    QvImgPtr owned(image);
    QvDescPtr ownedDesc(desc);
    EXPECT_EQ(uint32_t(PageRenderer::Render(front).pixels.rows * 2), image->uiHeight);
    back.dpi = 300; // faces of different sizes cannot be combined
    EXPECT_TRUE(PageRenderer::RenderDuplexJpeg(front, back).empty());
}
