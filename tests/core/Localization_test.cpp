/*
 * Tests the reading of string tables and the lookup of texts by key: a damaged entry must not cost
 * the ones after it, a missing key must differ from an empty text, and the tables in the resources
 * folder must parse without complaint.
 */
#include "core/Localization.h"

#include <gtest/gtest.h>

#include "core/ResultCodes.h"
#include "support/TempHome.h"

namespace {

// The parser hands each pair to a plain function, so the vector to fill travels through ctx; it
// must be of exactly this type.
void Collect(void* ctx, std::string k, std::string v)
{
    static_cast<std::vector<std::pair<std::string, std::string>>*>(ctx)->emplace_back(std::move(k), std::move(v));
}

} // namespace

TEST(Localization, ParsesStringsTables)
{
    std::vector<std::pair<std::string, std::string>> got;
    // The entry "broken" lacks its equals sign: it makes the result false and is left out, yet "c"
    // after it is still read.
    bool clean = qv::ParseStringsTable("/* c */\n\"a\" = \"A \\\"q\\\"\\n\";\n// line\n\"b\"=\"B\";\n"
                                       "\"broken\" \"x\";\n\"c\" = \"C\";",
                                       Collect, &got);
    EXPECT_FALSE(clean);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(std::string("a"), std::string("A \"q\"\n")));
    EXPECT_EQ(got[1].first, "b");
    EXPECT_EQ(got[2].second, "C");
}

TEST(Localization, TellsMissingKeyFromPresentOne)
{
    qv::test::TempHome home;
    auto dir = home.path() / "res";
    qv::test::WriteFile(dir / "strings/A.strings", "\"KyrQvMon\" = \"Quorvane Manager\";\n\"empty\" = \"\";");
    setenv("QV_RESOURCES_DIR", dir.c_str(), 1);
    qv::ReloadLocalizedStrings();
    EXPECT_EQ(qv::FindLocalizedString("KyrQvMon"), "Quorvane Manager");
    EXPECT_EQ(qv::FindLocalizedString("empty"), "");
    EXPECT_FALSE(qv::FindLocalizedString("nope"));
    EXPECT_EQ(qv::LocalizedString("nope"), "nope");
    // This code has no text in the table, so the lookup returns the key itself, which is the code
    // in lowercase hex.
    EXPECT_EQ(qv::LocalizedString(ResultCodeKey(0xD0010003)), "d0010003");
}

TEST(Localization, ShippedTablesParseCleanly)
{
    const char* dir = std::getenv("QV_RESOURCES_DIR");
    ASSERT_NE(dir, nullptr);
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir) / "strings")) {
        std::string text = qv::test::ReadFile(e.path());
        std::vector<std::pair<std::string, std::string>> got;
        EXPECT_TRUE(qv::ParseStringsTable(text, Collect, &got)) << e.path();
    }
}
