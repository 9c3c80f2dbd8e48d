// Helpers of the strip-encoder and image-correction tests: the image plug-in loaded as the
// application loads it, synthetic pages, and djpeg as the outside decoder.
#pragma once

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/apps/BundlePaths.h"
#include "core/services/ShellGlobals.h"

namespace qv::test {

// Opens the built plug-in once for the process, as start-up does.
inline bool LoadImagingPlugIn()
{
    if (!gIPPDylib_MiniDriver)
        gIPPDylib_MiniDriver = ::dlopen(BundleFile("Contents/PlugIns/libIPP_dlib_ext_v7_0.so").c_str(), RTLD_NOW);
    return gIPPDylib_MiniDriver != nullptr;
}

// A page with edges, gradients and fine detail in every channel, so every block of every
// strip carries its own data.
inline std::vector<uint8_t> SyntheticPage(uint32_t width, uint32_t height, uint32_t seed = 1)
{
    std::vector<uint8_t> px(size_t(width) * height * 3);
    uint32_t noise = seed * 2654435761u;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &px[(size_t(y) * width + x) * 3];
            const bool stroke = ((x / 23) + (y / 17)) % 5 == 0;
            p[0] = stroke ? 20 : uint8_t((x * 255) / (width ? width : 1));
            p[1] = stroke ? 30 : uint8_t((y * 255) / (height ? height : 1));
            p[2] = uint8_t(((x ^ y) & 0x3F) + (noise >> 28));
        }
    return px;
}

struct Decoded {
    int exitCode = -1;
    std::string stderrText;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs djpeg on the stream and reads back its PPM.
inline Decoded Djpeg(const std::vector<uint8_t>& jpeg)
{
    static int counter = 0;
    const std::string base = ::testing::TempDir() + "escape_jpeg_" + std::to_string(::getpid()) + "_" +
                             std::to_string(counter++);
    {
        std::ofstream out(base + ".jpg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    }
    const std::string cmd = "djpeg -ppm -outfile '" + base + ".ppm' '" + base + ".jpg' 2> '" + base + ".err'";
    Decoded d;
    const int status = std::system(cmd.c_str());
    d.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> err = ReadFile(base + ".err");
    d.stderrText.assign(err.begin(), err.end());
    const std::vector<uint8_t> ppm = ReadFile(base + ".ppm");
    unsigned w = 0, h = 0, maxv = 0;
    int consumed = 0;
    if (!ppm.empty() &&
        std::sscanf(reinterpret_cast<const char*>(ppm.data()), "P6 %u %u %u%n", &w, &h, &maxv, &consumed) == 3) {
        d.width = w;
        d.height = h;
        const size_t start = size_t(consumed) + 1;
        if (ppm.size() >= start)
            d.rgb.assign(ppm.begin() + std::ptrdiff_t(start), ppm.end());
    }
    std::remove((base + ".jpg").c_str());
    std::remove((base + ".ppm").c_str());
    std::remove((base + ".err").c_str());
    return d;
}

} // namespace qv::test
