// The application's localised texts: every text shown to the user is a key looked up in
// the English key tables ("*.strings" files under resources/strings/), falling back to the
// key itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The text for key, or nullopt when no table has the key.
std::optional<std::string> FindLocalizedString(std::string_view key);
// The text for key, or the key itself when no table has it.
std::string LocalizedString(std::string_view key);
// Fills a localised format: "%@" takes the next argument, "%n$@" argument n, "%%" a percent.
std::string FillFormat(const std::string& format, const std::vector<std::string>& args);
// Reloads the tables (tests that point QV_RESOURCES_DIR elsewhere).
void ReloadLocalizedStrings();

// Parses one table in the .strings form: "key" = "value"; with \" \\ \n \t escapes and
// /* */ or // comments. Malformed lines are skipped. Exposed for tests.
bool ParseStringsTable(std::string_view text, void (*add)(void* ctx, std::string key, std::string value), void* ctx);

} // namespace qv
