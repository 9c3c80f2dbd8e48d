// The crop variants: documents on the overhead scanner's bed, books parted at the gutter
// with their book model, and documents carried through the kT300.
#include <opencv2/imgproc.hpp>

#include "ImageProcFixture.h"
#include "platform/imaging/ImgCv.h"
#include "platform/imaging/QvJpeg.h"
#include "sim/render/PageRenderer.h"

using namespace qv;
using namespace qv::test;
using qv::sim::PageRenderer;
using qv::sim::PageLayout;

namespace {

struct Face {
    QvImgPtr image;
    QvDescPtr desc;
};

Face FaceOf(const cv::Mat& pixels, uint32_t dpi)
{
    Face f;
    f.image.reset(qv::imaging::ImageFromMat(pixels));
    f.desc.reset(NewImageDescriptionHandle());
    QvImgDescribe(**f.desc, *f.image);
    (*f.desc)->hRes = (*f.desc)->vRes = dpi;
    return f;
}

PageLayout Bed(std::vector<qv::sim::DocumentPlacement> docs)
{
    PageLayout bed;
    bed.dpi = 100;
    bed.areaWidthMm = 420;
    bed.areaHeightMm = 300;
    bed.documents = std::move(docs);
    return bed;
}

} // namespace

class CropVariantTest : public ImageProcTest {
protected:
    void SetUp() override
    {
        ImageProcTest::SetUp();
        controller.hardware = 40;
        dev.m_stProp.DARK_MODE = 1;
    }
    QVResult Run(const PageLayout& layout)
    {
        Face f = FaceOf(PageRenderer::Render(layout).pixels, layout.dpi);
        QVSVC_IMAGE_PARAMS svc{};
        svc.bKatamuki = 1;
        svc.u32PageSizeCode = dev.m_stProp.PAGES_SIZE_CODE;
        BLANK_PAPER_INFO blank{};
        return dev.DoImfrwSingleFaceImageProcess(f.image.release(), f.desc.release(), true, &svc, &blank);
    }
};

TEST_F(CropVariantTest, BedWithSeveralDocumentsGivesAPageForEach)
{
    dev.m_stProp.PAGES_SIZE_CODE = 0x8040;
    dev.m_stProp.PAPER_TYPE = 1;
    dev.m_stProp.MULTI_CROP = 1;
    QV_SHEET_IMG* sheet = AddSheet();
    ASSERT_EQ(0u, Run(Bed({{90, 55, 20, 20, 3, 3, 0, 0}, {150, 100, 200, 30, -4, 6, 1, 0}, {120, 80, 40, 180, 0, 4, 0, 0}})));
    ASSERT_EQ(3u, controller.pages.size());
    EXPECT_NEAR(90, controller.pages[0].width * 25.4 / 100, 2);
    EXPECT_NEAR(150, controller.pages[1].width * 25.4 / 100, 2);
    EXPECT_NEAR(120, controller.pages[2].width * 25.4 / 100, 2);
    ASSERT_EQ(3u, sheet->arrFacePageImg.size());
    EXPECT_EQ(0, sheet->arrFacePageImg[0]->bCropFailed);
    EXPECT_EQ(1, sheet->ucCropMode);
    EXPECT_EQ(0, bridge.PreviewTypes().front()); // the bed's preview first
}

TEST_F(CropVariantTest, EmptyBedGivesOneBlankPage)
{
    dev.m_stProp.PAGES_SIZE_CODE = 0x8040;
    dev.m_stProp.PAPER_TYPE = 1;
    dev.m_stProp.MULTI_CROP = 1;
    QV_SHEET_IMG* sheet = AddSheet();
    ASSERT_EQ(0u, Run(Bed({})));
    ASSERT_EQ(1u, controller.pages.size());
    EXPECT_TRUE(controller.pages[0].isWhite);
    ASSERT_EQ(1u, sheet->arrFacePageImg.size());
    EXPECT_EQ(1, sheet->arrFacePageImg[0]->bCropFailed);
    EXPECT_EQ(1, sheet->arrFacePageImg[0]->bIsWhite);
}

TEST_F(CropVariantTest, BookPagesComeInTheChosenOrderAndAreListedPageOneFirst)
{
    dev.m_stProp.PAGES_SIZE_CODE = 0x8040;
    dev.m_stProp.PAPER_TYPE = 2;
    for (uint8_t divide : {1, 2}) {
        controller.pages.clear();
        controller.sheets.Clear();
        dev.m_stProp.BOOK_DIVIDE_TYPE = divide;
        QV_SHEET_IMG* sheet = AddSheet();
        // An open book, square on the bed so its corners stand where it was laid: text on the
        // left page, a photo on the right, a shadow at the gutter.
        PageLayout layout = Bed({{300, 210, 50, 40, 0, 12, 1, 0}});
        cv::Mat pixels = PageRenderer::Render(layout).pixels;
        const int gutterX = static_cast<int>((50 + 150) * 100 / 25.4);
        // The shadow lies on the book only: a mark on the bed would join the book's outline.
        cv::rectangle(pixels, cv::Rect(gutterX - 3, 200, 6, 700), cv::Scalar::all(90), cv::FILLED);
        Face f = FaceOf(pixels, 100);
        QVSVC_IMAGE_PARAMS svc{};
        BLANK_PAPER_INFO blank{};
        ASSERT_EQ(0u, dev.DoImfrwSingleFaceImageProcess(f.image.release(), f.desc.release(), true, &svc, &blank));
        ASSERT_EQ(2u, controller.pages.size()) << int(divide);
        for (const auto& page : controller.pages) {
            EXPECT_EQ(2, page.paperType);
            EXPECT_NEAR(150, page.width * 25.4 / 100, 4);
        }
        ASSERT_EQ(2u, sheet->arrBackPageImg.size());
        const size_t firstHanded = divide == 1 ? 0 : 1; // page 1 is handed first only for type 1
        EXPECT_EQ(controller.pages[firstHanded].reviewImage, sheet->arrBackPageImg[0]->urlIMFRImage);
        EXPECT_EQ(controller.pages[1 - firstHanded].reviewImage, sheet->arrBackPageImg[1]->urlIMFRImage);
        EXPECT_NE(nullptr, sheet->arrBackPageImg[0]->pCropPos);
        EXPECT_EQ(nullptr, sheet->arrBackPageImg[1]->pCropPos);
        // The book model goes with page 1: the book's left edge and its gutter on the bed.
        ASSERT_NE(nullptr, sheet->arrBackPageImg[0]->pBookModel);
        EXPECT_EQ(nullptr, sheet->arrBackPageImg[1]->pBookModel);
        const tagBOOK_MODEL& model = *sheet->arrBackPageImg[0]->pBookModel;
        EXPECT_NEAR(50 * 100 / 25.4, model.nControlPointX[0], 6);
        EXPECT_NEAR(gutterX, model.nControlPointX[1], 6);
        EXPECT_NEAR(gutterX, model.nControlPointX[4], 6);
        EXPECT_NEAR(40 * 100 / 25.4, model.nControlPointY[1], 6);
        EXPECT_EQ(2, sheet->ucCropMode);
        EXPECT_EQ(nullptr, sheet->pFaceCropPos);
    }
}

TEST_F(CropVariantTest, KT300CarrierWithoutDocuments)
{
    controller.hardware = 32;
    dev.m_stProp.PAGES_SIZE_CODE = 0x8001;
    PageLayout empty = Bed({});
    AddSheet();
    dev.m_ulLoadPaperResult = 0;
    ASSERT_EQ(0u, Run(empty));
    EXPECT_EQ(1u, controller.pages.size()); // one pass without a position
    dev.m_ulLoadPaperResult = 3;
    EXPECT_EQ(0xD00400C7u, Run(empty));
    EXPECT_EQ(1u, controller.pages.size());
}

TEST_F(CropVariantTest, KT300CountsEachDocumentAndFlagsOneRunningOff)
{
    controller.hardware = 32;
    dev.m_stProp.PAGES_SIZE_CODE = 0x8001;
    AddSheet();
    ASSERT_EQ(0u, Run(Bed({{90, 55, 20, 20, 0, 3, 0, 0}, {100, 60, 360, 200, 0, 3, 0, 0}})));
    EXPECT_EQ(2u, controller.pages.size());
    EXPECT_EQ(2u, controller.sheets.ScannedPaperCount());
    EXPECT_TRUE(dev.m_bMultiCropError); // the second runs off the right edge
    EXPECT_EQ(2, bridge.Count("ussc"));
}
