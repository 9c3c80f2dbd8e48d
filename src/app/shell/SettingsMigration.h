// doUpdateV10L10Plist: brings the application's settings domain written by older versions
// up to the current layout ("Plist New Version" 6330). Main thread, before the settings
// store first opens.
#pragma once

#include "platform/plist/PlistValue.h"

namespace qv::settings {
class PreferencesDomain;
}

namespace qv::app {

inline constexpr int kMigratedPlistVersion = 6330;

// The changes for a domain as it is (a dictionary): the keys to write, "Plist New Version"
// among them. An empty domain gets only the version.
platform::PlistDictionary MigrationChanges(const platform::PlistDictionary& domain);

// Applies MigrationChanges to the domain and synchronises it.
void doUpdateV10L10Plist(settings::PreferencesDomain& domain);

} // namespace qv::app
