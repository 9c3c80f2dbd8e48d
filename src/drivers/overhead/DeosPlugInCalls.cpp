// Forwarding to the plug-in's filters by name, and the sharpening that uses the built-in
// kernels through them.
#include "drivers/overhead/DeosPlugInCalls.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "core/services/ShellGlobals.h"
#include "drivers/overhead/DeosKernels.h"
#include "platform/imaging/IppMini.h"

namespace qv {

namespace {

template <typename Fn>
Fn Find(const char* name)
{
    // The cast checks nothing, so Fn has to match the export's real signature. Without a library
    // the lookup is skipped and the result is null, which each caller tests.
    return gIPPDylib_MiniDriver ? reinterpret_cast<Fn>(::dlsym(gIPPDylib_MiniDriver, name)) : nullptr;
}

} // namespace

int DeosNrRGB(const uint8_t* src, uint8_t* dst, int width, int height, int radius, int level)
{
    const auto fn = Find<ippmini::DeosNrRGBFn>("DeosNrRGB");
    return fn ? fn(src, dst, width, height, radius, level) : -1;
}

bool Convolution24(const uint8_t* src, uint8_t* dst, int width, int height, int radius, const float* kernels)
{
    const auto fn = Find<ippmini::Convolution24Fn>("Convolution24");
    // Only the low byte of the result counts as the answer: 0x100 would read as false.
    return fn && (fn(src, dst, width, height, radius, kernels) & 0xFF) != 0;
}

void Convolution24MonoFilter(const uint8_t* src, uint8_t* dst, int width, int height, int radius,
                             const float* kernel)
{
    if (const auto fn = Find<ippmini::Convolution24MonoFilterFn>("Convolution24MonoFilter"))
        fn(src, dst, width, height, radius, kernel);
}

int DeosConvRGB(const uint8_t* src, uint8_t* dst, int width, int height, int dpiType, int radius, int level)
{
    // The argument checks come before the copy for radius 0 and 1, so a width of 5 returns 3 even
    // when no filtering is asked for.
    if (width % 4 != 0)
        return 3;
    if (dpiType > 1)
        return 4;
    if (src == dst)
        return 5;
    const int k = overhead::DeosKernelLevel(level);
    if (radius == 0 || radius == 1) {
        // Rows are taken as packed, width * 3 bytes with no padding, and the two buffers must not
        // overlap.
        std::memcpy(dst, src, size_t(width) * size_t(height) * 3);
        return 0;
    }
    // DeosKernel would answer an unsupported radius with the 5 x 5 kernel, while Convolution24
    // would still be told the larger radius and expect more values.
    if (radius != 2 && radius != 3 && radius != 4 && radius != 7)
        return 1;
    const int n = overhead::DeosKernelSize(radius);
    std::vector<float> kernels(size_t(n) * 3);
    // Convolution24 wants one kernel per channel, one after the other; for radius 2 the copies
    // start at floats 0, 25 and 50.
    for (int c = 0; c < 3; ++c)
        std::memcpy(kernels.data() + c * n, overhead::DeosKernel(radius, k), size_t(n) * sizeof(float));
    Convolution24(src, dst, width, height, radius, kernels.data());
    return 0;
}

} // namespace qv
