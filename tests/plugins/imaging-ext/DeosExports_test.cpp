// The plug-in's whole-image filters: per-channel convolution, the one-kernel variant and the
// bilateral noise reduction, with the border pixels handed on from the source.
#include <cmath>
#include <vector>

#include "PlugInImages.h"

namespace qv::test {
namespace {

namespace im = qv::ippmini;

// Builds a k by k kernel in row order. With r = 2 its 25 taps are the centre, 23 at ring and a
// corner at twice ring, so they sum to centre + 25 * ring: 1.8 and -0.03 give 1.05.
std::vector<float> Kernel(int r, float centre, float ring)
{
    const int k = 2 * r + 1;
    std::vector<float> kern(size_t(k * k), ring);
    kern[size_t(r * k + r)] = centre;
    kern[0] = ring * 2; // one tap off the symmetry: a mirrored kernel differs
    return kern;
}

TEST(DeosExports, Convolution24ConvolvesEachChannelWithItsKernel)
{
    const auto conv = Export<im::Convolution24Fn>("Convolution24");
    const auto mono = Export<im::Convolution24MonoFilterFn>("Convolution24MonoFilter");
    ASSERT_TRUE(conv && mono);
    const int w = 24, h = 11, r = 2, k = 5;
    const Guarded src(w, h, 3, 0, 31);
    std::vector<float> kernels;
    // One sharpening, one identity and one smoothing kernel, so a channel filtered with another
    // channel's kernel gives a different result.
    for (const auto& [c, ring] : {std::pair{1.8f, -0.03f}, std::pair{1.0f, 0.0f}, std::pair{0.2f, 0.033f}}) {
        const auto one = Kernel(r, c, ring);
        // The kernels lie back to back, 25 floats each, so channel ch starts at ch * k * k.
        kernels.insert(kernels.end(), one.begin(), one.end());
    }
    // The 0xEE fill makes pixels the filter never wrote stand out from the expected values.
    std::vector<uint8_t> dst(size_t(w * h * 3), 0xEE), monoDst(dst);
    // Success is 1 here, whereas DeosNrRGB below returns 0 for success.
    ASSERT_EQ(conv(src.Roi(), dst.data(), w, h, r, kernels.data()), 1);
    mono(src.Roi(), monoDst.data(), w, h, r, kernels.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const size_t at = size_t((y * w + x) * 3 + ch);
                // The window does not fit within r pixels of an edge; only x 2 to 21 and y 2 to 8
                // are filtered.
                if (x < r || y < r || x >= w - r || y >= h - r) {
                    ASSERT_EQ(dst[at], src.At(x, y, ch));
                    continue;
                }
                // True convolution: the source index runs against the kernel index, so kern[0]
                // weighs the pixel at x + r, y + r. The sum is rounded half up, then clamped to a
                // byte.
                auto ref = [&](const float* kern) {
                    double sum = 0;
                    for (int j = 0; j < k; ++j)
                        for (int i = 0; i < k; ++i)
                            sum += kern[j * k + i] * src.At(x + r - i, y + r - j, ch);
                    return std::clamp(std::floor(sum + 0.5), 0.0, 255.0);
                };
                ASSERT_NEAR(dst[at], ref(kernels.data() + ch * k * k), 1) << x << "," << y << " ch " << ch;
                // The mono variant applies the first kernel to all three channels.
                ASSERT_NEAR(monoDst[at], ref(kernels.data()), 1);
            }
    EXPECT_EQ(conv(src.Roi(), const_cast<uint8_t*>(src.Roi()), w, h, r, kernels.data()), 0); // in place refused
}

TEST(DeosExports, DeosNrRGBIsTheBilateralOfEachChannel)
{
    const auto nr = Export<im::DeosNrRGBFn>("DeosNrRGB");
    ASSERT_NE(nr, nullptr);
    const int w = 20, h = 9;
    for (const auto& [radius, level] : {std::pair{2, 1}, std::pair{1, 3}, std::pair{2, 0}}) {
        const Guarded src(w, h, 3, 0, 33);
        std::vector<uint8_t> dst(size_t(w * h * 3), 0);
        ASSERT_EQ(nr(src.Roi(), dst.data(), w, h, radius, level), 0);
        const int kk = radius == 2 ? 5 : 3, b = kk / 2;
        // Sigma stands in the exponent unsquared, as a variance. Level 1 gives 96, so a neighbour
        // differing by 10 keeps a range weight of exp(-100 / 192), about 0.59. Level 0 needs its
        // own value, since zero would divide by zero.
        const double sigma = level == 0 ? 1.0 : level * 96.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const int got = dst[size_t((y * w + x) * 3 + ch)];
                    if (x < b || y < b || x >= w - b || y >= h - b) {
                        ASSERT_EQ(got, src.At(x, y, ch));
                        continue;
                    }
                    // The centre pixel always adds weight 1, so den cannot be zero.
                    double num = 0, den = 0;
                    const int c = src.At(x, y, ch);
                    for (int dy = -b; dy <= b; ++dy)
                        for (int dx = -b; dx <= b; ++dx) {
                            const int v = src.At(x + dx, y + dy, ch);
                            const double wt = std::exp(-double(v - c) * (v - c) / (2 * sigma)) *
                                              std::exp(-double(dx * dx + dy * dy) / (2 * sigma));
                            num += wt * v;
                            den += wt;
                        }
                    // The reference mean is left unrounded, so the tolerance of 1 admits either
                    // truncation or rounding.
                    ASSERT_NEAR(got, num / den, 1.0) << radius << "/" << level << " at " << x << "," << y;
                }
    }
    std::vector<uint8_t> img(30, 0);
    // Two rows cannot hold the five-row window of radius 2, and source and destination are the
    // same buffer; the call must return -1.
    EXPECT_EQ(nr(img.data(), img.data(), 5, 2, 2, 1), -1);
    EXPECT_EQ(nr(nullptr, img.data(), 5, 2, 2, 1), -1);
}

} // namespace
} // namespace qv::test
