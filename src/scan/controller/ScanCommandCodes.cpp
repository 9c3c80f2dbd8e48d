/*
 * Finds a command code in a fixed table and returns a copy of its entry.
 */
#include "scan/controller/ScanCommandCodes.h"

#include "core/services/MonitorBridge.h"

namespace qv {

std::optional<ScanCommand> FindScanCommand(uint32_t code)
{
    // Columns are code, slot, scan type and start mode: Essc means slot 1, front only, eScan.
    static constexpr ScanCommand kTable[] = {
        {FourCC("Dusc"), 1, 1, 0}, {FourCC("Sisc"), 1, 2, 0}, {FourCC("W7sc"), 2, 0, 0},
        {FourCC("Nssc"), 1, 2, 1}, {FourCC("Essc"), 1, 2, 2}, {FourCC("Nsc1"), 1, 0, 1},
        {FourCC("Esc1"), 1, 0, 2}, {FourCC("Nsc2"), 2, 0, 1}, {FourCC("Esc2"), 2, 0, 2},
    };
    for (const ScanCommand& c : kTable)
        if (c.code == code)
            return c;
    return std::nullopt;
}

} // namespace qv
