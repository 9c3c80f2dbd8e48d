// The settings folder's trouble in the user's words: the folder and why it cannot be used
// (missing, read-only, full), so that one message says what to mend. Main thread.
#pragma once

#include <optional>
#include <string>

#include "core/ResultCodes.h"

namespace qv::app {

// The message for code when the settings folder is missing, read-only or on a full disk;
// nothing when the folder looks usable.
std::optional<std::string> SettingsFolderTroubleText(QVResult code);

} // namespace qv::app
