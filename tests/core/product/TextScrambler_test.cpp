/*
 * Checks a reversible scrambling of text. Each character is added to the key character at the same
 * position and to a fixed number, and the sum is written as three decimal digits. The output is
 * thus three times as long as the text, and the key has to be at least as long as the text.
 */
#include "core/product/TextScrambler.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/product/ProductPlists.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"

namespace {

constexpr const char* kKey = "abcdefghij";

TEST(TextScrambler, WritesThreeDigitsPerCharacter)
{
    char out[32];
    // 'A' 65 + 'a' 97 + 7 = 169; 'z' 122 + 'b' 98 + 7 = 227; ' ' 32 + 'c' 99 + 7 = 138.
    ASSERT_EQ(qv::Encription("Az ", out, sizeof out, kKey, 7), 0);
    EXPECT_STREQ(out, "169227138");
    ASSERT_EQ(qv::Encription("", out, sizeof out, kKey, 7), 0);
    EXPECT_STREQ(out, "");
}

TEST(TextScrambler, RoundTripsPrintableAscii)
{
    std::string all;
    // '~' is 126, so the last increment gives 127, which still fits a signed char and lets the
    // loop end.
    for (char c = ' '; c <= '~'; ++c)
        all.push_back(c);
    for (const std::string& key : {qv::SerialNumberScrambleKey(), qv::WifiPasswordScrambleKey()}) {
        // Text longer than the key is refused, so the 95 characters go in pieces: 35, 35 and 25
        // for the first key, 76 and 19 for the second.
        for (size_t start = 0; start < all.size(); start += key.size()) {
            std::string clear = all.substr(start, key.size());
            std::string scrambled, back;
            ASSERT_TRUE(qv::ScrambleText(clear, key, scrambled));
            EXPECT_EQ(scrambled.size(), 3 * clear.size());
            ASSERT_TRUE(qv::UnscrambleText(scrambled, key, back));
            EXPECT_EQ(back, clear);
        }
    }
    EXPECT_EQ(qv::SerialNumberScrambleKey().size(), 35u);
    EXPECT_EQ(qv::WifiPasswordScrambleKey().size(), 76u);
}

TEST(TextScrambler, StopsAtAnIncompleteGroup)
{
    char out[8];
    // Seven digits: two whole groups; the seventh digit is ignored.
    ASSERT_EQ(qv::Decryption("1692271", out, sizeof out, kKey, 7), 0);
    EXPECT_STREQ(out, "Az");
    // Two digits make no whole group, which gives an empty text and still counts as success.
    ASSERT_EQ(qv::Decryption("16", out, sizeof out, kKey, 7), 0);
    EXPECT_STREQ(out, "");
}

TEST(TextScrambler, RefusesWhatWouldOverrunKeyOrOutput)
{
    struct Case {
        const char* what;
        const char* clear;
        size_t outSize;
    };
    // Three characters need nine digits and a closing zero, so 9 bytes are one too few.
    const Case encode[] = {
        {"longer than the key", "abcdefghijk", 64}, // 11 characters, key of 10
        {"output one byte short", "abc", 9},
        {"no output room", "a", 0},
    };
    for (const auto& c : encode) {
        char out[64] = "untouched";
        EXPECT_EQ(qv::Encription(c.clear, out, c.outSize, kKey, 7), -50) << c.what;
        // A refusal empties the output, so a caller can't take old contents for a result. With a
        // size of 0 there is no room even for the closing zero.
        if (c.outSize > 0) {
            EXPECT_STREQ(out, "") << c.what;
        }
    }
    char out[64];
    EXPECT_EQ(qv::Encription(nullptr, out, sizeof out, kKey, 7), -50);
    EXPECT_EQ(qv::Encription("a", out, sizeof out, nullptr, 7), -50);

    // Thirty-three digits stand for eleven characters, one more than the key has.
    std::string eleven(33, '1');
    EXPECT_EQ(qv::Decryption(eleven.c_str(), out, sizeof out, kKey, 7), -50);
    EXPECT_STREQ(out, "");
    // Two characters and the zero need three bytes; the text is refused, not cut to one character.
    EXPECT_EQ(qv::Decryption("169227", out, 2, kKey, 7), -50); // room for one character only
    EXPECT_STREQ(out, "");
    EXPECT_EQ(qv::Decryption("169", out, 2, kKey, 7), 0);
    EXPECT_STREQ(out, "A");

    std::string scrambled;
    EXPECT_FALSE(qv::ScrambleText(std::string(36, 'x'), qv::SerialNumberScrambleKey(), scrambled));
}

TEST(TextScrambler, KeysComeFromManagerPlistWhenSet)
{
    qv::test::TempHome home;
    std::string defaultKey = qv::SerialNumberScrambleKey();
    auto file = qv::platform::LocalApplicationSupportFolder() / "KYR/Quorvane/Manager/Config/Manager.plist";
    qv::test::WriteFile(file, qv::platform::PlistValue(qv::platform::PlistDictionary{
                                                           {"SerialNumberScrambleKey", "anotherkey"}})
                                  .toXml());
    // The default was read before the file existed and this call sees the new value, so the key is
    // looked up again on each call.
    EXPECT_EQ(qv::SerialNumberScrambleKey(), "anotherkey");
    // A key that the file doesn't name keeps its default.
    EXPECT_EQ(qv::WifiPasswordScrambleKey().size(), 76u);
    std::string a, b;
    ASSERT_TRUE(qv::ScrambleText("SN123", qv::SerialNumberScrambleKey(), a));
    ASSERT_TRUE(qv::ScrambleText("SN123", defaultKey, b));
    EXPECT_NE(a, b);
}

} // namespace
