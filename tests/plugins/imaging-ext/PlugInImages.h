// Helpers of the plug-in tests: the library opened as start-up opens it, and images with
// guard bytes around the region an export reads or writes, so that a write outside the
// region or a read beyond what the contract allows shows.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/apps/BundlePaths.h"
#include "platform/imaging/IppMini.h"

namespace qv::test {

inline void* PlugIn()
{
    static void* handle = ::dlopen(BundleFile("Contents/PlugIns/libIPP_dlib_ext_v7_0.so").c_str(), RTLD_NOW);
    return handle;
}

template <typename Fn>
Fn Export(const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(PlugIn(), name));
}

// A plane of `channels` bytes a pixel: the region of width x height starts `margin` pixels in
// from the top and left of a buffer with `margin` pixels on every side.
struct Guarded {
    int width, height, channels, margin, step;
    std::vector<uint8_t> bytes;

    Guarded(int w, int h, int ch, int m, uint32_t seed)
        : width(w), height(h), channels(ch), margin(m), step((w + 2 * m) * ch),
          bytes(size_t(step) * size_t(h + 2 * m))
    {
        uint32_t s = seed * 2654435761u + 1;
        for (size_t i = 0; i < bytes.size(); ++i) {
            s = s * 1664525u + 1013904223u;
            // Smooth areas with edges and noise: every filter meets flat, ramp and step.
            const size_t x = (i % size_t(step)) / size_t(ch), y = i / size_t(step);
            const int base = ((x / 7 + y / 5) % 3 == 0) ? 40 : int((x * 3 + y * 2) % 200) + 30;
            bytes[i] = uint8_t(base + int(s >> 28) - 8);
        }
    }
    uint8_t* Roi() { return bytes.data() + ptrdiff_t(margin) * step + margin * channels; }
    const uint8_t* Roi() const { return bytes.data() + ptrdiff_t(margin) * step + margin * channels; }
    // A pixel byte relative to the region's origin; the margin may be reached.
    int At(int x, int y, int c = 0) const { return Roi()[ptrdiff_t(y) * step + x * channels + c]; }
    bool InRoi(size_t index) const
    {
        const int y = int(index / size_t(step)) - margin;
        const int xb = int(index % size_t(step)) - margin * channels;
        return y >= 0 && y < height && xb >= 0 && xb < width * channels;
    }
};

// Every byte outside the region equal to the same byte of `before`.
inline void ExpectGuardsKept(const Guarded& after, const Guarded& before)
{
    for (size_t i = 0; i < after.bytes.size(); ++i)
        if (!after.InRoi(i) && after.bytes[i] != before.bytes[i]) {
            ADD_FAILURE() << "byte " << i << " outside the region changed";
            return;
        }
}

} // namespace qv::test
