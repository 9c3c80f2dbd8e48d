// Helpers of the image-operation tests: decoding, owning handles and an outside check of
// JPEG streams with djpeg.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/imaging/ImgCv.h"
#include "platform/imaging/QvImage.h"
#include "platform/imaging/QvJpeg.h"

namespace qv::test {

// Image and description belong together and are freed together; either may be null after a failed
// decode.
struct Decoded {
    QvImgPtr image;
    QvDescPtr desc;
};

// A failure is recorded but does not stop the test, since a fatal assertion cannot be used in a
// function that returns a value. Callers that dereference the image should check it first.
inline Decoded Decode(const std::vector<uint8_t>& jpeg)
{
    Decoded d;
    ImageDescriptionHandle desc = nullptr;
    QVIMG* image = nullptr;
    EXPECT_EQ(0, QvSvcReadJPEG(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &desc, &image, 512));
    d.image.reset(image);
    d.desc.reset(desc);
    return d;
}

inline Decoded FromMat(const cv::Mat& m, uint32_t dpi)
{
    Decoded d;
    d.image.reset(qv::imaging::ImageFromMat(m));
    d.desc.reset(NewImageDescriptionHandle());
    QvImgDescribe(**d.desc, *d.image);
    (*d.desc)->hRes = (*d.desc)->vRes = dpi;
    return d;
}

// Width and height as djpeg decodes the stream; {-1, -1} when it cannot.
inline std::pair<int, int> DjpegSize(const uint8_t* data, size_t size)
{
    const auto dir = std::filesystem::temp_directory_path();
    // The process number keeps test programs running at the same time off each other's file.
    const auto in = dir / ("qv-djpeg-" + std::to_string(::getpid()) + ".jpg");
    {
        // The inner scope closes the file, so its bytes are written out before djpeg opens it.
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string cmd = "djpeg -pnm '" + in.string() + "' 2>/dev/null";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    int w = -1, h = -1;
    if (p) {
        char magic[3] = {};
        // A PNM stream starts with a magic word, the width and the height, for example P5 80 64.
        if (std::fscanf(p, "%2s %d %d", magic, &w, &h) != 3)
            w = h = -1;
        char buf[65536];
        // The pixels are read to the end and dropped. Closing the pipe early could end djpeg with
        // a write error, and its exit status would no longer speak for the stream.
        while (std::fread(buf, 1, sizeof buf, p) > 0) {
        }
        if (::pclose(p) != 0)
            w = h = -1;
    }
    std::filesystem::remove(in);
    return {w, h};
}

inline std::pair<int, int> DjpegSize(const std::vector<uint8_t>& v) { return DjpegSize(v.data(), v.size()); }

} // namespace qv::test
