// Icon files by theme name, as the icon-theme rules place them: hicolor first, then the
// other installed themes, then pixmaps; the largest size wins. Any thread.
#pragma once

#include <filesystem>
#include <string>

namespace qv::platform {

// The file of an icon name, or the name itself when it is an existing absolute file;
// empty when none is found.
std::filesystem::path FindIconFile(const std::string& iconName);

} // namespace qv::platform
