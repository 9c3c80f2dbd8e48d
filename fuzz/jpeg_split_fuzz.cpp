// Splitting a duplex page, front above back, into a stream per face; each face written
// must decode to the size its description gives.
#include <cstdint>
#include <cstdlib>

#include "fuzz/JpegFuzzInput.h"
#include "platform/imaging/QvJpeg.h"

using namespace qv::fuzz;

namespace {

// Decodes one face by itself and holds the image to the size in the split's description. The image
// is disposed of here; the face buffer stays the caller's.
void CheckFace(const uint8_t* face, uint32_t size, const ImageDescription& split)
{
    QV_FUZZ_CHECK(face && size > 0);
    QvDescPtr desc(NewImageDescriptionHandle());
    QVIMG* image = nullptr;
    QV_FUZZ_CHECK(QvSvcReadSplitedJPEG(face, size, desc.get(), &image, 512) == 0);
    CheckDecoded(image, *desc);
    QV_FUZZ_CHECK(image->uiWidth == split.width && image->uiHeight == split.height);
    QvSvcDisposeQVIMG(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The size test comes first so that the casts to 32 bits below cannot cut the length short.
    if (size > UINT32_MAX || SkipLargePage(data, size))
        return 0;
    uint8_t *front = nullptr, *back = nullptr;
    uint32_t frontSize = 0, backSize = 0;
    ImageDescriptionHandle desc = nullptr;
    if (QvSvcSplitJPEG(data, static_cast<uint32_t>(size), &front, &frontSize, &back, &backSize, &desc) == 0) {
        QV_FUZZ_CHECK(desc && *desc);
        // Both faces are checked against the same description, so front and back must decode to
        // equal width and height.
        CheckFace(front, frontSize, **desc);
        CheckFace(back, backSize, **desc);
    } else {
        // A failed split must leave every output null or zero, so the shared clean-up below then
        // frees only null pointers.
        QV_FUZZ_CHECK(!front && !back && frontSize == 0 && backSize == 0 && !desc);
    }
    std::free(front);
    std::free(back);
    DisposeImageDescriptionHandle(desc);
    return 0;
}
