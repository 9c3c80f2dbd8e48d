// The sharpening kernels. Each value depends only on the unordered pair of absolute
// offsets from the centre. The 5 x 5 kernels are the measured ones; the larger kernels keep
// their measured centres and spread the rest (1 - centre) over a Gaussian of the radius,
// so each sums to 1.
#include "drivers/overhead/DeosKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::overhead {

namespace {

// By (|dy|, |dx|) sorted: (0,0) (0,1) (0,2) (1,1) (1,2) (2,2).
constexpr float kKernel55[7][6] = {
    {0.704784f, 0.248006f, -0.072754f, 0.044403f, -0.054734f, -0.036382f},
    {0.893822f, 0.305395f, -0.104130f, 0.043928f, -0.080707f, -0.057234f},
    {1.085237f, 0.363502f, -0.135900f, 0.043446f, -0.107004f, -0.078349f},
    {1.277735f, 0.421936f, -0.167850f, 0.042960f, -0.133448f, -0.099585f},
    {1.470817f, 0.480547f, -0.199896f, 0.042473f, -0.159971f, -0.120886f},
    {1.664250f, 0.539263f, -0.231999f, 0.041985f, -0.186542f, -0.142226f},
    {1.857910f, 0.598047f, -0.264141f, 0.041496f, -0.213144f, -0.163592f}};
// Indexed by kernel level. Below 1 the surround is positive and smooths (level 0: 1 - 0.680268 =
// 0.319732); above 1 it is negative and sharpens (level 2: 1 - 1.086330 = -0.086330).
constexpr float kCentre77[7] = {0.680268f, 0.883184f, 1.086330f, 1.289602f, 1.492948f, 1.696339f, 1.899760f};
constexpr float kCentre99[7] = {0.637307f, 0.818936f, 1.000892f, 1.183005f, 1.365206f, 1.547460f, 1.729751f};
constexpr float kCentre1515[7] = {0.646258f, 0.832360f, 1.018470f, 1.204585f, 1.390702f, 1.576821f, 1.762941f};

struct Tables {
    // The first index follows the order of radii in the constructor; TableOf must return the same
    // positions.
    std::vector<float> k[4][7]; // radius 2, 3, 4, 7
    Tables()
    {
        const int radii[4] = {2, 3, 4, 7};
        const float* centres[4] = {nullptr, kCentre77, kCentre99, kCentre1515};
        for (int t = 0; t < 4; ++t) {
            const int r = radii[t], n = 2 * r + 1;
            for (int level = 0; level < 7; ++level) {
                std::vector<float>& out = k[t][level];
                out.resize(size_t(n * n));
                if (t == 0) {
                    // Folds the offset pair onto the six columns of kKernel55. For y = 0, x = 1
                    // the offsets are 2 and 1, so slot[2][1] = 4, the (1,2) column.
                    const int slot[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
                    for (int y = 0; y < n; ++y)
                        for (int x = 0; x < n; ++x)
                            out[size_t(y * n + x)] = kKernel55[level][slot[std::abs(y - r)][std::abs(x - r)]];
                    // Must skip the Gaussian part, since centres[0] is null.
                    continue;
                }
                double spread = 0;
                // Makes 2 * sigma2 equal r * r, so a weight is exp(-d² / r²): about 0.37 at the
                // middle of an edge and 0.14 in a corner, whatever the radius.
                const double sigma2 = double(r) * r / 2.0;
                for (int y = -r; y <= r; ++y)
                    for (int x = -r; x <= r; ++x)
                        if (x || y)
                            spread += std::exp(-(x * x + y * y) / (2 * sigma2));
                const double centre = centres[t][level];
                for (int y = -r; y <= r; ++y)
                    for (int x = -r; x <= r; ++x)
                        out[size_t((y + r) * n + x + r)] =
                            (x || y) ? float((1 - centre) * std::exp(-(x * x + y * y) / (2 * sigma2)) / spread)
                                     : float(centre);
            }
        }
    }
};

const Tables& All()
{
    // Built on the first call, with initialisation guarded by the language against concurrent
    // callers, and never changed afterwards, so the pointers DeosKernel hands out stay valid.
    static const Tables tables;
    return tables;
}

int TableOf(int radius)
{
    return radius == 3 ? 1 : radius == 4 ? 2 : radius == 7 ? 3 : 0;
}

} // namespace

int DeosKernelLevel(int level)
{
    // Two scales meet here: 7 to 14 all end at 6, while 15 to 19 start again at 0, 20 gives 1 and
    // 45 or more gives 6.
    if (level > 14)
        level = (level - 15) / 5;
    return std::clamp(level, 0, 6);
}

const float* DeosKernel(int radius, int kernelLevel)
{
    return All().k[TableOf(radius)][std::clamp(kernelLevel, 0, 6)].data();
}

int DeosKernelSize(int radius)
{
    // Has to fall back to 2 exactly as TableOf does, or a caller would read past the kernel it was
    // given.
    const int r = radius == 3 || radius == 4 || radius == 7 ? radius : 2;
    return (2 * r + 1) * (2 * r + 1);
}

} // namespace qv::overhead
