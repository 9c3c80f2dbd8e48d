// The check of a result-file name that the user typed in the rename panel. Plain function,
// any thread; the caller shows the refusal.
#pragma once

#include <optional>
#include <string_view>

namespace qv {

// Name limits of the rename panel: characters (UTF-16 units, as the panel counts them) and
// UTF-8 bytes of the name plus the extension, kept below what file systems allow.
inline constexpr size_t kRenameMaxChars = 239;
inline constexpr size_t kRenameMaxBytes = 254;

// The localisation key of the message that refuses name (UTF-8) with extension (no dot),
// or nullopt when the name is accepted: "InputFileName" for an empty or blank name,
// "RenameContextLength" for a name too long, "RenameContextNameError" for a leading "."
// or a "/" or ":" anywhere.
std::optional<std::string_view> FileNameRefusalKey(std::string_view name, std::string_view extension);

// The number of UTF-16 units of a UTF-8 text (a malformed byte counts as one unit).
size_t Utf16Length(std::string_view utf8);

} // namespace qv
