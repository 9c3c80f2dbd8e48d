// Image and signal buffers of the plug-in, and the conversions between interleaved RGB and
// three planes. Image lines are aligned to 32 bytes so that filters run on whole vectors.
#include <cstdlib>
#include <cstring>

#include "PlugInExport.h"

using namespace qv::ippmini;

namespace {

uint8_t* AlignedBytes(size_t n)
{
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128. The
    // 64-byte alignment also satisfies the 32 bytes promised for lines.
    const size_t rounded = (n + 63) / 64 * 64;
    return static_cast<uint8_t*>(std::aligned_alloc(64, rounded ? rounded : 64));
}

} // namespace

QV_PLUGIN_EXPORT uint8_t* IPPMini_ippiMalloc_8u_C3(int width, int height, int* step)
{
    // The width limit keeps width * 3 + 31 within int.
    if (width < 1 || height < 1 || !step || width > (INT32_MAX - 31) / 3)
        return nullptr;
    // Rounds the line up to a multiple of 32: width 10 needs 30 bytes and gets 32, width 11 needs
    // 33 and gets 64. The step is stored even if the allocation then returns null.
    const int s = (width * 3 + 31) / 32 * 32;
    *step = s;
    return AlignedBytes(size_t(s) * size_t(height));
}

QV_PLUGIN_EXPORT void IPPMini_ippiFree(void* p)
{
    // Memory from aligned_alloc is released with plain free, which accepts null.
    std::free(p);
}

QV_PLUGIN_EXPORT uint8_t* IPPMini_ippsMalloc_8u(int length)
{
    return length < 1 ? nullptr : AlignedBytes(size_t(length));
}

QV_PLUGIN_EXPORT void IPPMini_ippsFree(void* p)
{
    std::free(p);
}

QV_PLUGIN_EXPORT int IPPMini_ippiCopy_8u_C3P3R(const uint8_t* src, int srcStep, uint8_t* const dst[3], int dstStep,
                                               IppMiniSize roi)
{
    if (const int rc = qv::plugin::CheckInterleavedAndPlanes(src, srcStep, dst, dstStep, roi); rc != kOk)
        return rc;
    for (int y = 0; y < roi.height; ++y) {
        // The offset is computed as ptrdiff_t because line number times step can exceed int in a
        // large image: 40000 lines of 60000 bytes are 2.4 billion.
        const uint8_t* s = src + ptrdiff_t(y) * srcStep;
        uint8_t* p0 = dst[0] + ptrdiff_t(y) * dstStep;
        uint8_t* p1 = dst[1] + ptrdiff_t(y) * dstStep;
        uint8_t* p2 = dst[2] + ptrdiff_t(y) * dstStep;
        for (int x = 0; x < roi.width; ++x) {
            p0[x] = s[3 * x];
            p1[x] = s[3 * x + 1];
            p2[x] = s[3 * x + 2];
        }
    }
    return kOk;
}

QV_PLUGIN_EXPORT int IPPMini_ippiCopy_8u_P3C3R(const uint8_t* const src[3], int srcStep, uint8_t* dst, int dstStep,
                                               IppMiniSize roi)
{
    // The check takes the interleaved image first and the planes second, whichever way the copy
    // runs, so source and destination change places here.
    if (const int rc = qv::plugin::CheckInterleavedAndPlanes(dst, dstStep, src, srcStep, roi); rc != kOk)
        return rc;
    for (int y = 0; y < roi.height; ++y) {
        const uint8_t* p0 = src[0] + ptrdiff_t(y) * srcStep;
        const uint8_t* p1 = src[1] + ptrdiff_t(y) * srcStep;
        const uint8_t* p2 = src[2] + ptrdiff_t(y) * srcStep;
        uint8_t* d = dst + ptrdiff_t(y) * dstStep;
        for (int x = 0; x < roi.width; ++x) {
            d[3 * x] = p0[x];
            d[3 * x + 1] = p1[x];
            d[3 * x + 2] = p2[x];
        }
    }
    return kOk;
}
