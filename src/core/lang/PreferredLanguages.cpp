#include "core/lang/PreferredLanguages.h"

#include <cstdlib>

namespace qv {

std::string PreferredLanguageFromLocaleName(std::string_view name)
{
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return {};
    std::string lang(name.substr(0, name.find('_')));
    std::string region = name.find('_') == std::string_view::npos ? "" : std::string(name.substr(name.find('_') + 1));
    // Chinese is named by script, not by region, in the preferred-language form.
    if (lang == "zh") {
        if (region == "TW" || region == "HK" || region == "MO" || region == "Hant")
            return "zh-Hant";
        return "zh-Hans";
    }
    return region.empty() ? lang : lang + "-" + region;
}

std::vector<std::string> PreferredLanguages()
{
    std::vector<std::string> out;
    auto add = [&out](std::string_view localeName) {
        std::string code = PreferredLanguageFromLocaleName(localeName);
        if (!code.empty())
            out.push_back(std::move(code));
    };
    std::string_view locale;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    // LANGUAGE lists several languages, but the desktop heeds it only when a locale is in
    // force at all: under "C" every program speaks English whatever LANGUAGE says.
    const char* language = std::getenv("LANGUAGE");
    if (language && *language && !PreferredLanguageFromLocaleName(locale).empty()) {
        std::string_view list(language);
        while (!list.empty()) {
            size_t colon = list.find(':');
            add(list.substr(0, colon));
            list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
        }
    }
    add(locale);
    return out;
}

} // namespace qv
