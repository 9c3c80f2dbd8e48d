// The system's product version as text, for the support information.
#pragma once

#include <optional>
#include <string>

namespace qv {

// The operating system's version ("12\n"), read from os-release with the trailing line
// end the callers expect; nullopt, logged, when it cannot be read.
std::optional<std::string> createOSVersion();
// The same from another os-release file.
std::optional<std::string> OSVersionFromFile(const std::string& osReleaseFile);

} // namespace qv
