// Strip decoding: lines [first, first + count) of a page. The input starts with the first
// line and the line count (big-endian, two bytes each); the JPEG stream follows.
#include <cstdint>

#include "fuzz/JpegFuzzInput.h"
#include "platform/imaging/QvJpeg.h"

using namespace qv::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > UINT32_MAX)
        return 0;
    const uint32_t first = uint32_t(data[0]) << 8 | data[1];
    const uint32_t lines = uint32_t(data[2]) << 8 | data[3];
    data += 4;
    size -= 4;
    if (SkipLargePage(data, size))
        return 0;
    ImageDescriptionHandle desc = nullptr;
    QVIMG* image = nullptr;
    if (QvSvcReadJPEGForSubImage(data, static_cast<uint32_t>(size), &desc, &image, lines, first) == 0) {
        CheckDecoded(image, desc ? *desc : nullptr);
        QV_FUZZ_CHECK(image->uiHeight <= lines);
    } else {
        QV_FUZZ_CHECK(!image && !desc);
    }
    QvSvcDisposeQVIMG(image);
    DisposeImageDescriptionHandle(desc);
    return 0;
}
