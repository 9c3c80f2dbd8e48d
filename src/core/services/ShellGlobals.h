// Values the application delegate settles at start-up and the lower layers read.
#pragma once

#include <cstdint>

namespace qv {

// False when the bundle's "version.plist" says "InstallType" "JP"; true otherwise.
extern bool g_bIsEnglishLanguageVersion;
// This computer's host id (getHostId), kept by the delegate; sent with every Wi-Fi reservation.
extern uint64_t g_uiHostID;

} // namespace qv
