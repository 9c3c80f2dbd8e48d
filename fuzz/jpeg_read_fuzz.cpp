// Reading a JPEG page: the whole-page decode, and the height rewrite of a stream written
// in strips followed by the decode of the rewritten stream as one face of a split page.
#include <cstdint>
#include <vector>

#include "fuzz/JpegFuzzInput.h"
#include "platform/imaging/QvJpeg.h"

using namespace qv::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX || SkipLargePage(data, size))
        return 0;
    const auto size32 = static_cast<uint32_t>(size);
    ImageDescriptionHandle desc = nullptr;
    QVIMG* image = nullptr;
    if (QvSvcReadJPEG(data, size32, &desc, &image, 512) == 0)
        CheckDecoded(image, desc ? *desc : nullptr);
    else
        QV_FUZZ_CHECK(!image && !desc);
    QvSvcDisposeQVIMG(image);
    DisposeImageDescriptionHandle(desc);

    constexpr uint16_t kHeight = 16;
    std::vector<uint8_t> copy(data, data + size);
    if (QvSvcChangeJPEGHeight(copy.data(), size32, kHeight) != 0)
        return 0;
    QvDescPtr faceDesc(NewImageDescriptionHandle());
    QVIMG* face = nullptr;
    if (QvSvcReadSplitedJPEG(copy.data(), size32, faceDesc.get(), &face, 512) == 0) {
        CheckDecoded(face, *faceDesc);
        QV_FUZZ_CHECK(face->uiHeight <= kHeight);
    } else {
        QV_FUZZ_CHECK(!face);
    }
    QvSvcDisposeQVIMG(face);
    return 0;
}
