/*
 * Checks the mappings from language codes, older numeric codes, engine indexes and locale names to
 * the program's language ids and names, mostly through tables of input and expected result. The
 * fixture tests then run the whole path: environment variables give a list of preferred languages,
 * its first entry gives an id, and an unlisted language falls back on the strings table and the
 * edition. Those tests share process-wide state (the environment, the loaded strings and the
 * edition flag), so each sets what it depends on first.
 */
#include "core/lang/LanguageIds.h"

#include <gtest/gtest.h>

#include "core/Localization.h"
#include "core/lang/PreferredLanguages.h"
#include "core/services/ShellGlobals.h"
#include "support/TempHome.h"
#include "../support/FakeCoreServices.h"
#include "support/ScopedEnv.h"

namespace {

TEST(LanguageIds, PreferredLanguagePrefixes)
{
    struct Case {
        const char* code;
        int id;
    };
    // A region after the language does not matter, but Chinese needs its script: "zh-Hans-CN"
    // gives 2, while plain "zh" gives 0, the result for an unlisted language. "no", "nb" and "nn"
    // share 307.
    const Case cases[] = {
        {"en", 10},      {"en-GB", 10},   {"ja", 1},      {"ja-JP", 1},   {"zh-Hans", 2}, {"zh-Hans-CN", 2},
        {"zh-Hant-TW", 3}, {"ko", 4},     {"de-AT", 11},  {"fr-CA", 12},  {"it", 13},     {"es-419", 14},
        {"pt-BR", 15},   {"ru", 16},      {"tr", 17},     {"ar", 100},    {"id", 200},    {"th", 201},
        {"vi", 202},     {"cs", 300},     {"da", 301},    {"nl-BE", 302}, {"fi", 304},    {"el", 305},
        {"hu", 306},     {"no", 307},     {"nb-NO", 307}, {"nn", 307},    {"pl", 308},    {"ro", 309},
        {"sv-SE", 310},  {"zh", 0},       {"he", 0},      {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qv::LanguageIDForPreferredLanguage(c.code), c.id) << c.code;
}

TEST(LanguageIds, ClassicCodesAndEngineIndexes)
{
    // Codes between and beyond the listed ones, such as 4 and 34, give 0 and not a neighbour's id.
    const std::pair<int, int> classic[] = {{0, 10}, {1, 12}, {2, 11}, {3, 13}, {6, 14}, {8, 15}, {11, 1},
                                           {19, 3}, {23, 4}, {32, 16}, {33, 2}, {4, 0},  {-1, 0}, {34, 0}};
    for (auto [code, id] : classic)
        EXPECT_EQ(qv::getResourceLanguageID(code), id) << code;

    const std::pair<int, int> engine[] = {{0, 1},  {1, 10}, {2, 12}, {3, 11}, {4, 13}, {5, 14}, {6, 2},
                                          {7, 3},  {8, 4},  {9, 16}, {10, 15}, {11, 0}, {-1, 0}};
    for (auto [index, id] : engine)
        EXPECT_EQ(qv::getConfigValueFromExtAppLanguageIndex(index), id) << index;

    // The OCR module's answer wins when it has one.
    qv::test::FakeScanController sc;
    sc.sdkIndex = 3;
    sc.sdkId = 305;
    // The table alone would give 11 for index 3. Index 4, for which the fake has no answer, still
    // gets the table's 13.
    EXPECT_EQ(qv::getConfigValueFromExtAppLanguageIndex(3), 305);
    EXPECT_EQ(qv::getConfigValueFromExtAppLanguageIndex(4), 13);
}

TEST(LanguageIds, LocaleNamesBecomePreferredLanguages)
{
    struct Case {
        const char* name;
        const char* code;
    };
    // The encoding and the "@" modifier are dropped. For Chinese the territory selects the script,
    // so zh_TW becomes zh-Hant.
    const Case cases[] = {{"de_DE.UTF-8", "de-DE"}, {"zh_TW.UTF-8", "zh-Hant"}, {"zh_CN", "zh-Hans"},
                          {"nb_NO.UTF-8@euro", "nb-NO"}, {"ja", "ja"}, {"C", ""}, {"POSIX", ""}, {"C.UTF-8", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(qv::PreferredLanguageFromLocaleName(c.name), c.code) << c.name;
}

class CurrentLanguage : public qv::test::TempHomeTest {
protected:
    void SetUp() override
    {
        // The locale of the machine running the tests must not leak in, so all four variables are
        // cleared first.
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            env.Set(v, std::nullopt);
        env.Set("QV_RESOURCES_DIR", (home.path() / "res").string());
        qv::test::WriteFile(home.path() / "res/strings/Lang.strings", "\"AppLanguage\" = \"2\";\n");
        // The strings are loaded again only after the variable and the table are in place;
        // otherwise the lookups would still see the earlier table.
        qv::ReloadLocalizedStrings();
    }
    void TearDown() override { qv::g_bIsEnglishLanguageVersion = true; }
    ~CurrentLanguage() override { qv::ReloadLocalizedStrings(); } // after env restored QV_RESOURCES_DIR
    qv::test::ScopedEnv env;
};

TEST_F(CurrentLanguage, FirstPreferredLanguageDecides)
{
    setenv("LANGUAGE", "nb_NO:en", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    // LANGUAGE goes before LANG, and its first entry "nb_NO" decides: 307, not 11 for German.
    EXPECT_EQ(qv::getCurrentOSLanguageID(), 307);
    unsetenv("LANGUAGE");
    EXPECT_EQ(qv::getCurrentOSLanguageID(), 11);
    setenv("LC_ALL", "pt_BR.UTF-8", 1);
    // LC_ALL overrides LANG, which still says German.
    EXPECT_EQ(qv::getCurrentOSLanguageID(), 15);

    // Without a locale in force LANGUAGE is not heeded, as by the rest of the desktop.
    setenv("LANGUAGE", "de_DE:fr", 1);
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        setenv("LC_ALL", locale, 1);
        EXPECT_TRUE(qv::PreferredLanguages().empty()) << locale;
    }
    unsetenv("LC_ALL");
    unsetenv("LANG");
    EXPECT_TRUE(qv::PreferredLanguages().empty());
    setenv("LANG", "it_IT.UTF-8", 1);
    // The entries of LANGUAGE come first, in their order, and the locale's own language is added
    // at the end.
    EXPECT_EQ(qv::PreferredLanguages(), (std::vector<std::string>{"de-DE", "fr", "it-IT"}));
}

TEST_F(CurrentLanguage, UnlistedLanguageFallsBackByEdition)
{
    // Hebrew maps to 0, which sends the lookup to the fallback.
    setenv("LANG", "he_IL.UTF-8", 1);
    qv::test::FakeScanController sc;
    qv::g_bIsEnglishLanguageVersion = true;
    EXPECT_EQ(qv::getCurrentOSLanguageID(), 10); // "AppLanguage" 2 is German, but no German package
    sc.installedPacks = {11};
    EXPECT_EQ(qv::getCurrentOSLanguageID(), 11);
    qv::g_bIsEnglishLanguageVersion = false;
    // The other edition falls back to Japanese (1) even though the German package is still
    // installed.
    EXPECT_EQ(qv::getCurrentOSLanguageID(), 1);

    qv::g_bIsEnglishLanguageVersion = true;
    qv::test::WriteFile(home.path() / "res/strings/Lang.strings", "\"Other\" = \"x\";\n");
    qv::ReloadLocalizedStrings();
    EXPECT_EQ(qv::getCurrentOSLanguageID(), 10); // no "AppLanguage" at all
}

TEST(LanguageNames, ToLongAndOldNames)
{
    struct Case {
        const char* in; // null: no name
        const char* longName;
        const char* oldName;
    };
    // The two conversions treat unknown spellings differently: "JAPANESE" stays as it is as a long
    // name but becomes "jp" as an old one. "Deutsch" passes through both unchanged, and no name at
    // all counts as English.
    const Case cases[] = {
        {"en-US", "English", "en"},     {"zh-Hans-CN", "zh_CN", "zh_CN"}, {"zh-Hant", "zh_TW", "zh_TW"},
        {"ja", "Japanese", "jp"},       {"de", "German", "de"},           {"pt-BR", "Portuguese", "pt-BR"},
        {"JAPANESE", "JAPANESE", "jp"}, {"english", "English", "en"},     {"French", "French", "fr"},
        {"Deutsch", "Deutsch", "Deutsch"}, {"ko", "Korean", "ko"},        {nullptr, "English", "en"},
    };
    for (const auto& c : cases) {
        std::string in = c.in ? c.in : "";
        const std::string* p = c.in ? &in : nullptr;
        EXPECT_EQ(qv::ConvertLanguageString(p), c.longName) << (c.in ? c.in : "null");
        EXPECT_EQ(qv::ConvertOldLanguageString(p), c.oldName) << (c.in ? c.in : "null");
    }
}

} // namespace
