/*
 * Translates between system language codes, classic codes and product ids by scanning small
 * constant tables from the top, where the first matching row wins. The id look-ups answer 0 for no
 * match, which getCurrentOSLanguageID takes as the signal to try its next source, while the name
 * conversions hand an unmatched text back unchanged. The current language is not cached: each call
 * works it out again from the preferred languages, the edition flag, the bundle's text and the
 * installed language packs.
 */
#include "core/lang/LanguageIds.h"

#include <charconv>
#include <strings.h>

#include "core/Localization.h"
#include "core/lang/PreferredLanguages.h"
#include "core/services/ScanControllerServices.h"
#include "core/services/ShellGlobals.h"

namespace qv {
namespace {

struct Pair {
    int from;
    int to;
};

// The row {11, 1} turns classic code 11 into kLangJapanese, and {0, 10} turns 0 into kLangEnglish.
constexpr Pair kClassicCodes[] = {{0, 10}, {1, 12}, {2, 11}, {3, 13}, {6, 14}, {8, 15},
                                  {11, 1}, {19, 3}, {23, 4}, {32, 16}, {33, 2}};

// The order of the OCR engine's language list.
constexpr int kExtAppLanguageIndex[] = {1, 10, 12, 11, 13, 14, 2, 3, 4, 16, 15};

struct PrefixRow {
    const char* prefix;
    int id;
};

// Tested in this order, so "en-GB" is English and "zh-Hant-TW" traditional Chinese.
constexpr PrefixRow kPreferredPrefixes[] = {
    {"en", 10},  {"ja", 1},   {"fr", 12},  {"de", 11},  {"es", 14},  {"it", 13},      {"pt", 15},
    {"ru", 16},  {"ko", 4},   {"zh-Hans", 2}, {"zh-Hant", 3}, {"tr", 17}, {"ar", 100}, {"id", 200},
    {"th", 201}, {"vi", 202}, {"cs", 300}, {"da", 301}, {"nl", 302}, {"fi", 304},     {"el", 305},
    {"hu", 306}, {"no", 307}, {"nb", 307}, {"nn", 307}, {"pl", 308}, {"ro", 309},     {"sv", 310},
};

struct NameRow {
    const char* from;
    const char* to;
};

constexpr NameRow kLongNames[] = {
    {"en", "English"}, {"fr", "French"},  {"ja", "Japanese"},   {"de", "German"},
    {"es", "Spanish"}, {"it", "Italian"}, {"pt", "Portuguese"}, {"ru", "Russian"},
    {"ko", "Korean"},  {"zh-Hans", "zh_CN"}, {"zh-Hant", "zh_TW"},
};

constexpr NameRow kOldPrefixes[] = {{"ja", "jp"}, {"zh-Hans", "zh_CN"}, {"zh-Hant", "zh_TW"}};
constexpr NameRow kOldLongNames[] = {{"English", "en"}, {"French", "fr"},  {"Japanese", "jp"},
                                     {"German", "de"},  {"Spanish", "es"}, {"Italian", "it"}};
constexpr const char* kOldShortPrefixes[] = {"en", "fr", "de", "es", "it"};

// Case matters here. substr stops at the end of s, so a text shorter than the prefix simply
// compares unequal.
bool HasPrefix(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

} // namespace

int getResourceLanguageID(int classicCode)
{
    for (auto p : kClassicCodes)
        if (p.from == classicCode)
            return p.to;
    return 0;
}

int LanguageIDForPreferredLanguage(std::string_view code)
{
    for (auto row : kPreferredPrefixes)
        if (HasPrefix(code, row.prefix))
            return row.id;
    return 0;
}

// Only the first preferred language is tried; when no prefix fits it, later entries are not looked
// at and the edition decides.
int getCurrentOSLanguageID()
{
    auto languages = PreferredLanguages();
    if (!languages.empty())
        if (int id = LanguageIDForPreferredLanguage(languages.front()))
            return id;
    if (!g_bIsEnglishLanguageVersion)
        return kLangJapanese;
    auto appLanguage = FindLocalizedString("AppLanguage");
    if (!appLanguage)
        return kLangEnglish;
    int classic = 0;
    auto r = std::from_chars(appLanguage->data(), appLanguage->data() + appLanguage->size(), classic);
    if (r.ec != std::errc())
        return kLangEnglish;
    // An "AppLanguage" of "11" gives id 1, which is answered only when the service reports its
    // language pack installed; otherwise English is.
    int id = getResourceLanguageID(classic);
    if (id != 0 && g_pScanControllerServices && g_pScanControllerServices->isLanguagePackInstall(id))
        return id;
    return kLangEnglish;
}

// An id of 0 from the service counts as no answer. The table then maps index 1 to 10, and an index
// outside 0 to 10 gives 0.
int getConfigValueFromExtAppLanguageIndex(int index)
{
    if (g_pScanControllerServices)
        if (int id = g_pScanControllerServices->getLanguageIDByLanguageSDKID(index))
            return id;
    if (index < 0 || index >= int(std::size(kExtAppLanguageIndex)))
        return 0;
    return kExtAppLanguageIndex[index];
}

std::string ConvertLanguageString(const std::string* name)
{
    std::string_view n = name ? std::string_view(*name) : std::string_view("English");
    for (auto row : kLongNames)
        if (HasPrefix(n, row.from))
            return row.to;
    return std::string(n);
}

// Takes preferred-language codes first, then long names in any letter case, then bare prefixes:
// "ja-JP" and "JAPANESE" both become "jp", and "en-US" becomes "en".
std::string ConvertOldLanguageString(const std::string* name)
{
    std::string n = name ? *name : std::string("English");
    for (auto row : kOldPrefixes)
        if (HasPrefix(n, row.from))
            return row.to;
    for (auto row : kOldLongNames)
        if (strcasecmp(n.c_str(), row.from) == 0)
            return row.to;
    for (auto prefix : kOldShortPrefixes)
        if (HasPrefix(n, prefix))
            return prefix;
    return n;
}

} // namespace qv
