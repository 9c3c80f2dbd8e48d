// Gamma table of the first-generation scanners; see GammaLut.h.
#include "drivers/cmdblock/GammaLut.h"

#include <cmath>

namespace qv::cmdblock {

void MakeLUTTable(uint8_t (&table)[256])
{
    for (int i = 0; i < 255; ++i) {
        const int v = int(255.0 * std::pow(i / 255.0, 1.0 / 1.8) + 0.5);
        table[i] = uint8_t(v > 255 ? 255 : v);
    }
    table[255] = 255;
}

} // namespace qv::cmdblock
