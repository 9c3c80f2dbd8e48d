// The face step on a face still as JPEG: it judges and cuts as the step on the decoded
// page does, skips a blank page and passes an unchanged page through without decoding
// either whole (no page-sized buffer is ever made for them), and refuses a broken stream.
#include <cmath>
#include <cstring>

#include "ImagingTestUtil.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgFrmwk.h"
#include "platform/imaging/QvImgOps.h"
#include "sim/render/PageRenderer.h"

using namespace qv::test;
using qv::sim::PageLayout;
using qv::sim::PageRenderer;

namespace {

// Zero-initialising leaves colour mode and turn setting at 0, so a test changes only the settings
// it names. Blank skipping is off unless asked for.
QVSVC_IMAGE_PARAMS Params(bool blankSkip = false)
{
    QVSVC_IMAGE_PARAMS p{};
    p.bKatamuki = 1;
    p.u32PageSizeCode = 0x8001;
    p.bBlankSkip = blankSkip ? 1 : 0;
    return p;
}

// Owns what one call returned. The return code starts at -1, so a result that was never filled in
// cannot read as success. The preview's deleter is a plain function pointer and has to be given
// here, even while the pointer is null.
struct Face {
    int32_t rc = -1;
    QvImgPtr image;
    QvDescPtr desc;
    QvSvcFaceReport report;
    BLANK_PAPER_INFO blank{};
    uint32_t flags = 0;
    bool passedThrough = false;
    std::unique_ptr<QvPreview, decltype(&QvSvcDisposePreview)> preview{nullptr, QvSvcDisposePreview};
};

// Runs the step on the compressed stream. With mayPass false the step gets a null pointer for its
// pass-through flag, which is how a caller says it cannot take the original stream back; an image
// is then expected even for an unchanged page.
Face FromJpeg(const std::vector<uint8_t>& jpeg, const QVSVC_IMAGE_PARAMS& p, bool mayPass = true)
{
    Face f;
    QVIMG* result = nullptr;
    ImageDescriptionHandle desc = nullptr;
    QvPreview* preview = nullptr;
    f.rc = QvSvcDoSingleFaceJpegProcess(jpeg.data(), uint32_t(jpeg.size()), nullptr, &result, &desc,
                                        mayPass ? &f.passedThrough : nullptr, &preview, &f.flags, kFaceModeFront, &p,
                                        &f.blank, &f.report);
    // The raw results are taken over before the code is looked at, so they are freed even when a
    // test stops at a failed assertion.
    f.image.reset(result);
    f.desc.reset(desc);
    f.preview.reset(preview);
    return f;
}

// The reference side of the comparison: the stream is decoded whole first, then goes through the
// step for decoded pages. It asks for no preview, so its flags can differ from those of FromJpeg
// in the preview bit.
Face FromDecoded(const std::vector<uint8_t>& jpeg, const QVSVC_IMAGE_PARAMS& p)
{
    Decoded page = Decode(jpeg);
    Face f;
    QVIMG* result = nullptr;
    ImageDescriptionHandle desc = nullptr;
    f.rc = QvSvcDoSingleFaceImageProcess(page.image.get(), page.desc.get(), &result, &desc, nullptr, &f.flags,
                                         kFaceModeFront, nullptr, &p, &f.blank, &f.report);
    f.image.reset(result);
    f.desc.reset(desc);
    return f;
}

// Sizes and offsets are in millimetres and the skew is in degrees. A left of -6 with a width of
// 232 puts the paper's sides at -6 and 226.
PageLayout OnBacking(uint8_t backing, double skew, double left = 6, double width = 210)
{
    PageLayout layout;
    layout.dpi = 300;
    layout.backingLevel = backing;
    layout.documents[0] = {width, 297, left, 6, skew, 20, 1, 0};
    return layout;
}

// A page with nothing round it: the scan holds paper to its borders.
PageLayout PaperToTheBorders(bool colour)
{
    // Backing level 250 and no skew leave neither a dark surround to cut off nor a tilt to
    // straighten, which is what makes this page a candidate for passing through.
    PageLayout layout = OnBacking(250, 0);
    layout.colour = colour;
    return layout;
}

} // namespace

TEST(FaceJpeg, JudgesAndCutsAsTheStepOnTheDecodedPage)
{
    PageLayout noPage;
    noPage.documents.clear();
    PageLayout wordOnGrey = PageRenderer::OneTextLine(300);
    wordOnGrey.backingLevel = 128;
    PageLayout blankOnGrey = PageRenderer::Blank(300, 5);
    blankOnGrey.backingLevel = 128;
    PageLayout greyPage = OnBacking(40, -4);
    greyPage.colour = false;
    // The layouts vary backing level, skew, colour and content. The last two are the close pair:
    // one line of text has to count as a page with content, the other as blank, both on the same
    // mid-grey.
    struct Case {
        const char* name;
        PageLayout layout;
    } cases[] = {
        {"black backing, 3 degrees", OnBacking(0, 3)},
        {"grey 40, -4 degrees, grey scan", greyPage},
        {"mid-grey, 0.5 degrees", OnBacking(128, 0.5)},
        {"light grey, straight", OnBacking(220, 0)},
        {"running off both sides", OnBacking(128, 0, -6, 232)},
        {"no page on the backing", noPage},
        {"one line of text", wordOnGrey},
        {"blank on mid-grey", blankOnGrey},
    };
    for (const Case& c : cases) {
        const auto jpeg = PageRenderer::RenderJpeg(c.layout);
        for (bool skip : {false, true}) {
            const std::string at = std::string(c.name) + (skip ? ", blank skip" : "");
            const Face want = FromDecoded(jpeg, Params(skip));
            // Passing through is turned off here. Otherwise a page that needs no change could come
            // back as a stream, with no image to set beside the reference.
            const Face got = FromJpeg(jpeg, Params(skip), false);
            ASSERT_EQ(0, want.rc) << at;
            ASSERT_EQ(0, got.rc) << at;
            EXPECT_EQ(want.report.bBlank, got.report.bBlank) << at;
            EXPECT_EQ(want.blank.bFaceBlank, got.blank.bFaceBlank) << at;
            EXPECT_EQ(want.report.bCropFailed, got.report.bCropFailed) << at;
            // Only the skip bit is compared, because this side asked for a preview and the
            // reference did not.
            EXPECT_EQ(want.flags & kPreviewFlagBlankSkipped, got.flags & kPreviewFlagBlankSkipped) << at;
            // Both sides must agree on whether there is an image before either is dereferenced.
            // When both are empty, the page was skipped and there is no cut to compare.
            ASSERT_EQ(bool(want.image), bool(got.image)) << at;
            if (!want.image)
                continue;
            // Exact equality is not asked for: the angle may differ by 0.05 degrees, and sizes and
            // corners by one pixel. Depth and resolution, which are not measured from the picture,
            // must match exactly.
            EXPECT_NEAR(want.report.dSkewDegrees, got.report.dSkewDegrees, 0.05) << at;
            EXPECT_NEAR(int(want.image->uiWidth), int(got.image->uiWidth), 1) << at;
            EXPECT_NEAR(int(want.image->uiHeight), int(got.image->uiHeight), 1) << at;
            EXPECT_EQ(want.image->uiBitsPerPixel, got.image->uiBitsPerPixel) << at;
            EXPECT_EQ((*want.desc)->hRes, (*got.desc)->hRes) << at;
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(want.report.cropPos.x[i], got.report.cropPos.x[i], 1) << at << " corner " << i;
                EXPECT_NEAR(want.report.cropPos.y[i], got.report.cropPos.y[i], 1) << at << " corner " << i;
            }
        }
    }
}

TEST(FaceJpeg, BlankPageSkippedAndUnchangedPagePassedWithoutADecode)
{
    const auto document = PageRenderer::RenderJpeg(OnBacking(40, 2));
    const auto blank = PageRenderer::RenderJpeg(PageRenderer::Blank(300, 2));
    const auto whole = PageRenderer::RenderJpeg(PaperToTheBorders(true));
    // The kept-buffer count is the evidence for a whole decode, so it is reset before the part
    // that reads it.
    QvSvcImgFrmwkReset(0);
    // A page that needs its cut is decoded: its buffer is kept for the next page.
    Face cut = FromJpeg(document, Params(true));
    ASSERT_EQ(0, cut.rc);
    ASSERT_TRUE(cut.image);
    cut.image.reset();
    // This is the control for the zeros below: it shows that the count does rise when a page is
    // decoded and cut. Without it, a counter stuck at 0 would let the other checks pass.
    EXPECT_GT(QvImgKeptBufferCount(), 0u);

    QvSvcImgFrmwkReset(0);
    Face skipped = FromJpeg(blank, Params(true));
    ASSERT_EQ(0, skipped.rc);
    EXPECT_FALSE(skipped.image);
    EXPECT_FALSE(skipped.desc);
    EXPECT_TRUE(skipped.blank.bFaceBlank);
    // Equality, not a bit test: a skipped page must not also carry the flag for a preview made.
    EXPECT_EQ(kPreviewFlagBlankSkipped, skipped.flags);
    EXPECT_EQ(0u, QvImgKeptBufferCount());

    // No reset is needed here, since the count was just checked to be 0. The check at the end of
    // this part therefore covers the passed page as well.
    Face passed = FromJpeg(whole, Params());
    ASSERT_EQ(0, passed.rc);
    EXPECT_TRUE(passed.passedThrough);
    EXPECT_FALSE(passed.image);
    ASSERT_TRUE(passed.desc);
    // Four bytes are compared without counting on a terminator after them.
    EXPECT_EQ(0, std::memcmp((*passed.desc)->cType, "jpeg", 4));
    EXPECT_EQ(whole.size(), (*passed.desc)->dataSize);
    // The description has to be right although no image was made, so its size is checked against
    // djpeg, a decoder outside the code under test.
    const auto [w, h] = DjpegSize(whole);
    EXPECT_EQ(uint32_t(w), (*passed.desc)->width);
    EXPECT_EQ(uint32_t(h), (*passed.desc)->height);
    EXPECT_EQ(24, (*passed.desc)->depth);
    EXPECT_EQ(300u, (*passed.desc)->hRes);
    EXPECT_FALSE(passed.report.bCropFailed);
    EXPECT_EQ(uint32_t(w), passed.report.paperResultSize[0]);
    ASSERT_TRUE(passed.preview);
    EXPECT_EQ(kPreviewFlagMade, passed.flags);
    // The preview is limited by its longer side, so the larger of width and height is the one to
    // compare.
    EXPECT_LE(std::max(passed.preview->width, passed.preview->height), kPreviewMaxSide);
    EXPECT_EQ(0u, QvImgKeptBufferCount());

    // A scan with no page on its backing is kept whole, so its stream is handed on as it
    // came, reported as a crop failure (the backing at its top had it decoded to be cut).
    PageLayout noPage;
    noPage.documents.clear();
    Face failed = FromJpeg(PageRenderer::RenderJpeg(noPage), Params());
    ASSERT_EQ(0, failed.rc);
    EXPECT_TRUE(failed.passedThrough);
    EXPECT_FALSE(failed.image);
    EXPECT_TRUE(failed.report.bCropFailed);
}

TEST(FaceJpeg, PageThatNeedsAChangeIsNotPassedThrough)
{
    const auto colour = PageRenderer::RenderJpeg(PaperToTheBorders(true));
    const auto grey = PageRenderer::RenderJpeg(PaperToTheBorders(false));
    // Three copies of the default settings, each changed in one field, so that a refusal to pass
    // the page through can be put down to that field.
    QVSVC_IMAGE_PARAMS bw = Params(), turned = Params(), greyMode = Params();
    bw.ucColorMode = 2;
    turned.ucMukihoseiMode = 1;
    greyMode.ucColorMode = 3;
    struct Case {
        const char* name;
        const std::vector<uint8_t>* jpeg;
        QVSVC_IMAGE_PARAMS params;
        bool mayPass;
        bool passed;
        // Bits per pixel of the expected image. It is 0 where the page passes through, because no
        // image exists then and the value is not read.
        uint32_t bits;
    } cases[] = {
        {"black and white", &colour, bw, true, false, 1},
        {"a quarter turn", &colour, turned, true, false, 24},
        {"colour made grey", &colour, greyMode, true, false, 8},
        {"grey kept grey", &grey, greyMode, true, true, 0},
        {"the caller takes no stream", &colour, Params(), false, false, 24},
    };
    for (const Case& c : cases) {
        Face f = FromJpeg(*c.jpeg, c.params, c.mayPass);
        ASSERT_EQ(0, f.rc) << c.name;
        EXPECT_EQ(c.passed, f.passedThrough) << c.name;
        // Exactly one of the two outcomes must hold: the stream is passed on and there is no
        // image, or an image is returned and the flag stays false.
        EXPECT_EQ(c.passed, !f.image) << c.name;
        if (f.image) {
            EXPECT_EQ(c.bits, f.image->uiBitsPerPixel) << c.name;
        }
    }
}

TEST(FaceJpeg, BrokenStreamIsRefused)
{
    const auto jpeg = PageRenderer::RenderJpeg(OnBacking(40, 2));
    // Twenty bytes still begin like a JPEG but cannot hold the tables, frame and scan a decode
    // needs. The 4096 bytes of 0x5a are long enough, yet lack the FF D8 start marker, so length
    // alone cannot give them away.
    const std::vector<uint8_t> header(jpeg.begin(), jpeg.begin() + 20);
    const std::vector<uint8_t> garbage(4096, 0x5a);
    for (const auto* data : {&header, &garbage}) {
        // Both settings are tried because blank skipping looks at the page in a scaled decode
        // first, and that path must report the broken stream too, not call it a blank page.
        for (bool skip : {false, true}) {
            Face f = FromJpeg(*data, Params(skip));
            EXPECT_NE(0, f.rc);
            EXPECT_FALSE(f.image);
            EXPECT_FALSE(f.desc);
        }
    }
    QVIMG* result = nullptr;
    ImageDescriptionHandle desc = nullptr;
    // Missing data is a caller's mistake and has its own code, while the loop above asks only for
    // some failure.
    EXPECT_EQ(kImgErrParam, QvSvcDoSingleFaceJpegProcess(nullptr, 0, nullptr, &result, &desc, nullptr, nullptr,
                                                         nullptr, 0, nullptr, nullptr, nullptr));
}

TEST(FaceJpeg, BlankPageOnEveryBackingIsSkippedWithoutItsDecode)
{
    // The blank test's scaled decode stops early only for a page that plainly holds ink: no
    // backing, nor the specks and noise of a blank page, may look like it.
    for (uint8_t backing : {0, 40, 128, 220}) {
        PageLayout blank = PageRenderer::Blank(200, 7);
        blank.backingLevel = backing;
        // The tilt makes the paper's edge cross many rows and columns, so backing and paper meet
        // inside them and the border cannot be told from ink by its position alone.
        blank.documents[0].skewDegrees = 2.0;
        // The copy differs from the blank page by a single 9 mm word, about 71 pixels at 200 dots
        // per inch. Whatever changes between the two results is therefore due to that ink.
        PageLayout word = blank;
        word.documents[0].textLines = 1;
        word.documents[0].wordsPerLine = 1;
        word.documents[0].wordMm = 9;
        const std::string on = " on " + std::to_string(backing);
        const auto blankJpeg = PageRenderer::RenderJpeg(blank);
        QvSvcImgFrmwkReset(0);
        // With passing through turned off, a missing image can only mean that the page was
        // skipped.
        Face skipped = FromJpeg(blankJpeg, Params(true), false);
        ASSERT_EQ(0, skipped.rc) << on;
        EXPECT_TRUE(skipped.blank.bFaceBlank) << on;
        EXPECT_FALSE(skipped.image) << on;
        EXPECT_EQ(0u, QvImgKeptBufferCount()) << on;
        // The counterpart check: a blank test that called everything blank would satisfy the lines
        // above, but would lose this page.
        Face kept = FromJpeg(PageRenderer::RenderJpeg(word), Params(true), false);
        ASSERT_EQ(0, kept.rc) << on;
        EXPECT_FALSE(kept.blank.bFaceBlank) << on;
        EXPECT_TRUE(kept.image) << on;
    }
}
