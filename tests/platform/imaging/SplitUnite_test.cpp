// Duplex pages: the split into front and back streams and the union of faces and of
// carrier-sheet halves.
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "ImagingTestUtil.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgOps.h"
#include "sim/render/PageRenderer.h"

using namespace qv::test;
using qv::sim::PageRenderer;
using qv::sim::PageLayout;

namespace {

struct Split {
    std::vector<uint8_t> front, back;
    QvDescPtr desc;
};

Split DoSplit(const std::vector<uint8_t>& jpeg)
{
    Split s;
    uint8_t *f = nullptr, *b = nullptr;
    uint32_t fs = 0, bs = 0;
    ImageDescriptionHandle desc = nullptr;
    EXPECT_EQ(0, QvSvcSplitJPEG(jpeg.data(), uint32_t(jpeg.size()), &f, &fs, &b, &bs, &desc));
    if (f)
        s.front.assign(f, f + fs);
    if (b)
        s.back.assign(b, b + bs);
    std::free(f);
    std::free(b);
    s.desc.reset(desc);
    return s;
}

double MeanDiff(const QVIMG& a, const cv::Mat& b)
{
    cv::Mat diff;
    cv::absdiff(qv::imaging::MatView(a), b, diff);
    return cv::mean(diff)[0];
}

PageLayout BackSide(uint32_t dpi = 300)
{
    PageLayout back = PageRenderer::Blank(dpi, 7);
    back.documents[0].textLines = 12;
    back.documents[0].photos = 2;
    return back;
}

} // namespace

TEST(SplitJpeg, DuplexPageGivesFrontThenBack)
{
    // Page heights on a whole MCU (the coefficient copy) and off it (re-encoded halves).
    for (double heightMm : {310.0, 309.9}) {
        PageLayout front;
        front.areaHeightMm = heightMm;
        PageLayout back = BackSide();
        back.areaHeightMm = heightMm;
        cv::Mat f = PageRenderer::Render(front).pixels, b = PageRenderer::Render(back).pixels;
        if (heightMm < 310)
            for (cv::Mat* m : {&f, &b})
                *m = (*m)(cv::Rect(0, 0, m->cols, m->rows - 3)).clone(); // 3 lines off the MCU grid
        cv::Mat both;
        cv::vconcat(f, b, both);
        Decoded whole = FromMat(both, 300);
        std::vector<uint8_t> jpeg;
        ASSERT_EQ(0, EncodeJpeg(*whole.image, 90, 300, 300, &jpeg));

        Split s = DoSplit(jpeg);
        ASSERT_TRUE(s.desc);
        EXPECT_EQ(uint32_t(f.cols), (*s.desc)->width);
        EXPECT_EQ(uint32_t(f.rows), (*s.desc)->height);
        EXPECT_EQ(300u, (*s.desc)->hRes);
        EXPECT_EQ(DjpegSize(s.front), std::make_pair(f.cols, f.rows)) << heightMm;
        EXPECT_EQ(DjpegSize(s.back), std::make_pair(b.cols, b.rows)) << heightMm;
        Decoded df = Decode(s.front), db = Decode(s.back);
        // Each face matches its own side (up to the noise JPEG drops) far better than the other.
        EXPECT_LT(MeanDiff(*df.image, f), 5.0);
        EXPECT_LT(MeanDiff(*db.image, b), 5.0);
        EXPECT_GT(MeanDiff(*df.image, b), 10.0);
        if (heightMm == 310.0) {
            // On the MCU grid the face is the very data of the duplex stream: no second loss.
            Decoded again = Decode(jpeg);
            const cv::Mat top = qv::imaging::MatView(*again.image)(cv::Rect(0, 0, f.cols, f.rows - 16));
            cv::Mat diff;
            cv::absdiff(qv::imaging::MatView(*df.image)(cv::Rect(0, 0, f.cols, f.rows - 16)), top, diff);
            EXPECT_LT(cv::mean(diff)[0], 0.05);
        }

        // The union of the faces, stacked, gives the duplex page back.
        QVIMG* united = nullptr;
        uint8_t result = 9;
        ASSERT_EQ(0, QvSvcUniteImages(&united, df.image.get(), df.desc.get(), db.image.get(), db.desc.get(), 0, 0, 0,
                                      &result, 0, QV_A3_PAGESIZE_PROPERTY{}, 2, 0));
        QvImgPtr u(united);
        EXPECT_EQ(0, result);
        ASSERT_EQ(uint32_t(both.rows), u->uiHeight);
        EXPECT_LT(MeanDiff(*u, both), 5.0);
        EXPECT_EQ(u->uiHeight, (*df.desc)->height);
    }
}

TEST(SplitJpeg, RefusesWhatCannotBeSplit)
{
    uint8_t *f = nullptr, *b = nullptr;
    uint32_t fs = 0, bs = 0;
    ImageDescriptionHandle desc = nullptr;
    const std::vector<uint8_t> garbage(300, 1);
    EXPECT_EQ(kImgErrBadJpeg, QvSvcSplitJPEG(garbage.data(), uint32_t(garbage.size()), &f, &fs, &b, &bs, &desc));
    EXPECT_EQ(nullptr, f);
    EXPECT_EQ(nullptr, desc);
    // An odd number of lines has no middle.
    cv::Mat odd(101, 40, CV_8UC1, cv::Scalar(100));
    Decoded d = FromMat(odd, 300);
    std::vector<uint8_t> jpeg;
    ASSERT_EQ(0, EncodeJpeg(*d.image, 90, 300, 300, &jpeg));
    EXPECT_EQ(kImgErrParam, QvSvcSplitJPEG(jpeg.data(), uint32_t(jpeg.size()), &f, &fs, &b, &bs, &desc));
    EXPECT_EQ(nullptr, f);
    EXPECT_EQ(nullptr, b);
}

TEST(UniteImages, CarrierHalvesByProcessType)
{
    // Two halves on the backing: a 216 mm carrier half and a 190 mm wide page.
    PageLayout backLayout = BackSide(200);
    backLayout.documents[0].widthMm = 190;
    backLayout.documents[0].heightMm = 280;
    Decoded a = FromMat(PageRenderer::Render(PageRenderer::Carrier(200, 1)).pixels, 200);
    Decoded b = FromMat(PageRenderer::Render(backLayout).pixels, 200);
    const double px = 200 / 25.4;
    struct Case {
        int32_t procType, option;
        double widthMm, heightMm;
        uint8_t spread;
    } cases[] = {
        {1, 0, 216 + 190, 297, 1},
        {1, 1, 190 + 216, 297, 1},
        {0, 0, 216, 297, 0},
        {2, 1, 190, 280, 0},
    };
    for (const Case& c : cases) {
        QV_A3_PAGESIZE_PROPERTY prop{};
        prop.procType = c.procType;
        QvDescPtr desc(CopyImageDescriptionHandle(a.desc.get()));
        QVIMG* united = nullptr;
        uint8_t result = 9;
        ASSERT_EQ(0, QvSvcUniteImages(&united, a.image.get(), desc.get(), b.image.get(), b.desc.get(), c.option, 1, 0,
                                      &result, 0, prop, 2, 1033));
        QvImgPtr u(united);
        EXPECT_NEAR(c.widthMm * px, u->uiWidth, 6) << c.procType << "/" << c.option;
        EXPECT_NEAR(c.heightMm * px, u->uiHeight, 6) << c.procType << "/" << c.option;
        EXPECT_EQ(c.spread, result);
        EXPECT_EQ(u->uiWidth, (*desc)->width);
        // The carrier's mark is gone from the top band.
        QvImgPtr grey;
        {
            QVIMG* g = nullptr;
            QvDescPtr greyDesc(CopyImageDescriptionHandle(desc.get()));
            ASSERT_EQ(0, QvSvcGetScaleCopy(u.get(), greyDesc.get(), &g));
            grey.reset(g);
            int32_t kind = 0;
            EXPECT_FALSE(QvSvcIsCarrierSheet(grey.get(), greyDesc.get(), nullptr, 0, &kind));
        }
        if (c.spread) {
            // The first named half is on the left: the carrier half is the wider one.
            const cv::Mat g = qv::imaging::MatView(*grey);
            const int seam = static_cast<int>((c.option == 0 ? 216 : 190) * px);
            EXPECT_GT(cv::mean(g(cv::Rect(seam - 20, g.rows / 2, 10, 50)))[0], 150); // paper, not a gap
        }
    }
}
