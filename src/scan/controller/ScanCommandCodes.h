// The scan commands the menus and extension applications send to the scan job
// controller: each code names a device slot, a scan type (0 the settings' side, 1 both
// sides, 2 front only) and a start mode (0 as the settings say, 1 normal, 2 eScan).
#pragma once

#include <cstdint>
#include <optional>

namespace qv {

struct ScanCommand {
    uint32_t code;
    uint8_t slot;
    uint32_t scanType;
    int32_t startMode;
};

// The scan command of code, or nothing for any other code.
std::optional<ScanCommand> FindScanCommand(uint32_t code);

} // namespace qv
