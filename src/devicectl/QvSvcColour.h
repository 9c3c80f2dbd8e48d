// The image framework's colour-world and gamma-table calls that the device-control class
// makes: a colour world from a device profile file, and a gamma table from a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/ResultCodes.h"
#include "devicectl/QVDevCtlRecords.h"

namespace qv {

// A device profile of one hardware type, ready for transforms into sRGB.
struct QVColorWorld {
    void* transform = nullptr; // the colour engine's transform
    int hardwareType = -1;
};

// A gamma table: 256 entries for one channel, or three channels one after the other.
struct GAMMA_LUT {
    std::vector<uint8_t> table;
};

// Any thread. 0 and a new world, or 0xF0000001 when the profile cannot be read.
QVResult QvSvcCreateCWfromDevClrProfile(QVColorWorld** world, const std::filesystem::path& profile,
                                        int hardwareType);
void QvSvcDisposeColorWorld(QVColorWorld* world);
// Any thread. 0 and a new table, or 0xF0000001 for a missing file or one not 256 or 768 bytes long.
QVResult QvSvcReadGammaLUT(GAMMA_LUT** lut, const std::filesystem::path& file);
// Null is ignored.
void QvSvcReleaseGammaLUT(GAMMA_LUT* lut);

} // namespace qv
