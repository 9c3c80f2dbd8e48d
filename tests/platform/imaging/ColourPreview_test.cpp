// Colour worlds from ICC profiles (made here with lcms2), gamma tables from ".gmm" files,
// previews and the job state.
#include <cstdio>
#include <lcms2.h>

#include <opencv2/imgproc.hpp>

#include "ImagingTestUtil.h"
#include "platform/imaging/QvColorWorld.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgFrmwk.h"
#include "platform/imaging/QvImgOps.h"
#include "sim/render/PageRenderer.h"
#include "support/TempHome.h"

using namespace qv::test;

namespace {

// An RGB profile with sRGB's primaries and white point and the given tone-curve gamma.
void WriteProfile(const std::filesystem::path& path, double gamma)
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    // One curve fills all three channels, which keeps greys neutral, and is therefore freed once
    // below, not three times.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    ASSERT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
}

// Sends one grey level through the world and returns what comes out. The input has equal channels,
// so a single byte stands for the result.
uint8_t Through(QvColorWorld* world, uint8_t v)
{
    QvImgPtr image(QvImgCreate(4, 1, 24));
    std::memset(image->pPixels, v, image->uiSize);
    EXPECT_EQ(0, QvSvcApplyColorWorld(world, image.get()));
    // At three bytes a pixel, byte 4 is the middle channel of the second pixel, so the conversion
    // must have gone beyond the first one.
    return image->pPixels[4];
}

} // namespace

TEST_F(TempHomeTest, ColourWorldConvertsFromTheDeviceProfile)
{
    const auto nearSrgb = home.path() / "near-srgb.icc", linear = home.path() / "linear.icc";
    WriteProfile(nearSrgb, 2.2);
    WriteProfile(linear, 1.0);
    QvColorWorld* world = nullptr;
    ASSERT_EQ(0, QvSvcCreateCWfromDevClrProfile(&world, nearSrgb.c_str(), 2));
    // A plain 2.2 gamma runs close to sRGB's own curve but is not equal to it, hence a tolerance
    // of 4 and not an exact match.
    EXPECT_NEAR(128, Through(world, 128), 4);
    // Disposed here because the next create call overwrites the pointer.
    QvSvcDisposeColorWorld(world);
    // A device that records light linearly has its mid-tones lifted on the way to sRGB.
    ASSERT_EQ(0, QvSvcCreateCWfromDevClrProfile(&world, linear.c_str(), 2));
    // Linear 128 is 0.502 of full light, which sRGB encodes as about 0.737, or 188. The limit of
    // 170 leaves room for rounding yet lies far above an unconverted 128.
    EXPECT_GT(Through(world, 128), 170);
    EXPECT_EQ(0, Through(world, 0));
    QvSvcDisposeColorWorld(world);

    WriteFile(home.path() / "bad.icc", "not a profile");
    struct Case {
        const char* name;
        std::filesystem::path path;
    } bad[] = {{"missing", home.path() / "none.icc"}, {"not a profile", home.path() / "bad.icc"}};
    for (const Case& c : bad) {
        // A non-null start value, never followed, shows that a failed call clears the pointer
        // itself and does not leave the caller with a stale one.
        world = reinterpret_cast<QvColorWorld*>(1);
        EXPECT_EQ(kImgErrProfile, QvSvcCreateCWfromDevClrProfile(&world, c.path.c_str(), 2)) << c.name;
        EXPECT_EQ(nullptr, world) << c.name;
    }
}

TEST_F(TempHomeTest, GammaTablesReadFromResourceFiles)
{
    // A table is 256 bytes, one output for each input level. The 768-byte form holds three whole
    // tables one after another, red, green, blue, not interleaved.
    std::string inverse(256, '\0'), three(768, '\0');
    for (int i = 0; i < 256; ++i) {
        inverse[size_t(i)] = char(255 - i);
        three[size_t(i)] = char(i);          // red unchanged
        three[size_t(256 + i)] = char(0);    // green cleared
        three[size_t(512 + i)] = char(255);  // blue full
    }
    WriteFile(home.path() / "Docmode.gmm", inverse);
    WriteFile(home.path() / "Bizmode.gmm", three);
    // 100 and 1000 bytes match neither 256 nor 768, so these two files must be refused for their
    // length.
    WriteFile(home.path() / "short.gmm", std::string(100, 'x'));
    WriteFile(home.path() / "long.gmm", std::string(1000, 'x'));

    QvGammaLUT* doc = nullptr;
    ASSERT_EQ(0, QvSvcReadGammaLUTForDoc((home.path() / "Docmode.gmm").c_str(), &doc));
    QvImgPtr grey(QvImgCreate(3, 1, 8));
    grey->pPixels[0] = 10;
    ASSERT_EQ(0, QvSvcApplyGammaLUT(doc, grey.get()));
    // The inverse table maps 10 to 255 - 10 = 245.
    EXPECT_EQ(245, grey->pPixels[0]);

    QvGammaLUT* biz = nullptr;
    ASSERT_EQ(0, QvSvcReadGammaLUT((home.path() / "Bizmode.gmm").c_str(), &biz));
    QvImgPtr rgb(QvImgCreate(1, 1, 24));
    // The same 77 in all channels, so the different results 77, 0 and 255 can only come from each
    // channel using its own table.
    rgb->pPixels[0] = rgb->pPixels[1] = rgb->pPixels[2] = 77;
    ASSERT_EQ(0, QvSvcApplyGammaLUT(biz, rgb.get()));
    EXPECT_EQ(77, rgb->pPixels[0]);
    EXPECT_EQ(0, rgb->pPixels[1]);
    EXPECT_EQ(255, rgb->pPixels[2]);

    // The job's document table is what the gamma correction of the bed scans uses.
    QVSVC_IMAGE_GLOBAL_PARAMS job{};
    // The job is given the pointer to the table loaded above, so doc must stay alive while the job
    // is in use. It is released only after the reset.
    job.pDocGammaLUT = doc;
    ASSERT_EQ(0, QvSvcImgFrmwkInit(&job, 1));
    // Pixel 0 was already changed by the direct call, so a fresh pixel is used: 200 must become
    // 255 - 200 = 55.
    grey->pPixels[1] = 200;
    ASSERT_EQ(0, QvSvcCreateGammaCorrectImage(grey.get(), nullptr, 40, 0, 0));
    EXPECT_EQ(55, grey->pPixels[1]);
    QvSvcImgFrmwkReset(0);
    // After the reset the job can no longer be found, so the table can go.
    EXPECT_FALSE(QvImgFrmwkJob(nullptr));

    for (const char* name : {"short.gmm", "long.gmm", "none.gmm"}) {
        QvGammaLUT* t = reinterpret_cast<QvGammaLUT*>(1);
        EXPECT_NE(0, QvSvcReadGammaLUT((home.path() / name).c_str(), &t)) << name;
        EXPECT_EQ(nullptr, t) << name;
    }
    QvSvcReleaseGammaLUT(doc);
    QvSvcReleaseGammaLUT(biz);
    // Releasing a null table must be harmless, so callers need no check of their own.
    QvSvcReleaseGammaLUT(nullptr);
}

TEST(Preview, FitsTheLongerSideAndNeverEnlarges)
{
    // The longer side is brought down to 640 and the other follows: 2480 * 640 / 3508 is 452.4,
    // giving 452. An image of 300 by 200 is already smaller and keeps its size. The depths 24, 8
    // and 1 must all work.
    struct Case {
        int width, height, depth;
        uint32_t expectW, expectH;
    } cases[] = {
        {2480, 3508, 24, 452, 640},
        {3508, 2480, 8, 640, 452},
        {300, 200, 24, 300, 200},
        {1280, 1280, 1, 640, 640},
    };
    for (const Case& c : cases) {
        QvImgPtr image(QvImgCreate(uint32_t(c.width), uint32_t(c.height), uint32_t(c.depth)));
        QvDescPtr desc(NewImageDescriptionHandle());
        QvImgDescribe(**desc, *image);
        (*desc)->hRes = (*desc)->vRes = 300;
        QvPreview* preview = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(0, QvSvcDoCreatePreviewImageData(image.get(), desc.get(), &preview, &size, true));
        // The preview must go back through its own dispose function, so the owner carries that as
        // its deleter.
        std::unique_ptr<QvPreview, decltype(&QvSvcDisposePreview)> owned(preview, QvSvcDisposePreview);
        EXPECT_EQ(c.expectW, preview->width) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectH, preview->height) << c.width << "x" << c.height;
        EXPECT_EQ(size, preview->jpeg.size());
        // The size is also read back from the JPEG data, so the stored width and height cannot
        // disagree with the picture itself.
        EXPECT_EQ(DjpegSize(preview->jpeg), std::make_pair(int(c.expectW), int(c.expectH)));
    }
    QvPreview* preview = nullptr;
    EXPECT_EQ(kImgErrParam, QvSvcDoProcessPreviewData(nullptr, nullptr, &preview));
}
