// CompressJPEG: one image to a complete baseline JPEG with every component at full
// resolution, standard Huffman tables and no restart interval, so that strips of one page
// compressed one by one carry headers of the same length and can be joined.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvJpeg.h"

extern "C" {

// image: the pixels (24-bit colour or 8-bit grey); resolution: dots per inch written into the
// stream; table: the compression table value (smaller keeps more detail). On success *out
// is a malloc'ed stream of *outSize bytes for the caller to free. 0 or a negative status.
__attribute__((visibility("default"))) int16_t CompressJPEG(const QVIMG* image, uint16_t resolution, uint32_t table,
                                                            uint8_t** out, uint32_t* outSize)
{
    if (!image || !out || !outSize)
        return int16_t(kImgErrParam);
    *out = nullptr;
    *outSize = 0;
    std::vector<uint8_t> jpeg;
    const int32_t rc = EncodeJpeg(*image, JpegQualityFromTable(table), resolution, resolution, &jpeg,
                                  JpegSampling::kFull);
    if (rc != 0)
        return rc >= INT16_MIN && rc < 0 ? int16_t(rc) : int16_t(kImgErrParam);
    auto* bytes = static_cast<uint8_t*>(std::malloc(jpeg.size()));
    if (!bytes)
        return int16_t(kImgErrMemory);
    std::memcpy(bytes, jpeg.data(), jpeg.size());
    *out = bytes;
    *outSize = uint32_t(jpeg.size());
    return 0;
}

} // extern "C"
