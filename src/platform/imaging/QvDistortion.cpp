// The first-generation distortion correction stand-in; see QvDistortion.h.
#include "platform/imaging/QvDistortion.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Set-ups sit in one shared list: Init appends to it and returns the entry's position plus one,
// and Corr uses that handle to look up the offset for its face and writes a shifted copy. Clearing
// restarts the numbering at 1, so a handle must not be used after QvSvcQDDistClear.
struct SetUp {
    std::array<int32_t, 14> correction{};
    int8_t offsetFront = 0;
    int8_t offsetBack = 0;
};

constexpr int16_t kDistErrParam = 0x0032;
constexpr int16_t kDistErrHandle = 0x0033;
constexpr int16_t kDistErrMemory = 0x0034;

std::mutex g_mutex;
std::vector<SetUp> g_setUps; // guarded by g_mutex; handle = index + 1

} // namespace

void QvSvcQDDistClear()
{
    std::lock_guard lock(g_mutex);
    g_setUps.clear();
}

bool QvSvcQDDistInit(ImageDescriptionHandle desc, const int32_t* correction, int32_t correctionKind,
                     const uint8_t* offsets, int32_t offsetKind, uint32_t* handle)
{
    // The array lengths cannot be checked here: the caller must supply 14 values and at least the
    // two offset bytes read below.
    if (!desc || !*desc || !correction || !offsets || !handle || correctionKind != 1 || offsetKind != 2)
        return false;
    SetUp s;
    std::copy_n(correction, s.correction.size(), s.correction.begin());
    // The bytes are reinterpreted as signed, so 0xFD is a shift of -3.
    s.offsetFront = int8_t(offsets[0]);
    s.offsetBack = int8_t(offsets[1]);
    std::lock_guard lock(g_mutex);
    g_setUps.push_back(s);
    *handle = uint32_t(g_setUps.size());
    return true;
}

int16_t QvSvcQDDistCorr(const QVIMG* image, ImageDescriptionHandle desc, QVIMG** out, bool back, uint32_t handle)
{
    if (!image || !image->pPixels || !out)
        return kDistErrParam;
    *out = nullptr;
    int shift = 0;
    {
        // The lock covers just the lookup; the offset is copied out, so faces can be corrected in
        // parallel.
        std::lock_guard lock(g_mutex);
        if (handle == 0 || handle > g_setUps.size())
            return kDistErrHandle;
        shift = back ? g_setUps[handle - 1].offsetBack : g_setUps[handle - 1].offsetFront;
    }
    // Pixels are moved as whole bytes, which rules out 1-bit images.
    if (image->uiBitsPerPixel != 8 && image->uiBitsPerPixel != 24)
        return kDistErrParam;
    QVIMG* result = QvImgCreate(image->uiWidth, image->uiHeight, image->uiBitsPerPixel);
    if (!result)
        return kDistErrMemory;
    const uint32_t bpp = image->uiBitsPerPixel / 8;
    const uint32_t width = image->uiWidth;
    // Limited to the width so that keep cannot wrap below zero: a shift of -128 on a 100-pixel row
    // moves 100, keeps 0 and leaves the row white.
    const uint32_t moved = std::min<uint32_t>(uint32_t(std::abs(shift)), width);
    for (uint32_t y = 0; y < image->uiHeight; ++y) {
        const uint8_t* src = image->pPixels + size_t(y) * image->uiRowBytes;
        uint8_t* dst = result->pPixels + size_t(y) * result->uiRowBytes;
        // The whole row is whitened first; the copy then covers all but the vacated edge.
        std::memset(dst, 0xFF, size_t(width) * bpp);
        const uint32_t keep = width - moved;
        // A positive shift moves the face right: at width 100 and shift 3, pixels 0 to 96 land on
        // 3 to 99 and the last three drop off.
        if (shift >= 0)
            std::memcpy(dst + size_t(moved) * bpp, src, size_t(keep) * bpp);
        else
            std::memcpy(dst, src + size_t(moved) * bpp, size_t(keep) * bpp);
    }
    if (desc && *desc)
        QvImgDescribe(**desc, *result);
    *out = result;
    return 0;
}

