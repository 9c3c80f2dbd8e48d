// The command of a desktop entry's Exec line as an argument array (never handed to a shell).
#pragma once

#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace qv::platform {

// Splits an Exec value the way the desktops do: blanks separate arguments; quotes group,
// with \" \` \$ \\ escapes inside double quotes. Field codes (%F %U ...) stay as they
// stand. An empty list for a blank line, nullopt for a badly quoted one.
std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec);

} // namespace qv::platform
