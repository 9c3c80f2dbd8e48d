// The band image every middle stage of the overhead pipeline takes for input and output.
#pragma once

#include <cstdint>

struct _R7QIMG {
    uint8_t* pbyImage = nullptr; // the band's first line
    int32_t nBitsPerSample = 8;
    int32_t nPlaneType = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nBytesPerLine = 0;
    uint32_t nImageSize = 0;
    int32_t nXResolution = 0;
    int32_t nYResolution = 0;
    int32_t nReserved[4] = {};
};
