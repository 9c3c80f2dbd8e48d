// The carrier-sheet test on the top strip of a page, and the positions of several
// documents on one image.
#include <opencv2/imgproc.hpp>

#include "ImagingTestUtil.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgOps.h"
#include "sim/render/PageRenderer.h"

using namespace qv::test;
using qv::sim::PageRenderer;
using qv::sim::PageLayout;

namespace {

// Decodes the strip the carrier-sheet test looks at (50 mm from 6.5 mm, first line on a
// multiple of 8) and asks whether it holds the mark.
bool IsCarrier(const std::vector<uint8_t>& jpeg, uint32_t dpi, int32_t* kind)
{
    const auto lines = static_cast<uint32_t>(dpi / 25.4 * 50.0);
    const auto first = static_cast<uint32_t>(dpi / 25.4 * 6.5) / 8 * 8;
    ImageDescriptionHandle desc = nullptr;
    QVIMG* strip = nullptr;
    EXPECT_EQ(0, QvSvcReadJPEGForSubImage(jpeg.data(), uint32_t(jpeg.size()), &desc, &strip, lines, first));
    // The decoded strip gets its owner at once. The description is named for grey already, because
    // the scale copy below updates it in place, which the depth check of 8 confirms.
    QvImgPtr colour(strip);
    QvDescPtr greyDesc(desc);
    QVIMG* grey = nullptr;
    EXPECT_EQ(0, QvSvcGetScaleCopy(colour.get(), greyDesc.get(), &grey));
    QvImgPtr g(grey);
    EXPECT_EQ(8, (*greyDesc)->depth);
    QvSvcRect area{};
    // The expectations above do not stop the helper, so the caller still gets an answer to check
    // after one of them has failed.
    return QvSvcIsCarrierSheet(g.get(), greyDesc.get(), &area, 0, kind);
}

} // namespace

TEST(CarrierSheet, MarkIsFoundWithItsKindAndPlainPagesAreNot)
{
    for (uint32_t dpi : {300u, 600u, 200u}) {
        for (int kind = 1; kind <= 4; ++kind) {
            PageLayout layout = PageRenderer::Carrier(dpi, kind);
            // The strip ends 56.5 mm down the page at the latest, so 80 mm holds all of it and
            // keeps the rendering of 600 dpi pages small.
            layout.areaHeightMm = 80; // the strip is all the test reads
            int32_t found = 0;
            EXPECT_TRUE(IsCarrier(PageRenderer::RenderJpeg(layout), dpi, &found)) << dpi << " kind " << kind;
            EXPECT_EQ(kind, found) << dpi;
        }
    }
    struct Case {
        const char* name;
        PageLayout layout;
    } plain[] = {
        {"document", PageLayout{}},
        {"blank", PageRenderer::Blank(300)},
        {"document at the very top", [] {
             PageLayout s;
             // With the paper starting at the scan's first line, the strip begins about 6.5 mm
             // into the page itself, and the 40 lines of text must not be taken for a mark.
             s.documents[0].topMm = 0;
             s.documents[0].textLines = 40;
             return s;
         }()},
    };
    for (const Case& c : plain) {
        // Starts at a value that is no answer, so the 0 expected below proves that the call wrote
        // it.
        int32_t kind = 9;
        EXPECT_FALSE(IsCarrier(PageRenderer::RenderJpeg(c.layout), 300, &kind)) << c.name;
        EXPECT_EQ(0, kind) << c.name;
    }
}

TEST(CarrierSheet, RefusesStripsItCannotRead)
{
    // A 24-bit image with a valid resolution: the refusal has to come from the colour depth, and
    // kind must still be reset from 5 to 0.
    QvImgPtr colour(QvImgCreate(100, 100, 24));
    QvDescPtr desc(NewImageDescriptionHandle());
    (*desc)->hRes = (*desc)->vRes = 300;
    int32_t kind = 5;
    EXPECT_FALSE(QvSvcIsCarrierSheet(colour.get(), desc.get(), nullptr, 0, &kind));
    EXPECT_EQ(0, kind);
    // A grey image removes the first reason to refuse, which leaves the missing horizontal
    // resolution as the one under test.
    QvImgPtr grey(QvImgCreate(100, 100, 8));
    (*desc)->hRes = 0; // no resolution, no millimetres
    EXPECT_FALSE(QvSvcIsCarrierSheet(grey.get(), desc.get(), nullptr, 0, &kind));
}

TEST(DocPositions, FindsEachOfSeveralDocumentsPlacedApart)
{
    PageLayout bed;
    bed.dpi = 150;
    bed.areaWidthMm = 300;
    bed.areaHeightMm = 220;
    // Each entry gives width, height, left and top in millimetres, then the skew in degrees. The
    // skews differ in size and sign, so swapped documents would show.
    bed.documents = {
        {90, 55, 20, 15, 4.0, 4, 0, 0},    // business card, top left
        {100, 140, 170, 20, -6.0, 12, 1, 0}, // photo page, top right
        {120, 70, 25, 120, 1.5, 6, 0, 0},  // receipt, bottom left
    };
    const auto rendered = PageRenderer::Render(bed);
    Decoded image = FromMat(rendered.pixels, 150);
    QV_MULTI_POS_BLOCK block;
    ASSERT_EQ(0, QvSvcMultiGetPos(image.image.get(), image.desc.get(), true, &block));
    // Asserted, not just expected, because the loop below reads three positions.
    ASSERT_EQ(3u, block.ulCount);
    // Reading order: top left, top right, then bottom left.
    for (int d = 0; d < 3; ++d)
        for (int i = 0; i < 4; ++i) {
            // 3 pixels at 150 dpi are about half a millimetre.
            EXPECT_NEAR(rendered.corners[size_t(d)].x[i], block.pos[d].x[i], 3) << d << "/" << i;
            EXPECT_NEAR(rendered.corners[size_t(d)].y[i], block.pos[d].y[i], 3) << d << "/" << i;
        }

    QV_MULTI_POS_BLOCK_KT300 kt;
    ASSERT_EQ(0, QvSvcGetDocPosMulti(image.image.get(), image.desc.get(), 0, &kt, false));
    ASSERT_EQ(3u, kt.ulCount);
    // This block reports angles in hundredths of a degree, sign included: 4.0 becomes 400 and -6.0
    // becomes -600, with 0.3 degrees of tolerance.
    EXPECT_NEAR(400, kt.pos[0].iAngleCentiDeg, 30);
    EXPECT_NEAR(-600, kt.pos[1].iAngleCentiDeg, 30);
    EXPECT_EQ(0u, kt.pos[2].ulFlags);
}

TEST(DocPositions, EmptyBedsAndCutOffDocuments)
{
    PageLayout bed;
    bed.dpi = 100;
    bed.documents.clear();
    Decoded empty = FromMat(PageRenderer::Render(bed).pixels, 100);
    QV_MULTI_POS_BLOCK block;
    EXPECT_EQ(kImgErrNoDocument, QvSvcMultiGetPos(empty.image.get(), empty.desc.get(), true, &block));
    EXPECT_EQ(0u, block.ulCount);
    QV_MULTI_POS_BLOCK_KT300 kt;
    EXPECT_EQ(kImgErrNoDocument, QvSvcGetDocPosMulti(empty.image.get(), empty.desc.get(), 1, &kt, false));

    // The second document starts at 180 mm and is 80 mm wide, so it would end at 260 mm, past the
    // scan's 220.
    bed.documents = {{60, 40, 10, 10, 0, 2, 0, 0}, {80, 60, 180, 50, 0, 3, 0, 0}}; // the second runs off the right
    Decoded cut = FromMat(PageRenderer::Render(bed).pixels, 100);
    // The cut-off code is not an empty result: both documents are still filled in, and ulFlags
    // tells which one is incomplete, 0 for the whole one and 1 for the other.
    ASSERT_EQ(kImgErrDocCutOff, QvSvcGetDocPosMulti(cut.image.get(), cut.desc.get(), 0, &kt, false));
    ASSERT_EQ(2u, kt.ulCount);
    EXPECT_EQ(0u, kt.pos[0].ulFlags);
    EXPECT_EQ(1u, kt.pos[1].ulFlags);

    // An all-zero image has no size and no pixels, so it must be refused before anything is read
    // from it.
    QVIMG tiny{};
    EXPECT_EQ(kImgErrBadImage, QvSvcMultiGetPos(&tiny, nullptr, false, &block));
}
