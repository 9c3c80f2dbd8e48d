// The image framework's colour-world and gamma-table calls as the device classes make them:
// paths as std::filesystem::path and the system's result codes.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/ResultCodes.h"
#include "devicectl/QVDevCtlRecords.h"
#include "platform/imaging/QvColorWorld.h"

namespace qv {

using ::QvSvcDisposeColorWorld;
using ::QvSvcReleaseGammaLUT;

// Any thread. 0 and a new world, or 0xF0000001 when the profile cannot be read.
inline QVResult QvSvcCreateCWfromDevClrProfile(QVColorWorld** world, const std::filesystem::path& profile,
                                               int hardwareType)
{
    return ::QvSvcCreateCWfromDevClrProfile(world, profile.c_str(), uint8_t(hardwareType)) == 0 ? 0 : kQVErrGeneral;
}

// Any thread. 0 and a new table, or 0xF0000001 for a missing or malformed file.
inline QVResult QvSvcReadGammaLUT(GAMMA_LUT** lut, const std::filesystem::path& file)
{
    return ::QvSvcReadGammaLUT(file.c_str(), lut) == 0 ? 0 : kQVErrGeneral;
}

} // namespace qv
