// The frame facts of a JPEG stream that a PDF image needs (size, components, precision),
// read from its markers without decoding. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::platform {

struct JpegFacts {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;       // 1 grey, 3 colour, 4 CMYK
    int bitsPerComponent = 0; // 8 (12-bit streams are refused)
    bool adobeInverted = false; // a CMYK stream with an Adobe marker stores inverted values
};

// Reads the frame header of the stream in data (the whole stream or its first bytes).
// False for anything that is not a baseline or progressive 8-bit JPEG with 1, 3 or 4
// components and a non-zero size, or whose frame header lies past size.
bool ReadJpegFacts(const uint8_t* data, size_t size, JpegFacts* facts);

} // namespace qv::platform
