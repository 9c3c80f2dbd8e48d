// What every source of the image plug-in shares: the export marker and the argument checks
// of the primitives, which all take a source pointer at the region's first pixel and line
// steps in bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/imaging/IppMini.h"

#define QV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace qv::plugin {

inline bool PositiveSize(IppMiniSize s)
{
    return s.width > 0 && s.height > 0;
}

// A rank or box mask must be positive and its anchor inside it.
inline int CheckMask(IppMiniSize mask, IppMiniPoint anchor)
{
    if (!PositiveSize(mask))
        return ippmini::kErrMaskSize;
    if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask.width || anchor.y >= mask.height)
        return ippmini::kErrAnchor;
    return ippmini::kOk;
}

inline uint8_t SaturateRound(float v)
{
    if (!(v > 0.f))
        return 0;
    if (v >= 254.5f)
        return 255;
    return uint8_t(int(v + 0.5f));
}

// Interleaved RGB on one side, three planes of one step on the other.
template <typename Interleaved, typename Planes>
int CheckInterleavedAndPlanes(Interleaved c3, int c3Step, Planes planes, int planeStep, IppMiniSize roi)
{
    if (!c3 || !planes || !planes[0] || !planes[1] || !planes[2])
        return ippmini::kErrNullPtr;
    if (!PositiveSize(roi))
        return ippmini::kErrSize;
    if (c3Step < roi.width * 3 || planeStep < roi.width)
        return ippmini::kErrStep;
    return ippmini::kOk;
}

} // namespace qv::plugin
