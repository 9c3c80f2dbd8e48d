// An 8-bit grey face whose pixel value is its column, so a crop shows where it started.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/imaging/QvImage.h"

namespace qv::test {

inline QVIMG* GreyRamp(uint32_t width, uint32_t height)
{
    QVIMG* img = QvImgCreate(width, height, 8);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            img->pPixels[size_t(y) * img->uiRowBytes + x] = uint8_t(x);
    return img;
}

} // namespace qv::test
