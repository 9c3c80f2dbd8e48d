// The profiles the store adds for known applications: at a first reset, one per installed
// and registered application of a fixed table; later, one per entry of the bundle's
// extension-application lists that asks for a profile. Main thread, store open.
#pragma once

#include <cstdint>

#include "core/ResultCodes.h"

namespace qv::settings {

// Adds the first-reset profiles to the current family of device type t.
void AddFirstResetProfiles(uint8_t t);
// autoAddProfile for "Contents/ExtAppList.plist" and "Contents/ExtAppList2.plist"; the
// result of the second.
QVResult AutoAddBundleListProfiles(uint8_t t);
QVResult autoAddProfile(uint8_t t, const char* listFile, const char* listKey);

} // namespace qv::settings
