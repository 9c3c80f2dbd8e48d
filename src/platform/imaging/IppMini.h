// The image plug-in library's primitive exports ("IPPMini_..."): the records they take and
// the function types the overhead scanner's band pipeline looks up by name. The plug-in
// defines them; callers only ever reach them through dlsym. docs/imaging-plugin.md pins what
// each computes.
#pragma once

#include <cstdint>

extern "C" {

struct IppMiniSize {
    int width;
    int height;
};

struct IppMiniPoint {
    int x;
    int y;
};

struct IppMiniRect {
    int x;
    int y;
    int width;
    int height;
};

// Opaque state of the bilateral filter, laid out by the plug-in inside a buffer whose size
// the plug-in gives.
struct IppMiniBilateralState;

} // extern "C"

namespace qv::ippmini {

// Status codes: 0 success, negatives for refused arguments.
inline constexpr int kOk = 0;
inline constexpr int kErrBadArg = -5;
inline constexpr int kErrSize = -6;
inline constexpr int kErrNullPtr = -8;
inline constexpr int kErrStep = -14;
inline constexpr int kErrInterpolation = -22;
inline constexpr int kErrMaskSize = -33;
inline constexpr int kErrAnchor = -34;
inline constexpr int kErrMemory = -9;

inline constexpr int kInterLinear = 2;       // the one resize interpolation offered
inline constexpr int kBilateralGauss = 100;  // the one bilateral filter kind offered

using ResizeFn = int (*)(const uint8_t* src, IppMiniSize srcSize, int srcStep, IppMiniRect srcRoi, uint8_t* dst,
                         int dstStep, IppMiniSize dstRoi, double xFactor, double yFactor, int interpolation);
using FilterBoxInPlaceFn = int (*)(uint8_t* srcDst, int step, IppMiniSize roi, IppMiniSize mask, IppMiniPoint anchor);
using Filter32fFn = int (*)(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppMiniSize roi,
                            const float* kernel, IppMiniSize kernelSize, IppMiniPoint anchor);
using MallocC3Fn = uint8_t* (*)(int width, int height, int* step);
using FreeFn = void (*)(void* p);
using CopyC3P3Fn = int (*)(const uint8_t* src, int srcStep, uint8_t* const dst[3], int dstStep, IppMiniSize roi);
using CopyP3C3Fn = int (*)(const uint8_t* const src[3], int srcStep, uint8_t* dst, int dstStep, IppMiniSize roi);
using BilateralBufSizeFn = int (*)(int filterType, IppMiniSize maxRoi, IppMiniSize maxKernel, int* bufferSize);
using BilateralInitFn = int (*)(int filterType, IppMiniSize kernel, float valSquareSigma, float posSquareSigma,
                                int stepInKernel, IppMiniBilateralState* state);
using BilateralFn = int (*)(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppMiniSize roi,
                            IppMiniSize kernel, IppMiniBilateralState* state);
using SignalMallocFn = uint8_t* (*)(int length);
using RgbToYuvFn = int (*)(const uint8_t* src, int srcStep, uint8_t* const dst[3], int dstStep, IppMiniSize roi);
using YuvToRgbFn = int (*)(const uint8_t* const src[3], int srcStep, uint8_t* dst, int dstStep, IppMiniSize roi);
using RankFilterFn = int (*)(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppMiniSize roi,
                             IppMiniSize mask, IppMiniPoint anchor);

// The plug-in's own filters of interleaved RGB images (3 x width bytes a line).
using DeosNrRGBFn = int (*)(const uint8_t* src, uint8_t* dst, int width, int height, int radius, int level);
using Convolution24Fn = int (*)(const uint8_t* src, uint8_t* dst, int width, int height, int radius,
                                const float* kernels);
using Convolution24MonoFilterFn = void (*)(const uint8_t* src, uint8_t* dst, int width, int height, int radius,
                                           const float* kernel);

} // namespace qv::ippmini
