// The Gaussian bilateral filter of one 8-bit plane in three calls: the buffer size for the
// largest kernel, the weights set up inside that buffer, and the filter itself, whose
// k x k window is centred on each pixel of the region (the caller keeps k / 2 lines and
// columns around the region readable).
#include <cstring>
#include <memory>
#include <new>

#include "BilateralCore.h"
#include "PlugInExport.h"

using namespace qv::ippmini;

namespace {

constexpr uint32_t kStateMagic = 0x42494C31; // "BIL1"

// The tables lie inside the state and it owns no other memory, so the caller can release the
// buffer without a closing call.
struct BilateralState {
    uint32_t magic;
    int type;
    qv::plugin::BilateralWeights weights;
};

// An odd side gives the window a centre pixel, and 15 is the largest side the position table has
// room for.
bool OddSquareKernel(IppMiniSize k)
{
    return k.width == k.height && k.width >= 1 && k.width <= 15 && (k.width & 1) == 1;
}

} // namespace

// The size does not depend on the region or kernel, which are only validated, since the tables
// have a fixed size. The extra alignof bytes let Init shift the state to an aligned address inside
// a buffer that starts anywhere.
QV_PLUGIN_EXPORT int IPPMini_ippiFilterBilateralGetBufSize_8u_C1R(int filterType, IppMiniSize maxRoi,
                                                                  IppMiniSize maxKernel, int* bufferSize)
{
    if (!bufferSize)
        return kErrNullPtr;
    if (filterType != kBilateralGauss)
        return kErrBadArg;
    if (!qv::plugin::PositiveSize(maxRoi))
        return kErrSize;
    if (!OddSquareKernel(maxKernel))
        return kErrMaskSize;
    *bufferSize = int(sizeof(BilateralState) + alignof(BilateralState));
    return kOk;
}

QV_PLUGIN_EXPORT int IPPMini_ippiFilterBilateralInit_8u_C1R(int filterType, IppMiniSize kernel, float valSquareSigma,
                                                            float posSquareSigma, int stepInKernel,
                                                            IppMiniBilateralState* state)
{
    if (!state)
        return kErrNullPtr;
    // Written as !(x > 0) so that a NaN sigma is refused too; x <= 0 would let it through.
    if (filterType != kBilateralGauss || stepInKernel != 1 || !(valSquareSigma > 0.f) || !(posSquareSigma > 0.f))
        return kErrBadArg;
    if (!OddSquareKernel(kernel))
        return kErrMaskSize;
    void* raw = state;
    size_t room = sizeof(BilateralState) + alignof(BilateralState);
    // Moves up to the next aligned address: with an alignment of 4, a buffer at 1001 puts the
    // state at 1004.
    void* at = std::align(alignof(BilateralState), sizeof(BilateralState), raw, room);
    auto* s = new (at) BilateralState{};
    s->magic = kStateMagic;
    s->type = filterType;
    // The result can be ignored because the checks above already cover each condition under which
    // it returns false.
    qv::plugin::MakeBilateralWeights(kernel.width, valSquareSigma, posSquareSigma, &s->weights);
    return kOk;
}

QV_PLUGIN_EXPORT int IPPMini_ippiFilterBilateral_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                                                        IppMiniSize roi, IppMiniSize kernel,
                                                        IppMiniBilateralState* state)
{
    if (!src || !dst || !state)
        return kErrNullPtr;
    if (!qv::plugin::PositiveSize(roi))
        return kErrSize;
    if (srcStep < roi.width || dstStep < roi.width)
        return kErrStep;
    void* raw = state;
    size_t room = sizeof(BilateralState) + alignof(BilateralState);
    // Repeats Init's alignment step to find the state again, so the buffer must be passed at the
    // address Init was given.
    const auto* s = static_cast<const BilateralState*>(std::align(alignof(BilateralState), sizeof(BilateralState), raw, room));
    if (s->magic != kStateMagic)
        return kErrBadArg;
    // The position weights are laid out in rows of k, so the kernel must be the one given to Init,
    // not merely one that fits the buffer.
    if (kernel.width != s->weights.k || kernel.height != s->weights.k)
        return kErrMaskSize;
    // Later windows read source lines again after earlier output lines are written, so dst must
    // not overlap the source.
    qv::plugin::BilateralChannel(src, srcStep, dst, dstStep, roi.width, roi.height, 1, s->weights);
    return kOk;
}
