// The user's preferred languages in the platform's form ("en-GB", "zh-Hans", "nb-NO"),
// taken from LANGUAGE, then LC_ALL, LC_MESSAGES and LANG. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::vector<std::string> PreferredLanguages();
// One POSIX locale name ("zh_TW.UTF-8", "pt_BR@euro") as a preferred-language code
// ("zh-Hant", "pt-BR"); empty for "C" and "POSIX".
std::string PreferredLanguageFromLocaleName(std::string_view name);

} // namespace qv
