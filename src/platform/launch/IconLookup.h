// Icon files by theme name, as the icon-theme rules place them: hicolor first, then the
// other installed themes, then pixmaps; the largest size wins. The icons of a file's kind
// are the names GIO gives its content type. Any thread.
#pragma once

#include <filesystem>
#include <string>

namespace qv::platform {

// The file of an icon name, or the name itself when it is an existing absolute file;
// empty when none is found.
std::filesystem::path FindIconFile(const std::string& iconName);
// The icon file of what lies at path: the first found of the icons GIO names for its
// content type, else the generic folder or document icon; empty when path does not
// exist or no icon is found.
std::filesystem::path FindFileIconFile(const std::filesystem::path& path);

} // namespace qv::platform
