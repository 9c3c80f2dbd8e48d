// The rule of profile names shared by the save-settings window and the profile manager.
#pragma once

#include <string>

namespace qv::ui {

inline constexpr int kMaxProfileNameLength = 32;

// Trimmed of blanks at both ends, 1 to 32 characters.
bool IsValidProfileName(const std::string& name);

} // namespace qv::ui
