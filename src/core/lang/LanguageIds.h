// The four ways the system names a language: the user's preferred languages ("en",
// "zh-Hans"), the classic language codes of the bundle's "AppLanguage" text, the
// product's language ids (shared by settings, OCR and logging) and the older names of the
// extension-application files ("English", "jp", "zh_CN"). Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Product language ids.
enum QVLanguageID : int {
    kLangJapanese = 1,
    kLangChineseSimplified = 2,
    kLangChineseTraditional = 3,
    kLangKorean = 4,
    kLangEnglish = 10,
    kLangGerman = 11,
    kLangFrench = 12,
    kLangItalian = 13,
    kLangSpanish = 14,
    kLangPortuguese = 15,
    kLangRussian = 16,
    kLangTurkish = 17,
    kLangArabic = 100,
    kLangIndonesian = 200,
    kLangThai = 201,
    kLangVietnamese = 202,
    kLangCzech = 300,
    kLangDanish = 301,
    kLangDutch = 302,
    kLangFinnish = 304,
    kLangGreek = 305,
    kLangHungarian = 306,
    kLangNorwegian = 307,
    kLangPolish = 308,
    kLangRomanian = 309,
    kLangSwedish = 310,
};

// The product id of a classic language code; 0 for an unlisted code.
int getResourceLanguageID(int classicCode);
// The product id of a preferred-language code by its prefix; 0 when none matches.
int LanguageIDForPreferredLanguage(std::string_view code);
// The product id of the user's first preferred language, with the edition's fall-backs.
int getCurrentOSLanguageID();
// The id the OCR module reports for an engine language index, else the fixed table.
int getConfigValueFromExtAppLanguageIndex(int index);
// A preferred-language code as the long name of the extension-application files
// ("English", "zh_CN"); other names are returned unchanged. Null counts as "English".
std::string ConvertLanguageString(const std::string* name);
// An old file's language name as the short code ("jp", "en", "zh_CN"); others unchanged.
// Null counts as "English".
std::string ConvertOldLanguageString(const std::string* name);

} // namespace qv
