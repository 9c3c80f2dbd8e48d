// Faces that reach the face step still as JPEG: a class whose corrections leave its faces
// as scanned has an unchanged page handed on as the very stream it sent, and its other
// pages cut without its corrections; with blank-skip on, a blank face is judged and
// dropped before any class correction or decode.
#include <algorithm>

#include "ImageProcFixture.h"
#include "platform/imaging/QvJpeg.h"
#include "sim/render/PageRenderer.h"

using namespace qv;
using namespace qv::test;
using qv::sim::PageLayout;
using qv::sim::PageRenderer;

namespace {

PageLayout Document(double skew, uint8_t backing = 40)
{
    PageLayout layout;
    layout.areaWidthMm = 230;
    layout.areaHeightMm = 320;
    layout.backingLevel = backing;
    layout.documents[0] = {200, 280, 10, 12, skew, 8, 1, 0};
    return layout;
}

// A face with paper to the scan's borders: nothing to cut.
PageLayout Uncut() { return Document(0, 250); }

long Calls(const ImageDevCtl& dev, const char* name) { return std::count(dev.calls.begin(), dev.calls.end(), name); }

} // namespace

TEST_F(ImageProcTest, ClassKeepingItsFacesHandsAnUnchangedPageOnAsItsStream)
{
    dev.keepsFaces = true;
    const auto uncut = PageRenderer::RenderJpeg(Uncut());
    const auto skewed = PageRenderer::RenderJpeg(Document(2.5));
    QV_SHEET_IMG* first = AddSheet();
    QV_IMAGE_PARAMS p = Params(uncut, false);
    ASSERT_EQ(0u, dev.DoImageProcess(&p, true));
    AddSheet();
    QV_IMAGE_PARAMS q = Params(skewed, false);
    ASSERT_EQ(0u, dev.DoImageProcess(&q, false));
    ASSERT_EQ(2u, controller.pages.size());
    EXPECT_FALSE(controller.pages[0].hadImage);
    EXPECT_EQ(uncut, controller.pages[0].jpeg);
    EXPECT_TRUE(std::filesystem::exists(first->urlFaceIMFRImage)); // its review image, from the scaled decode
    EXPECT_EQ(0, first->bFaceCropFailed);
    EXPECT_TRUE(controller.pages[1].hadImage);
    EXPECT_TRUE(controller.pages[1].jpeg.empty());
    EXPECT_NEAR(200 * 300 / 25.4, controller.pages[1].width, 3);
    EXPECT_EQ(2u, dev.m_ulSheetImgIndex);
    EXPECT_EQ(1, Calls(dev, "DoStartImageProcessing"));
    EXPECT_EQ(0, Calls(dev, "DoDistortion"));
    EXPECT_EQ(0, Calls(dev, "DoSingleFacePreProcess"));
    EXPECT_EQ((std::vector<int>{-4, 1, -4, 1}), bridge.PreviewTypes());
}

TEST_F(ImageProcTest, DuplexFacesGoTheirOwnWaysFrontFirst)
{
    struct Case {
        const char* name;
        bool keeps, blankSkip;
        PageLayout back;
        bool backPassed, backImage, backWhite;
        long corrections; // DoSingleFacePreProcess calls
    } cases[] = {
        {"kept faces: front cut, back passed", true, false, Uncut(), true, false, false, 0},
        {"blank back skipped before the class corrects it", false, true, PageRenderer::Blank(300, 3), false, false,
         true, 1},
        {"no blank: both corrected and cut", false, true, Document(-1.5), false, true, false, 2},
    };
    dev.m_stProp.SCAN_FACE = 3;
    for (const Case& c : cases) {
        controller.pages.clear();
        dev.calls.clear();
        dev.keepsFaces = c.keeps;
        PageLayout back = c.back;
        back.areaWidthMm = 230;
        back.areaHeightMm = 320;
        QV_SHEET_IMG* sheet = AddSheet();
        QV_IMAGE_PARAMS p = Params(PageRenderer::RenderDuplexJpeg(Document(3.0), back), true);
        p.bBlankSkip = c.blankSkip;
        ASSERT_EQ(0u, dev.DoImageProcess(&p, false)) << c.name;
        ASSERT_EQ(2u, controller.pages.size()) << c.name;
        EXPECT_TRUE(controller.pages[0].front) << c.name;
        EXPECT_TRUE(controller.pages[0].hadImage) << c.name;
        EXPECT_NEAR(200 * 300 / 25.4, controller.pages[0].width, 3) << c.name;
        EXPECT_FALSE(controller.pages[1].front) << c.name;
        EXPECT_EQ(c.backPassed, !controller.pages[1].jpeg.empty()) << c.name;
        EXPECT_EQ(c.backImage, controller.pages[1].hadImage) << c.name;
        EXPECT_EQ(c.backWhite, controller.pages[1].isWhite) << c.name;
        EXPECT_EQ(c.backWhite, bool(sheet->bBackBlank)) << c.name;
        EXPECT_EQ(c.corrections, Calls(dev, "DoSingleFacePreProcess")) << c.name;
        EXPECT_EQ(c.corrections, Calls(dev, "DoDistortion")) << c.name;
        if (c.backPassed) {
            // The back's own stream, split from the sheet's without a decode.
            ImageDescriptionHandle raw = nullptr;
            ASSERT_EQ(0, QvSvcReadJPEGDescription(controller.pages[1].jpeg.data(),
                                                  uint32_t(controller.pages[1].jpeg.size()), &raw));
            QvDescPtr desc(raw);
            EXPECT_NEAR(230 * 300 / 25.4, (*desc)->width, 16) << c.name;
            EXPECT_NEAR(320 * 300 / 25.4, (*desc)->height, 16) << c.name;
        }
    }
}
