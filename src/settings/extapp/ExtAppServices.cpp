#include "settings/extapp/ExtAppServices.h"

#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>

#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

namespace {

bool HasPrefix(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The engine's language order as product language ids.
int LanguageIdFromIndex(int index)
{
    static const int kIds[] = {1, 10, 12, 11, 13, 14, 2, 3, 4, 16, 15};
    return index >= 0 && index < static_cast<int>(std::size(kIds)) ? kIds[index] : 0;
}

long MapOr(long v, std::initializer_list<std::pair<long, long>> table)
{
    for (auto [from, to] : table)
        if (v == from)
            return to;
    return v;
}

long PaperSizeForW730(long v)
{
    return MapOr(v, {{1, 1}, {2, 4}, {3, 5}, {4, 6}, {5, 8}, {6, 9}, {7, 10}, {8, 11}, {9, 12}, {10, 14}, {11, 2},
                     {12, 3}, {13, 7}, {14, 13}});
}

long CarrierSheetPaperSize(long mode, long v)
{
    if (mode == 1)
        return v >= 1 && v <= 3 ? v + 17 : 1;
    if (v >= 1 && v <= 8)
        return v + 1;
    if (v >= 9 && v <= 10)
        return v + 7;
    if (v >= 11 && v <= 16)
        return v - 1;
    return 1;
}

long PaperSizeToPopup(long v)
{
    return MapOr(v, {{1, 1}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10}, {9, 2}, {10, 3}});
}

long PaperSizeToPopupW730(long v)
{
    return MapOr(v, {{1, 1}, {2, 2}, {3, 6}, {4, 7}, {5, 8}, {6, 9}, {7, 10}, {8, 11}, {9, 12}, {10, 13}, {11, 14},
                     {12, 3}, {13, 4}, {14, 5}});
}

// The first entry of LANGUAGE, else the locale of messages, as a language code ("en-US").
std::optional<std::string> PreferredLanguage()
{
    std::string v;
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* e = std::getenv(var);
        if (e && *e) {
            v = e;
            break;
        }
    }
    v = v.substr(0, v.find(':'));
    v = v.substr(0, v.find('.'));
    v = v.substr(0, v.find('@'));
    if (v.empty() || v == "C" || v == "POSIX")
        return std::nullopt;
    for (char& c : v)
        if (c == '_')
            c = '-';
    return v;
}

std::string ConvertLanguageString(const std::string& name)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"en", "English"},    {"fr", "French"},  {"ja", "Japanese"}, {"de", "German"},
        {"es", "Spanish"},    {"it", "Italian"}, {"pt", "Portuguese"}, {"ru", "Russian"},
        {"ko", "Korean"},     {"zh-Hans", "zh_CN"}, {"zh-Hant", "zh_TW"}};
    for (auto [prefix, longName] : kNames)
        if (HasPrefix(name, prefix))
            return longName;
    return name;
}

std::string ConvertOldLanguageString(const std::string& name)
{
    if (HasPrefix(name, "ja"))
        return "jp";
    if (HasPrefix(name, "zh-Hans"))
        return "zh_CN";
    if (HasPrefix(name, "zh-Hant"))
        return "zh_TW";
    static const std::pair<const char*, const char*> kLong[] = {{"English", "en"}, {"French", "fr"},
                                                                {"Japanese", "jp"}, {"German", "de"},
                                                                {"Spanish", "es"}, {"Italian", "it"}};
    for (auto [longName, code] : kLong)
        if (strcasecmp(name.c_str(), longName) == 0)
            return code;
    for (const char* code : {"en", "fr", "de", "es", "it"})
        if (HasPrefix(name, code))
            return code;
    return name;
}

ExtAppHostServices MakeDefaults()
{
    ExtAppHostServices s;
    s.languageIdFromIndex = LanguageIdFromIndex;
    s.paperSizeToPopupIndex = PaperSizeToPopup;
    s.paperSizeToPopupIndexW730 = PaperSizeToPopupW730;
    s.paperSizeForW730 = PaperSizeForW730;
    s.carrierSheetPaperSize = CarrierSheetPaperSize;
    s.preferredLanguage = PreferredLanguage;
    s.convertLanguageString = ConvertLanguageString;
    s.convertOldLanguageString = ConvertOldLanguageString;
    s.findApplication = [](const std::string&, int* code) -> std::optional<std::filesystem::path> {
        if (code)
            *code = kApplicationNotFound;
        return std::nullopt;
    };
    s.localized = [](const std::string& key) { return LocalizedString(key); };
    return s;
}

} // namespace

ExtAppHostServices& ExtAppServices()
{
    static ExtAppHostServices services = MakeDefaults();
    return services;
}

std::optional<std::string> BundleIdentifierOfApp(const std::filesystem::path& app)
{
    std::filesystem::path info = app / "Contents" / "Info.plist";
    struct stat st {};
    // Another application's file: a regular file of sane size only.
    if (stat(info.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20))
        return std::nullopt;
    platform::PlistValue v;
    if (platform::ReadPlistFile(info, v) != platform::PlistFileError::None)
        return std::nullopt;
    const platform::PlistValue* id = v.find("CFBundleIdentifier");
    if (!id || !id->isString() || id->string()->empty())
        return std::nullopt;
    return *id->string();
}

} // namespace qv::settings
