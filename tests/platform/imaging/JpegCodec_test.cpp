// JPEG in and out: decoding, strips, compression, saving with a comment, height rewrite,
// and streams that are not JPEG.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <opencv2/imgproc.hpp>

#include "ImagingTestUtil.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgOps.h"
#include "sim/render/PageRenderer.h"
#include "support/TempHome.h"

using namespace qv::test;
using qv::sim::PageRenderer;

namespace {

// A grey image whose rows carry their own index (row / 4), so a strip shows where it came from.
std::vector<uint8_t> RowRamp(int width, int height, uint32_t dpi)
{
    // Row 152 has the value 38. The values repeat after 1024 rows, so row 1199 is 299 modulo 256,
    // which is 43.
    cv::Mat m(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
        m.row(y).setTo(cv::Scalar((y / 4) % 256));
    std::vector<uint8_t> out;
    QvImgPtr image(qv::imaging::ImageFromMat(m));
    // Quality 100 keeps the decoded values close to those drawn, so the tests can tell rows apart
    // with a tolerance of 2.
    EXPECT_EQ(0, EncodeJpeg(*image, 100, dpi, dpi, &out));
    return out;
}

} // namespace

TEST(JpegCodec, DecodesPageWithSizeDepthAndResolution)
{
    qv::sim::PageLayout layout;
    layout.dpi = 200;
    const auto jpeg = PageRenderer::RenderJpeg(layout);
    Decoded d = Decode(jpeg);
    ASSERT_TRUE(d.image);
    EXPECT_EQ(24u, d.image->uiBitsPerPixel);
    EXPECT_EQ((*d.desc)->width, d.image->uiWidth);
    EXPECT_EQ((*d.desc)->height, d.image->uiHeight);
    EXPECT_EQ(200u, (*d.desc)->hRes);
    EXPECT_EQ(200u, (*d.desc)->vRes);
    // The size is confirmed by djpeg, so a mistake shared by the image and its description would
    // still show.
    EXPECT_EQ(DjpegSize(jpeg), std::make_pair(int(d.image->uiWidth), int(d.image->uiHeight)));

    layout.colour = false;
    Decoded g = Decode(PageRenderer::RenderJpeg(layout));
    EXPECT_EQ(8u, g.image->uiBitsPerPixel);
    // Rows are padded to a multiple of 16 bytes, so code that walks the pixels must step by
    // uiRowBytes and not by the width.
    EXPECT_EQ(0u, g.image->uiRowBytes % 16);
}

TEST(JpegCodec, RejectsWhatIsNotAJpeg)
{
    const auto good = RowRamp(64, 64, 300);
    const std::vector<uint8_t> garbage(500, 0x5A);
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 20);
    struct Case {
        const char* name;
        const uint8_t* data;
        uint32_t size;
        // Missing input and unreadable input have different codes: null data or a size of 0 is the
        // caller's fault, other bytes are judged as a stream.
        int32_t expected;
    } cases[] = {
        {"null", nullptr, 100, kImgErrParam},
        {"empty", good.data(), 0, kImgErrParam},
        {"garbage", garbage.data(), uint32_t(garbage.size()), kImgErrBadJpeg},
        {"cut in the header", headerOnly.data(), uint32_t(headerOnly.size()), kImgErrBadJpeg},
    };
    for (const Case& c : cases) {
        ImageDescriptionHandle desc = nullptr;
        QVIMG* image = nullptr;
        EXPECT_EQ(c.expected, QvSvcReadJPEG(c.data, c.size, &desc, &image, 512)) << c.name;
        // Both outputs must still be null after a refusal, so a caller has nothing to free.
        EXPECT_EQ(nullptr, image) << c.name;
        EXPECT_EQ(nullptr, desc) << c.name;
    }
}

TEST(JpegCodec, StripDecodeStartsAtItsFirstLine)
{
    const auto jpeg = RowRamp(96, 1200, 300);
    struct Case {
        uint32_t first, lines, expectLines;
    } cases[] = {{72, 590, 590}, {152, 1181, 1048}, {0, 16, 16}};
    for (const Case& c : cases) {
        ImageDescriptionHandle desc = nullptr;
        QVIMG* image = nullptr;
        ASSERT_EQ(0, QvSvcReadJPEGForSubImage(jpeg.data(), uint32_t(jpeg.size()), &desc, &image, c.lines, c.first));
        QvImgPtr strip(image);
        QvDescPtr stripDesc(desc);
        EXPECT_EQ(c.expectLines, strip->uiHeight) << c.first;
        EXPECT_NEAR(int(c.first / 4 % 256), int(strip->pPixels[0]), 2) << c.first;
        // The last row is checked too, which shows that no lines were lost or repeated on the way:
        // 72 + 590 - 1 is row 661, with the value 165.
        const uint32_t lastRow = c.first + strip->uiHeight - 1;
        EXPECT_NEAR(int(lastRow / 4 % 256), int(strip->pPixels[size_t(strip->uiHeight - 1) * strip->uiRowBytes]), 2);
    }
    ImageDescriptionHandle desc = nullptr;
    QVIMG* image = nullptr;
    // Lines count from 0, so 1200 is the first one past the end. Unlike a strip that is too long,
    // a start outside the picture is refused.
    EXPECT_EQ(kImgErrParam, QvSvcReadJPEGForSubImage(jpeg.data(), uint32_t(jpeg.size()), &desc, &image, 10, 1200));
    EXPECT_EQ(nullptr, image);
}

TEST(JpegCodec, CompressionFollowsTheTableValueAndRecordsTheSize)
{
    Decoded page = Decode(PageRenderer::RenderJpeg(qv::sim::PageLayout{}));
    // Each stream must be larger than the one before, so the order of the table values in the loop
    // is part of the test. Starting at 0 only asks the first stream to be non-empty.
    size_t previous = 0;
    for (uint32_t table : {788u, 389u, 0u}) { // strongest to lightest compression
        std::vector<uint8_t> out;
        ASSERT_EQ(0, QvSvcCompressJPEG(page.image.get(), page.desc.get(), table, kImageTypeJpeg, &out));
        // Compressing also updates the description handed in: its data size and type now speak of
        // the stream, no longer of the raw pixels.
        EXPECT_EQ(out.size(), (*page.desc)->dataSize);
        EXPECT_EQ(0, std::memcmp((*page.desc)->cType, "jpeg", 4));
        EXPECT_GT(out.size(), previous) << table;
        previous = out.size();
        EXPECT_EQ(DjpegSize(out), std::make_pair(int(page.image->uiWidth), int(page.image->uiHeight)));
    }
    std::vector<uint8_t> out;
    EXPECT_EQ(kImgErrUnsupported, QvSvcCompressJPEG(page.image.get(), page.desc.get(), 389, kImageTypePng, &out));
}

TEST(JpegCodec, OneBitImagesAreWrittenAsGrey)
{
    QvImgPtr mono(QvImgCreate(100, 50, 1));
    // The highest bit is the leftmost pixel and a set bit is black, so 0xF0 blackens pixels 0 to 3
    // of the first row.
    mono->pPixels[0] = 0xF0; // four black pixels top left
    QvDescPtr desc(NewImageDescriptionHandle());
    QvImgDescribe(**desc, *mono);
    std::vector<uint8_t> out;
    ASSERT_EQ(0, QvSvcCompressJPEG(mono.get(), desc.get(), 0, kImageTypeJpeg, &out));
    EXPECT_EQ(DjpegSize(out), std::make_pair(100, 50));
    Decoded back = Decode(out);
    // The stream decodes to one byte per pixel, so the index is the column. Limits of 80 and 200
    // leave room for the blur of compression around the four pixels; column 20 lies in another 8
    // by 8 block and must be near white.
    EXPECT_LT(back.image->pPixels[1], 80);
    EXPECT_GT(back.image->pPixels[20], 200);
}

TEST(JpegCodec, HeightRewriteChangesTheDecodedHeight)
{
    auto jpeg = RowRamp(64, 480, 300);
    // The stream is changed in place. Only the height it states becomes 400; the picture data for
    // 480 rows stays behind it.
    ASSERT_EQ(0, QvSvcChangeJPEGHeight(jpeg.data(), uint32_t(jpeg.size()), 400));
    Decoded d = Decode(jpeg);
    ASSERT_TRUE(d.image);
    EXPECT_EQ(400u, d.image->uiHeight);
    EXPECT_EQ(400u, (*d.desc)->height);
    // Row 399 still holds its old value, 99, so the page is cut at the bottom and not scaled to
    // the new height.
    EXPECT_NEAR(399 / 4, int(d.image->pPixels[size_t(399) * d.image->uiRowBytes]), 2);
    std::vector<uint8_t> notJpeg(64, 0);
    EXPECT_EQ(kImgErrParam, QvSvcChangeJPEGHeight(notJpeg.data(), uint32_t(notJpeg.size()), 10));
    // A marker length that runs past the end is refused, not followed.
    std::vector<uint8_t> bad = {0xFF, 0xD8, 0xFF, 0xE0, 0x7F, 0xFF, 0, 0};
    // The marker claims 0x7FFF, that is 32767 bytes, in a buffer of 8. The start is that of a
    // JPEG, so the code differs from the one for bytes that are none at all.
    EXPECT_EQ(kImgErrBadJpeg, QvSvcChangeJPEGHeight(bad.data(), uint32_t(bad.size()), 10));
}

TEST_F(TempHomeTest, SavedJpegCarriesTheCommentAndDecodes)
{
    const auto jpeg = RowRamp(80, 64, 300);
    const auto file = home.path() / "page.jpg";
    ASSERT_EQ(0, QvSvcSaveJPEGImgFile(file.c_str(), jpeg.data(), uint32_t(jpeg.size()), kImageTypeJpeg,
                                      "Quorvane Manager J840"));
    const std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), 30u);
    // The comment marker FF FE follows the start marker directly. Two length bytes come next,
    // which is why the text begins at offset 6. The explicit count of 4 builds the expected string
    // from exactly those bytes.
    EXPECT_EQ(std::string("\xFF\xD8\xFF\xFE", 4), bytes.substr(0, 4));
    EXPECT_EQ("Quorvane Manager J840", bytes.substr(6, 21));
    EXPECT_EQ(DjpegSize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), std::make_pair(80, 64));
    // The temporary name must be gone after a successful save, leaving only the finished page.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));

    const auto missing = home.path() / "no-such-folder" / "page.jpg";
    // The folder is not created on the way: a missing one gives -43, a file system code apart from
    // the image errors.
    EXPECT_EQ(-43, QvSvcSaveJPEGImgFile(missing.c_str(), jpeg.data(), uint32_t(jpeg.size()), kImageTypeJpeg, ""));
}

// A JPEG result is readable to others as the umask says, as a PDF result is: a scan into a
// shared or served folder is not the user's alone.
TEST_F(TempHomeTest, SavedJpegHasTheModeTheUmaskGives)
{
    const auto jpeg = RowRamp(80, 64, 300);
    // The expected mode is 0666 without the bits of the mask: 0666 and not 022 gives 0644. The
    // last pair shows that a strict mask is respected and not widened.
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {002, 0664}, {077, 0600}}) {
        const auto file = home.path() / ("page" + std::to_string(mask) + ".jpg");
        const mode_t before = umask(mask);
        const int32_t rc = QvSvcSaveJPEGImgFile(file.c_str(), jpeg.data(), uint32_t(jpeg.size()), kImageTypeJpeg, "c");
        // The mask belongs to the whole process, so it is put back before any assertion can leave
        // the test and carry it into later ones.
        umask(before);
        ASSERT_EQ(0, rc);
        struct stat st {};
        ASSERT_EQ(0, lstat(file.c_str(), &st));
        // Masking with 07777 drops the file type and leaves the permission bits, the special ones
        // included.
        EXPECT_EQ(st.st_mode & 07777, mode) << "umask " << std::oct << mask;
    }
}

TEST_F(TempHomeTest, LinksPlantedInTheSaveFolderAreNeverWrittenThrough)
{
    namespace fs = std::filesystem;
    const auto jpeg = RowRamp(80, 64, 300);
    const fs::path folder = home.path() / "shared";
    fs::create_directories(folder);
    const fs::path victim = home.path() / "victim.txt";
    std::FILE* f = std::fopen(victim.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Known content in the link's target: a write through either link would change it, which is
    // checked at the end.
    std::fputs("keep me", f);
    std::fclose(f);
    // Another user guesses the date-stamped names: a link at the temporary name and one at the page's.
    const fs::path page = folder / "20260101120000.jpg";
    fs::create_symlink(victim, page.string() + ".part");
    const fs::path second = folder / "20260101120001.jpg";
    fs::create_symlink(victim, second);
    // A link at the temporary name does not stop the save, and the page must not pass through it
    // either.
    ASSERT_EQ(0, QvSvcSaveJPEGImgFile(page.c_str(), jpeg.data(), uint32_t(jpeg.size()), kImageTypeJpeg, "c"));
    // symlink_status looks at the name itself. A check that follows links would also accept a link
    // to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(page)));
    EXPECT_EQ(std::string("\xFF\xD8", 2), ReadFile(page).substr(0, 2));
    // A name that is taken is refused, link and all: nothing there is replaced.
    EXPECT_NE(0, QvSvcSaveJPEGImgFile(second.c_str(), jpeg.data(), uint32_t(jpeg.size()), kImageTypeJpeg, "c"));
    // The refused save must leave the entry as it was, so the link still has to be there.
    EXPECT_TRUE(fs::is_symlink(second));
    EXPECT_EQ("keep me", ReadFile(victim));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(3u, entries); // the page and the two planted links, no temporary left
}
