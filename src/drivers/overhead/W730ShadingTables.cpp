// The process-wide tables of the overhead scanner's shading step.
#include "drivers/overhead/W730ShadingRecords.h"

#include <mutex>

uint16_t g_wW730ShadingValue[256] = {};
uint8_t g_byNormalLUT[1024 + 65536] = {};
uint8_t* const g_pbyNormalLUT = g_byNormalLUT + 1024;
const int32_t g_ShiftBit[17] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4};

namespace qv::overhead {

void BuildNormalLUT()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = -1024; i < 65536; ++i)
            g_pbyNormalLUT[i] = uint8_t(i < 0 ? 0 : i > 255 ? 255 : i);
    });
}

void BuildShadingValues(uint8_t byLevel)
{
    const uint16_t v = byLevel < 100 ? 0xF600 : 0xD200;
    if (g_wW730ShadingValue[0] == v)
        return;
    for (int i = 2; i < 256; ++i)
        g_wW730ShadingValue[i] = uint16_t(v / i);
    g_wW730ShadingValue[1] = v;
    g_wW730ShadingValue[0] = v; // last: a reader that sees entry 0 sees the table built
}

} // namespace qv::overhead
