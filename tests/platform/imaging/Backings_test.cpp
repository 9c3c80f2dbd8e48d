// The single-face step against scanner backings from black to light grey: the page is cut
// to its size with no backing left along its edges, a page running off the scan keeps the
// scan's width, a scan without a page is a crop failure, and the blank test holds on every
// backing. Every expectation comes from the renderer's own geometry.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ImagingTestUtil.h"
#include "platform/imaging/QvImgOps.h"
#include "sim/render/PageRenderer.h"

using namespace qv::test;
using qv::sim::PageLayout;
using qv::sim::PageRenderer;

namespace {

// Paper is 246, so the lightest backing, 220, is only 26 levels away from it; a cut that works on
// black alone would fail here.
constexpr uint8_t kBackings[] = {0, 40, 128, 220};
constexpr uint8_t kPaper = 246; // the renderer's paper

// rc starts at -1, so a Face that was never processed cannot pass for a success. image stays null
// when the step hands back no picture, as it does for a skipped blank page, so tests check it
// before they read its size.
struct Face {
    int32_t rc = -1;
    QvImgPtr image;
    QvSvcFaceReport report;
};

Face Process(const std::vector<uint8_t>& jpeg, bool blankSkip = false)
{
    // page owns the decoded pixels and their description, so it has to live until the call below
    // has returned.
    Decoded page = Decode(jpeg);
    QVSVC_IMAGE_PARAMS p{};
    p.bKatamuki = 1;
    p.u32PageSizeCode = 0x8001;
    p.bBlankSkip = blankSkip ? 1 : 0;
    Face f;
    QVIMG* result = nullptr;
    ImageDescriptionHandle desc = nullptr;
    f.rc = QvSvcDoSingleFaceImageProcess(page.image.get(), page.desc.get(), &result, &desc, nullptr, nullptr,
                                         kFaceModeFront, nullptr, &p, nullptr, &f.report);
    // Both results come back as raw pointers and get their owners before the caller asserts
    // anything, so a failing test still frees them. The description is freed on return because no
    // test reads it.
    f.image.reset(result);
    QvDescPtr ownedDesc(desc);
    return f;
}

// Pixels of the outermost rows and columns that are nearer the backing's tone than the
// paper's.
int BackingPixelsOnEdges(const QVIMG& image, uint8_t backing)
{
    // Grey values make one comparison enough for colour and grey results alike.
    const cv::Mat grey = qv::imaging::GreyOf(image);
    int count = 0;
    auto check = [&](int x, int y) {
        const int v = grey.at<uint8_t>(y, x);
        // JPEG noise rules out testing for the exact tone, so a pixel counts when it lies nearer
        // the backing. On backing 220 the border is 233: a pixel of 230 counts (10 against 16),
        // one of 240 does not (20 against 6).
        count += std::abs(v - backing) < std::abs(v - kPaper);
    };
    // The four corner pixels are visited by both loops and can count twice. That does no harm,
    // since the tests expect a count of exactly zero.
    for (int x = 0; x < grey.cols; ++x) {
        check(x, 0);
        check(x, grey.rows - 1);
    }
    for (int y = 0; y < grey.rows; ++y) {
        check(0, y);
        check(grey.cols - 1, y);
    }
    return count;
}

// Rounds to the nearest pixel: 210 mm at 200 dpi is 1653.5, giving 1654, and 297 mm is 2338.6,
// giving 2339.
int Px(double mm, uint32_t dpi) { return int(std::lround(mm * dpi / 25.4)); }

} // namespace

TEST(Backings, SkewedA4IsCutToItsSizeOnEveryBacking)
{
    for (uint8_t backing : kBackings) {
        // Skews of both signs, so that a correction turning the wrong way shows up as doubled
        // skew.
        for (double skew : {0.5, 3.0, -4.0}) {
            PageLayout layout;
            layout.dpi = 200;
            layout.backingLevel = backing;
            // The area is made larger for the turned page: A4 at 4 degrees spans about 230 by 311
            // mm, which 236 by 320 still holds, so no corner is lost off the scan.
            layout.areaWidthMm = 236;
            layout.areaHeightMm = 320;
            layout.documents[0] = {210, 297, 13, 11, skew, 20, 1, 0};
            // Render is used here, with the JPEG made by hand, because the expected corners are
            // needed along with the pixels.
            const auto rendered = PageRenderer::Render(layout);
            std::vector<uint8_t> jpeg;
            QvImgPtr pixels(qv::imaging::ImageFromMat(rendered.pixels));
            ASSERT_EQ(0, EncodeJpeg(*pixels, 90, 200, 200, &jpeg));
            Face f = Process(jpeg);
            ASSERT_EQ(0, f.rc);
            ASSERT_TRUE(f.image);
            const std::string at = "backing " + std::to_string(backing) + " skew " + std::to_string(skew);
            EXPECT_FALSE(f.report.bCropFailed) << at;
            EXPECT_NEAR(skew, f.report.dSkewDegrees, 0.1) << at;
            EXPECT_NEAR(Px(210, 200), int(f.image->uiWidth), 2) << at;
            EXPECT_NEAR(Px(297, 200), int(f.image->uiHeight), 2) << at;
            // The size may be 2 pixels off, but the edge count may not: a cut that errs outward by
            // a single row or column leaves backing there and fails.
            EXPECT_EQ(0, BackingPixelsOnEdges(*f.image, backing)) << at;
            for (int i = 0; i < 4; ++i) {
                // The reported corners are in the coordinates of the scan that went in, not of the
                // straightened cut, so they compare directly with the renderer's.
                EXPECT_NEAR(rendered.corners[0].x[i], f.report.cropPos.x[i], 2) << at << " corner " << i;
                EXPECT_NEAR(rendered.corners[0].y[i], f.report.cropPos.y[i], 2) << at << " corner " << i;
            }
        }
    }
}

// On a light backing the paper's edges cast a thin shadow outside the paper, darker than
// the backing: the cut leaves it out. A band of the page's own dark print along its edge,
// wider than any shadow, stays on the page.
TEST(Backings, TheEdgeShadowOnALightBackingIsLeftOut)
{
    // Shadow and print get the same tone, so darkness cannot tell them apart. Only the width can:
    // 0.7 mm against 3 mm.
    constexpr uint8_t kShadow = 50;
    struct Case {
        const char* name;
        uint32_t dpi;
        uint8_t backing;
        double skew;
        double shadowMm; // around the paper
        double printMm;  // a dark band on the paper along its left edge
    } cases[] = {
        {"shadow 150 dpi", 150, 230, 0.0, 0.7, 0},
        {"shadow 300 dpi", 300, 230, 0.0, 0.7, 0},
        {"shadow skewed", 200, 230, 2.0, 0.7, 0},
        {"shadow on 220", 200, 220, -1.0, 0.7, 0},
        {"dark print at the edge", 200, 230, 0.0, 0, 3},
    };
    for (const Case& c : cases) {
        PageLayout layout;
        layout.dpi = c.dpi;
        layout.backingLevel = c.backing;
        layout.documents[0] = {210, 297, 6, 7, c.skew, 20, 1, 0};
        auto rendered = PageRenderer::Render(layout);
        std::vector<cv::Point> corners;
        for (int i = 0; i < 4; ++i)
            corners.emplace_back(rendered.corners[0].x[i], rendered.corners[0].y[i]);
        // The mask is 255 on the paper and 0 on the backing; the shadow and the print are both
        // derived from it.
        cv::Mat paper = cv::Mat::zeros(rendered.pixels.size(), CV_8UC1);
        cv::fillConvexPoly(paper, corners, cv::Scalar(255));
        if (c.shadowMm > 0) {
            // Rounded up, so the shadow is never thinner than asked: 0.7 mm gives 5 pixels at 150
            // dpi, 6 at 200 and 9 at 300.
            const int s = int(std::ceil(c.shadowMm * c.dpi / 25.4));
            cv::Mat around;
            // A square of 2 * s + 1 grows the mask by s pixels on every side, so s = 6 needs a
            // square of 13.
            cv::dilate(paper, around, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * s + 1, 2 * s + 1)));
            // Subtracting the paper leaves just the ring outside it, so the paper's own pixels
            // stay as rendered.
            rendered.pixels.setTo(cv::Scalar::all(kShadow), around - paper);
        }
        if (c.printMm > 0) {
            cv::Mat band = cv::Mat::zeros(paper.size(), CV_8UC1);
            // The rectangle starts at the scan's left border and ends 3 mm (24 pixels at 200 dpi)
            // past corner 0; the mask with the paper below then removes the part that lies on the
            // backing. An upright band fits the edge because this case has no skew.
            cv::rectangle(band, cv::Rect(0, 0, corners[0].x + Px(c.printMm, c.dpi), band.rows), cv::Scalar(255),
                          cv::FILLED);
            rendered.pixels.setTo(cv::Scalar::all(kShadow), band & paper);
        }
        std::vector<uint8_t> jpeg;
        QvImgPtr pixels(qv::imaging::ImageFromMat(rendered.pixels));
        ASSERT_EQ(0, EncodeJpeg(*pixels, 90, c.dpi, c.dpi, &jpeg));
        Face f = Process(jpeg);
        ASSERT_EQ(0, f.rc) << c.name;
        ASSERT_TRUE(f.image) << c.name;
        EXPECT_FALSE(f.report.bCropFailed) << c.name;
        // The width catches both mistakes: at 200 dpi a shadow kept on one side adds about 6
        // pixels, and a print band taken for shadow loses about 24, each well outside the
        // tolerance of 2.
        EXPECT_NEAR(Px(210, c.dpi), int(f.image->uiWidth), 2) << c.name;
        EXPECT_NEAR(Px(297, c.dpi), int(f.image->uiHeight), 2) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(rendered.corners[0].x[i], f.report.cropPos.x[i], 2) << c.name << " corner " << i;
            EXPECT_NEAR(rendered.corners[0].y[i], f.report.cropPos.y[i], 2) << c.name << " corner " << i;
        }
    }
}

TEST(Backings, PageRunningOffTheScanKeepsWhatTheScanHolds)
{
    // The scan's 220 mm are 1732.3 pixels at 200 dpi, rounded up to 109 * 16 = 1744. A page
    // starting 12 mm before the scan keeps 1654 - 94 = 1560 pixels; one starting at 22 mm runs off
    // the right and keeps 1744 - 173 = 1571.
    struct Case {
        double left, width; // millimetres; the scan is 220 mm wide
        int expectWidth;    // pixels
    } cases[] = {
        {-6, 232, 1744}, // off both sides: the scan's whole width (220 mm rounded up to 16 px)
        {-12, 210, Px(210, 200) - Px(12, 200)},
        {22, 210, 1744 - Px(22, 200)},
    };
    for (uint8_t backing : kBackings) {
        for (const Case& c : cases) {
            PageLayout layout;
            layout.dpi = 200;
            layout.colour = false;
            layout.backingLevel = backing;
            layout.documents[0] = {c.width, 297, c.left, 6, 0.0, 20, 1, 0};
            Face f = Process(PageRenderer::RenderJpeg(layout));
            const std::string at = "backing " + std::to_string(backing) + " left " + std::to_string(c.left);
            ASSERT_EQ(0, f.rc) << at;
            ASSERT_TRUE(f.image) << at;
            // Losing an edge to the scan's border is not a crop failure; that report is for a scan
            // in which no page is found.
            EXPECT_FALSE(f.report.bCropFailed) << at;
            EXPECT_NEAR(c.expectWidth, int(f.image->uiWidth), 2) << at;
            EXPECT_NEAR(Px(297, 200), int(f.image->uiHeight), 2) << at;
            EXPECT_EQ(0, BackingPixelsOnEdges(*f.image, backing)) << at;
        }
    }
}

TEST(Backings, ScanWithoutAPageIsACropFailure)
{
    for (uint8_t backing : kBackings) {
        PageLayout layout;
        layout.backingLevel = backing;
        // A default layout already holds one document, so it has to be removed to get a bare
        // backing.
        layout.documents.clear();
        Face f = Process(PageRenderer::RenderJpeg(layout));
        // The call itself succeeds and still returns an image; only the report says that the crop
        // failed, with a skew of exactly zero.
        ASSERT_EQ(0, f.rc);
        ASSERT_TRUE(f.image);
        EXPECT_TRUE(f.report.bCropFailed) << int(backing);
        EXPECT_EQ(0.0, f.report.dSkewDegrees) << int(backing);
    }
}

TEST(Backings, BlankPagesAndOneWordOnEveryBacking)
{
    for (uint8_t backing : kBackings) {
        PageLayout blank = PageRenderer::Blank(200, 7);
        blank.colour = false;
        blank.backingLevel = backing;
        blank.documents[0].skewDegrees = 2.0;
        // Copied after the backing and the skew are set, so the two layouts differ in nothing but
        // the one word.
        PageLayout word = blank;
        word.documents[0].textLines = 1;
        word.documents[0].wordsPerLine = 1;
        word.documents[0].wordMm = 9; // "Page 2" in 10 pt
        struct Case {
            const char* name;
            // A reference, so blank and word must outlive the table; all three live for one turn
            // of the backing loop.
            const PageLayout& layout;
            bool blank;
        } cases[] = {{"blank", blank, true}, {"one word", word, false}};
        for (const Case& c : cases) {
            Face f = Process(PageRenderer::RenderJpeg(c.layout), true);
            ASSERT_EQ(0, f.rc);
            // The page must have been found, so the blank verdict is not merely a side effect of a
            // failed crop.
            EXPECT_FALSE(f.report.bCropFailed) << c.name << " on " << int(backing);
            EXPECT_EQ(c.blank, bool(f.report.bBlank)) << c.name << " on " << int(backing);
            // With blank skipping on, a blank page yields success and no image, while a single
            // word is enough to keep the page.
            EXPECT_EQ(c.blank, f.image == nullptr) << c.name << " on " << int(backing);
        }
    }
}
