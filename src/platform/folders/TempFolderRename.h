// Renaming within the temporary folder, reached as RemoveFromTempFolder reaches it.
#pragma once

#include <filesystem>
#include <string>

namespace qv::platform {

// Renames relative's last name to newName (one plain name) in the same folder, through the
// temporary folder as opened and checked to be ours, never following a link. False when
// nothing was renamed.
bool RenameInTempFolder(const std::filesystem::path& relative, const std::string& newName);

} // namespace qv::platform
