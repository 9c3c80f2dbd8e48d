// Values of the application's information file ("Info.plist" among the bundle's
// resources), read once per call: the few keys the settings store needs from it.
// Threads: any thread.
#pragma once

#include <optional>
#include <string>

namespace qv::settings {

// The string under key; nullopt when the file, the key or a string value is missing.
std::optional<std::string> MainBundleInfoString(const std::string& key);
// The main bundle's identifier: the settings store's preferences domain.
std::string MainBundleIdentifier();

} // namespace qv::settings
