// The mean of a rectangular mask over an interleaved RGB image, in place. The window of an
// output pixel (x, y) starts at (x - anchor.x, y - anchor.y) and reads the source as it was
// before the call; the mean is rounded half up.
#include <vector>

#include "PlugInExport.h"

using namespace qv::ippmini;

QV_PLUGIN_EXPORT int IPPMini_ippiFilterBox_8u_C3IR(uint8_t* srcDst, int step, IppMiniSize roi, IppMiniSize mask,
                                                   IppMiniPoint anchor)
{
    if (!srcDst)
        return kErrNullPtr;
    if (!qv::plugin::PositiveSize(roi))
        return kErrSize;
    if (step < roi.width * 3)
        return kErrStep;
    if (const int rc = qv::plugin::CheckMask(mask, anchor); rc != kOk)
        return rc;
    const int spanBytes = (roi.width + mask.width - 1) * 3;
    const int lines = roi.height + mask.height - 1;
    // Outputs overwrite lines that later windows still read: the source window is kept aside.
    std::vector<uint8_t> copy(size_t(spanBytes) * size_t(lines));
    uint8_t* first = srcDst - ptrdiff_t(anchor.y) * step - ptrdiff_t(anchor.x) * 3;
    for (int j = 0; j < lines; ++j) {
        const uint8_t* line = first + ptrdiff_t(j) * step;
        std::copy(line, line + spanBytes, copy.begin() + ptrdiff_t(j) * spanBytes);
    }
    const uint32_t area = uint32_t(mask.width) * uint32_t(mask.height);
    std::vector<uint32_t> column(static_cast<size_t>(spanBytes));
    for (int y = 0; y < roi.height; ++y) {
        std::fill(column.begin(), column.end(), 0u);
        for (int j = 0; j < mask.height; ++j) {
            const uint8_t* line = copy.data() + ptrdiff_t(y + j) * spanBytes;
            for (int x = 0; x < spanBytes; ++x)
                column[size_t(x)] += line[x];
        }
        uint8_t* out = srcDst + ptrdiff_t(y) * step;
        const int outBytes = roi.width * 3;
        for (int x = 0; x < outBytes; ++x) {
            uint32_t sum = 0;
            for (int i = 0; i < mask.width; ++i)
                sum += column[size_t(x + 3 * i)];
            out[x] = uint8_t((sum + area / 2) / area);
        }
    }
    return kOk;
}
