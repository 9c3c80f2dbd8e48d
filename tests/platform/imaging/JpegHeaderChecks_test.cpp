// Streams refused on what their headers say: one that claims more than any page, before
// libjpeg allocates for it (a few hundred bytes once claimed gigabytes in a split or a
// progressive decode), and a duplex page whose faces the decoder could not read back.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "platform/imaging/JpegIo.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvJpeg.h"

namespace qv::test {
namespace {

// kFractional: chroma sampled 3 x 1 against luma's 2 x 2, which the decoder does not convert.
enum class Sampling { k420, k444, kFractional };

// A 16 x 16 colour stream (RGB, or CMYK when cmyk) whose frame header then claims
// width x height; the scan data stays that of the small image, as in a forged or
// truncated file.
std::vector<uint8_t> ClaimingStream(uint32_t width, uint32_t height, bool progressive, Sampling sampling,
                                    bool cmyk = false)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = cinfo.image_height = 16;
    cinfo.input_components = cmyk ? 4 : 3;
    cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (sampling == Sampling::k444)
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(16 * 4, 0x80);
    JSAMPROW r = row.data();
    while (cinfo.next_scanline < 16)
        jpeg_write_scanlines(&cinfo, &r, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(mem, mem + size);
    std::free(mem);
    for (size_t i = 2; i + 9 < out.size(); ++i) {
        if (out[i] == 0xFF && (out[i + 1] == 0xC0 || out[i + 1] == 0xC2)) {
            out[i + 5] = uint8_t(height >> 8);
            out[i + 6] = uint8_t(height);
            out[i + 7] = uint8_t(width >> 8);
            out[i + 8] = uint8_t(width);
            if (sampling == Sampling::kFractional)
                out[i + 17] = 0x31; // the third component's sampling byte
            return out;
        }
    }
    ADD_FAILURE() << "no frame header";
    return out;
}

enum class Call { kRead, kStrip, kSplit };

int32_t Open(Call call, const std::vector<uint8_t>& jpeg)
{
    const auto size = uint32_t(jpeg.size());
    ImageDescriptionHandle desc = nullptr;
    QVIMG* image = nullptr;
    int32_t rc = 0;
    switch (call) {
    case Call::kRead: rc = QvSvcReadJPEG(jpeg.data(), size, &desc, &image, 512); break;
    case Call::kStrip: rc = QvSvcReadJPEGForSubImage(jpeg.data(), size, &desc, &image, 16, 0); break;
    case Call::kSplit: {
        uint8_t *front = nullptr, *back = nullptr;
        uint32_t frontSize = 0, backSize = 0;
        rc = QvSvcSplitJPEG(jpeg.data(), size, &front, &frontSize, &back, &backSize, &desc);
        if (rc != 0) {
            EXPECT_TRUE(!front && !back && frontSize == 0 && backSize == 0);
        }
        std::free(front);
        std::free(back);
        break;
    }
    }
    if (rc != 0) {
        EXPECT_TRUE(!image && !desc);
    }
    QvSvcDisposeQVIMG(image);
    DisposeImageDescriptionHandle(desc);
    return rc;
}

TEST(JpegHeaderChecks, HeadersBeyondAnyPageAreRefusedBeforeDecoding)
{
    struct Case {
        const char* name;
        uint32_t width, height;
        bool progressive;
        Sampling sampling;
        Call call;
    };
    const Case cases[] = {
        {"baseline page", 30000, 32000, false, Sampling::k420, Call::kRead},
        {"progressive page", 30000, 32000, true, Sampling::k420, Call::kRead},
        {"baseline duplex split", 30000, 32000, false, Sampling::k420, Call::kSplit},
        {"progressive duplex split", 30000, 32000, true, Sampling::k420, Call::kSplit},
        {"one column too wide", kJpegMaxWidth + 1, 1000, false, Sampling::k420, Call::kStrip},
        {"one line too long", 1000, kJpegMaxHeight + 1, false, Sampling::k420, Call::kStrip},
        // Within both sides, but its full-colour coefficients pass what any page needs.
        {"largest frame unsubsampled", kJpegMaxWidth, kJpegMaxHeight, false, Sampling::k444, Call::kSplit},
        {"largest progressive frame unsubsampled", kJpegMaxWidth, kJpegMaxHeight, true, Sampling::k444, Call::kRead},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Open(c.call, ClaimingStream(c.width, c.height, c.progressive, c.sampling)), kImgErrTooLarge)
            << c.name;
}

TEST(JpegHeaderChecks, TheLargestPagesStillDecode)
{
    // A strip of the top lines decodes the frame without holding all of it.
    struct Case {
        const char* name;
        uint32_t width, height;
        Sampling sampling;
    };
    const Case cases[] = {
        {"widest and longest frame", kJpegMaxWidth, kJpegMaxHeight, Sampling::k420},
        {"longest duplex page at 600 dpi", 5224, 41424, Sampling::k420},
        {"longest duplex page at 600 dpi unsubsampled", 5224, 41424, Sampling::k444},
    };
    for (const Case& c : cases) {
        const auto jpeg = ClaimingStream(c.width, c.height, false, c.sampling);
        ImageDescriptionHandle desc = nullptr;
        QVIMG* image = nullptr;
        ASSERT_EQ(QvSvcReadJPEGForSubImage(jpeg.data(), uint32_t(jpeg.size()), &desc, &image, 16, 0), 0) << c.name;
        EXPECT_EQ(image->uiWidth, c.width) << c.name;
        EXPECT_EQ(image->uiHeight, 16u) << c.name;
        QvSvcDisposeQVIMG(image);
        DisposeImageDescriptionHandle(desc);
    }
}

TEST(JpegHeaderChecks, SplitRefusesAPageWhoseFacesCouldNotBeDecoded)
{
    // Each splits on a block row, so the coefficients would be copied into the faces.
    struct Case {
        const char* name;
        Sampling sampling;
        bool cmyk;
    };
    const Case cases[] = {
        {"fractional chroma sampling", Sampling::kFractional, false},
        {"CMYK page", Sampling::k444, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Open(Call::kSplit, ClaimingStream(64, 64, false, c.sampling, c.cmyk)), kImgErrBadJpeg) << c.name;
}

} // namespace
} // namespace qv::test
