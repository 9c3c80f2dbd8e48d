/*
 * Checks which file names are refused, and with which message key, and how text length is counted
 * in UTF-16 units. Length has two separate limits, one in characters and one in bytes, so accented
 * names can fail the second while well inside the first.
 */
#include "scan/output/FileNameCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(FileNameCheck, RefusesEachBadNameWithItsMessage)
{
    const std::string e = "\xC3\xA9"; // 2 bytes, 1 character
    std::string e127;
    for (int i = 0; i < 127; ++i)
        e127 += e;
    // The totals beside the rows leave out the dot: 236 + 3 = 239. With the dot, the accepted
    // 254-byte row makes a 255-byte file name, and one more letter is refused.
    struct Case {
        std::string name;
        const char* ext;
        const char* key; // null: accepted
    } cases[] = {
        {"", "pdf", "InputFileName"},
        {" \t ", "pdf", "InputFileName"},
        {std::string(236, 'a'), "pdf", nullptr},                 // 239 characters in all
        {std::string(237, 'a'), "pdf", "RenameContextLength"},   // 240
        {std::string(240, 'a'), "pdf", "RenameContextLength"},
        {e127, "pdf", "RenameContextLength"},                    // 130 characters, 257 bytes
        {e127.substr(0, 2 * 125) + "a", "pdf", nullptr},         // 254 bytes
        {e127.substr(0, 2 * 125) + "ab", "pdf", "RenameContextLength"},
        {".hidden", "pdf", "RenameContextNameError"},
        {"a/b", "pdf", "RenameContextNameError"},
        {"a:b", "pdf", "RenameContextNameError"},
        {"Report 2026", "pdf", nullptr},
        {"a.b", "jpg", nullptr},
    };
    for (const Case& c : cases) {
        const auto key = FileNameRefusalKey(c.name, c.ext);
        // The fallback text matches no key, so a name wrongly accepted fails with a readable
        // message.
        if (c.key)
            EXPECT_EQ(key.value_or("accepted"), c.key) << c.name;
        else
            EXPECT_FALSE(key.has_value()) << c.name << " refused with " << *key;
    }
}

TEST(FileNameCheck, CountsCharactersAsTheTextFieldDoes)
{
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("\xC3\xA9\xE6\x97\xA5"), 2u);   // é 日
    EXPECT_EQ(Utf16Length("\xF0\x9F\x93\x84"), 2u);       // one character outside the basic plane
    // Two stray bytes give 2, the same as the whole four-byte character above, which takes a
    // surrogate pair.
    EXPECT_EQ(Utf16Length("\xF0\x9F"), 2u);               // cut short: each byte counts
}

} // namespace
} // namespace qv
