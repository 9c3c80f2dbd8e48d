// The display label of an extension application, from its information file, its bundle
// identifier or its file name.
// Threads: main thread only.
#pragma once

#include <string>

#include "core/ResultCodes.h"

namespace qv::settings {

// The information file is appLocation followed by infoPath, or infoPath alone when it is
// absolute. 0 with *label set, or 4097.
QVResult ExtAppGetLabel(const std::string& appLocation, const std::string& infoPath, std::string* label,
                        bool absolutePath);

} // namespace qv::settings
