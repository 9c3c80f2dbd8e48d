// The single-face step on rendered pages: crop and deskew against the backing, turns,
// output depth, blank pages, and a page with no document on it.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ImagingTestUtil.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgOps.h"
#include "sim/render/PageRenderer.h"

using namespace qv::test;
using qv::sim::PageRenderer;
using qv::sim::PageLayout;

namespace {

// Zero-initialised settings with automatic colour and no turn; the tests override single fields.
// With deskew false the step cuts upright and leaves the tilt in the picture.
QVSVC_IMAGE_PARAMS Params(bool deskew = true)
{
    QVSVC_IMAGE_PARAMS p{};
    p.bKatamuki = deskew ? 1 : 0;
    p.u32PageSizeCode = 0x8001;
    p.ucCompressQTbl = 389;
    return p;
}

// Holds the outputs of one call and frees them with the struct. The code starts at -1, so an
// unfilled result does not look like success.
struct Face {
    int32_t rc = -1;
    QvImgPtr image;
    QvDescPtr desc;
    QvSvcFaceReport report;
    BLANK_PAPER_INFO blank{};
    uint32_t flags = 0;
    std::unique_ptr<QvPreview, decltype(&QvSvcDisposePreview)> preview{nullptr, QvSvcDisposePreview};
};

// Runs the step on a page decoded beforehand. The page is only read, so one decode serves several
// calls with different settings. A null position makes the step search for the document; a mode of
// 0 treats the page as the back of the sheet.
Face ProcessFace(const Decoded& page, const QVSVC_IMAGE_PARAMS& params, uint32_t mode = kFaceModeFront,
         const QV_FACE_POSITION* position = nullptr)
{
    Face f;
    QVIMG* result = nullptr;
    ImageDescriptionHandle desc = nullptr;
    QvPreview* preview = nullptr;
    f.rc = QvSvcDoSingleFaceImageProcess(page.image.get(), page.desc.get(), &result, &desc, &preview, &f.flags, mode,
                                         position, &params, &f.blank, &f.report);
    f.image.reset(result);
    f.desc.reset(desc);
    f.preview.reset(preview);
    return f;
}

// Slope, in degrees, of the top edge of the photo block in the lower half of a page.
double PhotoTopEdgeSlope(const QVIMG& image)
{
    // The angle is measured in the pixels of the result, independently of what the report claims.
    const cv::Mat grey = qv::imaging::GreyOf(image);
    // Walks down one column from mid-height to the first pixel darker than 200 and returns its
    // row, or -1 when the column has none. Text in the lower half would be met first, so the
    // layout must keep it out of there.
    auto edgeAt = [&](int x) {
        for (int y = grey.rows / 2; y < grey.rows; ++y)
            if (grey.at<uint8_t>(y, x) < 200)
                return y;
        return -1;
    };
    // The photo block spans the right third of the page.
    const int x1 = grey.cols * 62 / 100, x2 = grey.cols * 86 / 100;
    // Two columns 24 percent of the width apart give the slope. On a page 1000 pixels wide they
    // are x 620 and x 860; an edge 10 rows lower at the second gives atan(10 / 240), about 2.4
    // degrees.
    const int y1 = edgeAt(x1), y2 = edgeAt(x2);
    EXPECT_GT(y1, 0);
    EXPECT_GT(y2, 0);
    return std::atan2(double(y2 - y1), double(x2 - x1)) * 180.0 / CV_PI;
}

} // namespace

TEST(FaceProcess, CropsAndStraightensASkewedDocument)
{
    struct Case {
        double skew, left, top;
        bool colour;
        uint32_t dpi;
    } cases[] = {
        {3.0, 20, 14, true, 300}, {-3.0, 26, 18, true, 300}, {0.0, 3, 3, false, 300},
        {7.5, 35, 28, true, 200}, {-1.2, 12, 10, false, 150},
    };
    for (const Case& c : cases) {
        PageLayout layout;
        layout.dpi = c.dpi;
        layout.colour = c.colour;
        // The scan area is larger than the document, so a tilted page still has room. At 7.5
        // degrees a page of 190 by 270 mm spans about 224 by 293 mm.
        layout.areaWidthMm = 270;
        layout.areaHeightMm = 330;
        // Text stays in the upper half, clear of the photo block whose edge is measured.
        layout.documents[0] = {190, 270, c.left, c.top, c.skew, 12, 1, 0};
        // Rendered separately from the JPEG, but from the same layout, to get the true corner
        // positions that the search has to find.
        const auto rendered = PageRenderer::Render(layout);
        Decoded page = Decode(PageRenderer::RenderJpeg(layout));
        Face f = ProcessFace(page, Params());
        ASSERT_EQ(0, f.rc) << c.skew;
        ASSERT_TRUE(f.image);
        EXPECT_FALSE(f.report.bCropFailed);
        EXPECT_NEAR(c.skew, f.report.dSkewDegrees, 0.5) << c.skew;
        // Corners are compared index by index, so their order matters as well as their place: the
        // right four points in another order would fail.
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(rendered.corners[0].x[i], f.report.cropPos.x[i], 4) << c.skew << " corner " << i;
            EXPECT_NEAR(rendered.corners[0].y[i], f.report.cropPos.y[i], 4) << c.skew << " corner " << i;
        }
        // Expected sizes come from the paper, not from the scan: 190 mm at 300 dots per inch is
        // 190 * 300 / 25.4, about 2244 pixels.
        const double pxPerMm = c.dpi / 25.4;
        EXPECT_NEAR(190 * pxPerMm, f.image->uiWidth, 4);
        EXPECT_NEAR(270 * pxPerMm, f.image->uiHeight, 4);
        EXPECT_EQ(c.colour ? 24u : 8u, f.image->uiBitsPerPixel);
        // A correct angle in the report does not prove that the page was turned the right way.
        // Turning it the wrong way would double the tilt, and only the picture shows that.
        EXPECT_NEAR(0.0, PhotoTopEdgeSlope(*f.image), 0.5) << c.skew;
        EXPECT_FALSE(f.report.bBlank);
        EXPECT_EQ(f.image->uiWidth, (*f.desc)->width);
        EXPECT_EQ(c.dpi, (*f.desc)->hRes);
    }
}

TEST(FaceProcess, WithoutDeskewTheCutIsTheUprightBoundingBox)
{
    PageLayout layout;
    layout.documents[0] = {180, 260, 12, 14, 3.0, 20, 1, 0};
    const auto rendered = PageRenderer::Render(layout);
    Decoded page = Decode(PageRenderer::RenderJpeg(layout));
    Face f = ProcessFace(page, Params(false));
    ASSERT_EQ(0, f.rc);
    // The upright box is built from the true corners. A page of 180 by 260 mm at 3 degrees is 180
    // * cos 3 + 260 * sin 3, about 193 mm wide, so a cut to the paper's own 180 mm would fail.
    int minX = INT32_MAX, maxX = 0, minY = INT32_MAX, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, rendered.corners[0].x[i]);
        maxX = std::max(maxX, rendered.corners[0].x[i]);
        minY = std::min(minY, rendered.corners[0].y[i]);
        maxY = std::max(maxY, rendered.corners[0].y[i]);
    }
    EXPECT_NEAR(maxX - minX, int(f.image->uiWidth), 5);
    EXPECT_NEAR(maxY - minY, int(f.image->uiHeight), 5);
    // Exactly zero, without a tolerance: with deskew off the report must not give an angle that
    // was not applied.
    EXPECT_EQ(0.0, f.report.dSkewDegrees);
}

TEST(FaceProcess, TurnsColourModesAndFixedSizes)
{
    PageLayout layout;
    layout.dpi = 150;
    layout.documents[0] = {150, 200, 10, 10, 0.0, 10, 1, 0};
    Decoded page = Decode(PageRenderer::RenderJpeg(layout));
    const double pxPerMm = 150 / 25.4;
    // Each case changes one thing against the first. A zero fixed size means the size is taken
    // from the document found; the expected width and height are in millimetres, after the turn.
    struct Case {
        const char* name;
        uint8_t colourMode, turns;
        double fixedW, fixedH;
        uint32_t depth;
        double width, height; // millimetres
    } cases[] = {
        {"colour", 0, 0, 0, 0, 24, 150, 200},
        {"black and white", 2, 0, 0, 0, 1, 150, 200},
        {"grey", 3, 0, 0, 0, 8, 150, 200},
        {"quarter turn", 0, 1, 0, 0, 24, 200, 150},
        {"half turn", 0, 2, 0, 0, 24, 150, 200},
        {"fixed A5", 0, 0, 148, 210, 24, 148, 210},
    };
    for (const Case& c : cases) {
        QVSVC_IMAGE_PARAMS p = Params();
        p.ucColorMode = c.colourMode;
        p.ucMukihoseiMode = c.turns;
        // A fixed size needs both the size code and the two lengths. The 210 mm asked for exceed
        // the 200 mm document, so the result follows the request and not the paper: 210 * 150 /
        // 25.4 is about 1240 rows.
        if (c.fixedW > 0) {
            p.u32PageSizeCode = 5;
            p.dPaperSizeWidth = c.fixedW;
            p.dPaperSizeLength = c.fixedH;
        }
        Face f = ProcessFace(page, p);
        ASSERT_EQ(0, f.rc) << c.name;
        EXPECT_EQ(c.depth, f.image->uiBitsPerPixel) << c.name;
        EXPECT_NEAR(c.width * pxPerMm, f.image->uiWidth, 4) << c.name;
        EXPECT_NEAR(c.height * pxPerMm, f.image->uiHeight, 4) << c.name;
        EXPECT_FALSE(f.report.bBlank) << c.name;
    }
    // A half turn puts the photo block, drawn bottom right, at the top left.
    QVSVC_IMAGE_PARAMS p = Params();
    p.ucMukihoseiMode = 2;
    Face turned = ProcessFace(page, p);
    const cv::Mat grey = qv::imaging::GreyOf(*turned.image);
    // The size cannot show a half turn, so darkness does: the top left part must be at least 20
    // grey levels darker on average than the bottom right, where the photo block stood before.
    EXPECT_LT(cv::mean(grey(cv::Rect(0, 0, grey.cols / 2, grey.rows / 4)))[0],
              cv::mean(grey(cv::Rect(grey.cols / 2, grey.rows * 3 / 4, grey.cols / 2, grey.rows / 4)))[0] - 20);
}

// Each rotation mode (the setting less 1) turns the front, and the back by how the sheet
// was turned over: 90 degrees clockwise is no longer taken for the automatic rotation.
TEST(FaceProcess, EachRotationModeTurnsTheFaceItsWay)
{
    PageLayout layout;
    layout.dpi = 100;
    layout.documents[0] = {150, 200, 10, 10, 0.0, 10, 1, 0};
    Decoded page = Decode(PageRenderer::RenderJpeg(layout));
    // The reference for all turns is the same page put through the step with setting 0, so cut and
    // straightening are alike and only the rotation differs.
    Face upright = ProcessFace(page, Params());
    ASSERT_EQ(0, upright.rc);
    const cv::Mat base = qv::imaging::GreyOf(*upright.image).clone();
    // The quarter turns clockwise whose copy of the upright face the result is nearest,
    // compared coarsely, so that a cut one pixel off does not count.
    auto turnsOf = [&](const QVIMG& image) {
        const cv::Mat got = qv::imaging::GreyOf(image);
        int best = -1;
        double bestDiff = 1e9;
        for (int t = 0; t < 4; ++t) {
            cv::Mat want;
            if (t == 0)
                want = base;
            else
                cv::rotate(base, want, t == 1 ? cv::ROTATE_90_CLOCKWISE : t == 2 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE);
            // A quarter turn swaps the sides, here about 591 and 787 pixels, so the size rules out
            // two of the four candidates at once. The picture then decides between the remaining
            // two, which are a half turn apart.
            if (std::abs(want.cols - got.cols) > 3 || std::abs(want.rows - got.rows) > 3)
                continue;
            // Each cell averages about 8 by 8 pixels. Both pictures are brought to the same coarse
            // size, so they can be subtracted even when their cuts differ by up to 3 pixels.
            const cv::Size coarse(want.cols / 8, want.rows / 8);
            cv::Mat a, b;
            cv::resize(want, a, coarse, 0, 0, cv::INTER_AREA);
            cv::resize(got, b, coarse, 0, 0, cv::INTER_AREA);
            // Summed differences divided by the number of cells, so candidates of different shape
            // are on one scale.
            const double diff = cv::norm(a, b, cv::NORM_L1) / double(a.total());
            if (diff < bestDiff) {
                bestDiff = diff;
                best = t;
            }
        }
        // Stays -1 when no candidate has a fitting size, which matches no expected value and fails
        // the test.
        return best;
    };
    struct Case {
        const char* name;
        uint8_t mode;
        // Quarter turns clockwise expected for each face. For the setting 4 the front gets 1 and
        // the back 3, which is the opposite quarter turn; for the setting 1 both get 1.
        int front, back;
    } cases[] = {
        {"automatic", 0, 0, 0},
        {"90 clockwise, turned over right to left", 4, 1, 3},
        {"90 clockwise, turned over top to bottom", 1, 1, 1},
        {"180, turned over right to left", 2, 2, 2},
        {"180, turned over top to bottom", 5, 2, 0},
        {"90 counter-clockwise, turned over right to left", 6, 3, 1},
        {"90 counter-clockwise, turned over top to bottom", 3, 3, 3},
    };
    for (const Case& c : cases) {
        QVSVC_IMAGE_PARAMS p = Params();
        p.ucMukihoseiMode = c.mode;
        Face front = ProcessFace(page, p, kFaceModeFront);
        // The same page is used as the back, so any difference between the two results comes from
        // the mode alone.
        Face back = ProcessFace(page, p, 0);
        ASSERT_EQ(0, front.rc) << c.name;
        ASSERT_EQ(0, back.rc) << c.name;
        EXPECT_EQ(c.front, turnsOf(*front.image)) << c.name;
        EXPECT_EQ(c.back, turnsOf(*back.image)) << c.name;
    }
}

TEST(FaceProcess, BlankPagesAreFlaggedAndSkippedOnRequest)
{
    struct Case {
        const char* name;
        PageLayout layout;
        bool blank;
    } cases[] = {
        {"noise and specks", PageRenderer::Blank(300, 3), true},
        {"noise and specks, 200 dpi grey", [] { auto s = PageRenderer::Blank(200, 4); s.colour = false; return s; }(), true},
        {"one line of text", PageRenderer::OneTextLine(300), false},
        {"full page", PageLayout{}, false},
    };
    for (const Case& c : cases) {
        Decoded page = Decode(PageRenderer::RenderJpeg(c.layout));
        // Each page is judged once as front and once as back, to show that the verdict lands in
        // the field of its own face.
        for (bool front : {true, false}) {
            Face f = ProcessFace(page, Params(), front ? kFaceModeFront : 0);
            ASSERT_EQ(0, f.rc) << c.name;
            EXPECT_EQ(c.blank, f.report.bBlank) << c.name;
            EXPECT_EQ(c.blank, bool(front ? f.blank.bFaceBlank : f.blank.bBackBlank)) << c.name;
            // The other face's field must stay 0, since a single call knows nothing about that
            // face.
            EXPECT_EQ(0, front ? f.blank.bBackBlank : f.blank.bFaceBlank) << c.name;
            ASSERT_TRUE(f.image) << c.name; // kept when blank pages are not skipped
            EXPECT_TRUE(f.flags & kPreviewFlagMade);
        }
        QVSVC_IMAGE_PARAMS skip = Params();
        skip.bBlankSkip = 1;
        Face f = ProcessFace(page, skip);
        ASSERT_EQ(0, f.rc);
        // With skipping on, a blank page returns neither image nor description, while a page with
        // content must still return both. The step succeeds in both cases, so a caller has to
        // check for the null image and not only the code.
        EXPECT_EQ(c.blank, f.image == nullptr) << c.name;
        EXPECT_EQ(c.blank, f.desc == nullptr) << c.name;
        // The flags are compared whole: skipped and preview made exclude each other.
        EXPECT_EQ(c.blank ? kPreviewFlagBlankSkipped : kPreviewFlagMade, f.flags) << c.name;
    }
}

TEST(FaceProcess, PageWithoutDocumentIsKeptWholeAsACropFailure)
{
    PageLayout layout;
    // Leaves only the backing in the scan. Finding no document is not an error: the code stays 0,
    // the report carries the crop failure, and the image keeps the size of the scan.
    layout.documents.clear();
    Decoded page = Decode(PageRenderer::RenderJpeg(layout));
    Face f = ProcessFace(page, Params());
    ASSERT_EQ(0, f.rc);
    EXPECT_TRUE(f.report.bCropFailed);
    EXPECT_EQ(page.image->uiWidth, f.image->uiWidth);
    EXPECT_EQ(page.image->uiHeight, f.image->uiHeight);
}

TEST(FaceProcess, GivenPositionIsCutWithoutASearch)
{
    PageLayout layout;
    // The first document covers 15000 square millimetres and the second 9600. The sizes checked
    // below, 120 by 80 mm, can therefore only come from the position handed in.
    layout.documents = {{150, 100, 20, 20, 0, 3, 0, 0}, {120, 80, 20, 150, 2.0, 5, 1, 0}};
    const auto rendered = PageRenderer::Render(layout);
    Decoded page = Decode(PageRenderer::RenderJpeg(layout));
    QV_FACE_POSITION pos{};
    // The position has a validity field of its own, separate from the pointer being non-null, and
    // the corners count only together with it.
    pos.bValid = 1;
    pos.pos = rendered.corners[1]; // not the largest, so a search would not have picked it
    Face f = ProcessFace(page, Params(), kFaceModeFront, &pos);
    ASSERT_EQ(0, f.rc);
    EXPECT_NEAR(120 * 300 / 25.4, f.image->uiWidth, 4);
    EXPECT_NEAR(80 * 300 / 25.4, f.image->uiHeight, 4);
    // The angle is still reported although no search ran, so it has to follow from the four
    // corners given.
    EXPECT_NEAR(2.0, f.report.dSkewDegrees, 0.3);
}

TEST(FaceProcess, RefusesMissingArguments)
{
    Decoded page = FromMat(cv::Mat(64, 64, CV_8UC1, cv::Scalar(40)), 300);
    QVSVC_IMAGE_PARAMS p = Params();
    QVIMG* result = nullptr;
    ImageDescriptionHandle desc = nullptr;
    EXPECT_EQ(kImgErrParam, QvSvcDoSingleFaceImageProcess(nullptr, page.desc.get(), &result, &desc, nullptr, nullptr,
                                                          1, nullptr, &p, nullptr, nullptr));
    EXPECT_EQ(kImgErrParam, QvSvcDoSingleFaceImageProcess(page.image.get(), page.desc.get(), &result, &desc, nullptr,
                                                          nullptr, 1, nullptr, nullptr, nullptr, nullptr));
    // The description still belongs to the 8-bit page, so this refusal has to come from the depth
    // of the image itself. It has a code of its own, apart from that for missing arguments.
    QvImgPtr mono(QvImgCreate(64, 64, 1));
    EXPECT_EQ(kImgErrUnsupported, QvSvcDoSingleFaceImageProcess(mono.get(), page.desc.get(), &result, &desc, nullptr,
                                                                nullptr, 1, nullptr, &p, nullptr, nullptr));
    // One pointer was handed to all three calls; still null, it shows that none of them left a
    // result behind on failure.
    EXPECT_EQ(nullptr, result);
}
