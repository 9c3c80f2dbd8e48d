/*
 * Checks that numbers are written and read with the separators of the locale named in
 * qv::g_strLocaleID or, while that is unset, of the locale the environment selects. The fixture
 * builds two locales once for its whole suite and points LOCPATH at them before a test runs. A
 * test must set g_strLocaleID before it calls a conversion, since the functions take no locale
 * argument and read that shared global. The last test stands outside the fixture because it needs
 * a LOCPATH where no locale exists, so it also runs where localedef cannot build them.
 */
#include "core/util/LocaleNumbers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/TempHome.h"
#include "support/ScopedEnv.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;

// Compiles the locales the cases need into a private folder (LOCPATH), so the tests do
// not depend on which locales the machine has generated.
class LocaleNumbers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new qv::test::TempHome;
        s_locales = s_dir->path() / "locales";
        fs::create_directories(s_locales);
        for (const char* name : {"de_DE", "en_US"}) {
            // The output name holds a slash, so localedef writes a plain folder at that path
            // instead of adding to the system archive. For de_DE the folder is
            // locales/de_DE.UTF-8, the name the cases use.
            std::string cmd = "localedef -i " + std::string(name) + " -f UTF-8 '" + (s_locales / name).string() +
                              ".UTF-8' >/dev/null 2>&1";
            // The command stands left of the &&, so en_US is still built after de_DE failed, and
            // one failure keeps s_built false.
            s_built = std::system(cmd.c_str()) == 0 && s_built;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_built)
            GTEST_SKIP() << "localedef could not build de_DE and en_US (package locales)";
        env.Set("LOCPATH", s_locales.string());
        // LC_ALL outranks LC_NUMERIC and LANG, so a value from the machine would decide the locale
        // whenever g_strLocaleID is unset.
        env.Set("LC_ALL", std::nullopt);
#if defined(__SANITIZE_ADDRESS__)
        // glibc's newlocale leaks its copy of LOCPATH's folder list on every call.
        __lsan_disable();
#endif
    }
    void TearDown() override
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        // The ID is a process-wide global; left set, it would decide the locale of later tests
        // too.
        qv::g_strLocaleID.reset();
    }

    qv::test::ScopedEnv env;

    static inline qv::test::TempHome* s_dir = nullptr;
    static inline fs::path s_locales;
    // Starts true because the loop in SetUpTestSuite can only turn it false.
    static inline bool s_built = true;
};

TEST_F(LocaleNumbers, FormatsAndParsesInTheLocale)
{
    struct Case {
        const char* locale;
        double value;
        uint8_t digits;
        const char* text;
    };
    // Written text carries no grouping marks: 1234.5 becomes "1234,5" in de_DE, not "1.234,5".
    // With 0 digits the value is rounded, so 11.69 gives "12".
    const Case cases[] = {
        {"de_DE.UTF-8", 1234.5, 1, "1234,5"}, {"de_DE.UTF-8", 8.5, 2, "8,50"},  {"en_US.UTF-8", 8.5, 2, "8.50"},
        {"C", 1234.5, 1, "1234.5"},           {"de_DE.UTF-8", -0.25, 2, "-0,25"}, {"en_US.UTF-8", 11.69, 0, "12"},
    };
    for (const auto& c : cases) {
        qv::g_strLocaleID = c.locale;
        EXPECT_EQ(qv::CreateStringWithDouble(c.value, c.digits), c.text) << c.locale;
        std::string text = c.text;
        // Text without decimals has lost the fraction ("12" reads back as 12, not 11.69), so only
        // the other cases make the round trip.
        if (c.digits > 0) {
            EXPECT_DOUBLE_EQ(qv::GetDoubleWithString(&text, c.digits), c.value) << c.locale << " " << c.text;
        }
    }
}

TEST_F(LocaleNumbers, ParsesGroupedTextAndRefusesOtherText)
{
    struct Case {
        const char* locale;
        const char* text;
        double want;
    };
    // Grouping marks are dropped wherever they stand between digits: the dot groups in de_DE, so
    // "1234.5" reads as 12345. Text that does not parse to its end gives 0, not the leading part:
    // "12abc" is 0 rather than 12, and "1,5" is 0 in C, which has no grouping mark.
    const Case cases[] = {
        {"de_DE.UTF-8", "1.234,5", 1234.5}, {"en_US.UTF-8", "1,234.5", 1234.5}, {"de_DE.UTF-8", "1234.5", 12345},
        {"de_DE.UTF-8", "12abc", 0},         {"en_US.UTF-8", "", 0},              {"en_US.UTF-8", "-", 0},
        {"en_US.UTF-8", "1.2.3", 0},         {"C", "1,5", 0},                    {"en_US.UTF-8", ",5", 0},
    };
    for (const auto& c : cases) {
        qv::g_strLocaleID = c.locale;
        std::string text = c.text;
        EXPECT_DOUBLE_EQ(qv::GetDoubleWithString(&text, 1), c.want) << c.locale << " '" << c.text << "'";
    }
    EXPECT_EQ(qv::GetDoubleWithString(nullptr, 1), 0);
}

TEST_F(LocaleNumbers, SeparatorsAndUnknownLocale)
{
    qv::g_strLocaleID = "de_DE.UTF-8";
    // True asks for the decimal mark, false for the grouping mark.
    EXPECT_EQ(qv::CopyCurrentLocaleNumberSeparator(true), ",");
    EXPECT_EQ(qv::CopyCurrentLocaleNumberSeparator(false), ".");
    qv::g_strLocaleID = "C";
    EXPECT_EQ(qv::CopyCurrentLocaleNumberSeparator(true), ".");
    EXPECT_EQ(qv::CopyCurrentLocaleNumberSeparator(false), ""); // C does not group

    // Unset: the current locale from the environment.
    qv::g_strLocaleID.reset();
    env.Set("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(qv::CreateStringWithDouble(2.5, 1), "2,5");
}

// A locale that is not installed here reads and writes numbers in the C form, whether it
// is named at start-up or only in the environment.
TEST(LocaleNumbersFallback, UninstalledLocaleUsesTheCForm)
{
    qv::test::TempHome home;
    qv::test::ScopedEnv env;
    env.Set("LOCPATH", (home.path() / "no-locales").string()); // nothing is installed there
    env.Set("LC_ALL", std::nullopt);
    // With LC_ALL and LC_NUMERIC both unset, LANG is what decides the number format, and the loop
    // varies only that.
    env.Set("LC_NUMERIC", std::nullopt);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    struct Case {
        std::optional<std::string> localeId, lang;
    };
    const Case cases[] = {{std::nullopt, "de_DE.UTF-8"}, {std::nullopt, "en_US.UTF-8"}, {"xx_NOWHERE.UTF-8", "C"}};
    for (const auto& c : cases) {
        qv::g_strLocaleID = c.localeId;
        env.Set("LANG", c.lang);
        // Each case sets lang, so the dereference is valid even though value_or evaluates it when
        // localeId is present.
        const std::string where = c.localeId.value_or(*c.lang);
        std::string text = "8.5";
        // The text tells the two forms apart: under German rules the dot would group and "8.5"
        // would read as 85.
        EXPECT_DOUBLE_EQ(qv::GetDoubleWithString(&text, 2), 8.5) << where;
        EXPECT_EQ(qv::CreateStringWithDouble(8.5, 2), "8.50") << where;
        EXPECT_EQ(qv::CopyCurrentLocaleNumberSeparator(true), ".") << where;
        EXPECT_EQ(qv::CopyCurrentLocaleNumberSeparator(false), "") << where;
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    qv::g_strLocaleID.reset();
}

} // namespace
