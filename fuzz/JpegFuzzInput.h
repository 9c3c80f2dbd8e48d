// Shared by the JPEG fuzz targets: what to skip and what every result must satisfy.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/imaging/JpegIo.h"
#include "platform/imaging/QvImage.h"

namespace qv::fuzz {

// A stream within the page limits but above a megapixel decodes, correctly and slowly,
// and its pixels would pass libFuzzer's memory limit without teaching it anything: such
// streams are skipped. Streams beyond the limits go through, since they must be refused
// before anything is allocated; the memory limit reports one that is not.
inline bool SkipLargePage(const uint8_t* data, size_t size)
{
    constexpr uint64_t kMaxFuzzPixels = 1u << 20;
    if (size < 4)
        return false;
    jpeg_decompress_struct cinfo;
    JpegErrorJump err;
    cinfo.err = JpegInstallErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const bool skip = JpegCheckHeader(cinfo) == 0 && uint64_t(cinfo.image_width) * cinfo.image_height > kMaxFuzzPixels;
    jpeg_destroy_decompress(&cinfo);
    return skip;
}

// A broken promise of the code under test: stop, so that libFuzzer keeps the input.
#define QV_FUZZ_CHECK(cond)                                                              \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

// A decoded image and its description agree and hold a page within the limits.
inline void CheckDecoded(const QVIMG* image, const ImageDescription* desc)
{
    QV_FUZZ_CHECK(image && desc && image->pPixels);
    QV_FUZZ_CHECK(image->uiBitsPerPixel == 8 || image->uiBitsPerPixel == 24);
    QV_FUZZ_CHECK(image->uiWidth > 0 && image->uiWidth <= kJpegMaxWidth);
    QV_FUZZ_CHECK(image->uiHeight > 0 && image->uiHeight <= kJpegMaxHeight);
    QV_FUZZ_CHECK(image->uiRowBytes == QvImgRowBytes(image->uiWidth, image->uiBitsPerPixel));
    QV_FUZZ_CHECK(uint64_t(image->uiSize) == uint64_t(image->uiRowBytes) * image->uiHeight);
    QV_FUZZ_CHECK(desc->width == image->uiWidth && desc->height == image->uiHeight);
    QV_FUZZ_CHECK(desc->depth == image->uiBitsPerPixel);
}

} // namespace qv::fuzz
