/*
 * Checks the text-field rules in two stages: the filter that judges an edit while it is being
 * made, and the final check of a whole string. Small factories supply the rule sets, and tables of
 * cases pair each one with an input, a decimal separator and the expected answer. An edit can
 * stand as proposed, be refused, or be replaced by another text and caret, with or without a beep.
 * A last test covers how the constructor arguments become limits and flags.
 */
#include "ui/QVTextFormatRules.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

// Optional because a locale may offer no separator; the tables pass std::nullopt for that case.
const std::optional<std::u16string> kComma = u",";
const std::optional<std::u16string> kPoint = u".";

// At most five characters, digits only, with three before the separator and one after, so "123,4"
// fills it exactly.
QVTextFormatRules Width() { return {5, 3, 1, true}; }
QVTextFormatRules Password()
{
    // Uses the constructor that takes attribute names in place of the digits-only flag; the last
    // test checks which flags the two names switch on.
    return {16, 0, 0, std::vector<std::string>{std::string(kOnlyRomaAttribute), std::string(kNotAllowedSpaceAttribute)}};
}
// Only the length of twelve limits this one: with digits-only off, letters and blanks pass.
QVTextFormatRules Name() { return {12, 0, 0, false}; }

// Typing or pasting text at the caret (replacing the selection) of original.
TextEdit Type(std::u16string original, size_t selStart, size_t selLength, std::u16string typed,
              EditKey key = EditKey::Other)
{
    // Builds the edit as a text field would propose it, keeping the original and its selection
    // beside it so the filter can fall back on them. Type(u"123", 1, 1, u"x") proposes "1x3" with
    // the caret at 2. selStart must not exceed the length of original, or replace throws.
    std::u16string proposed = original;
    proposed.replace(selStart, selLength, typed);
    return {proposed, selStart + typed.size(), original, selStart, selLength, key};
}

// One row of the edit table. For Stand and Refuse the text and caret are not compared, so those
// rows carry an empty string and 0.
struct EditCase {
    const char* what;
    QVTextFormatRules rules;
    TextEdit edit;
    std::optional<std::u16string> sep;
    EditVerdict::Kind kind;
    std::u16string text; // for Replace
    size_t caret;        // for Replace
    bool beep;
};

TEST(TextFormatter, EditFilterCases)
{
    // Some answers are less obvious. An accepted digit comes back as Replace, not Stand. A letter
    // typed over the selected "2" of "123" still removes the selection, leaving "13" with the
    // caret at 1 and a beep. Pasting ten characters after "hello" leaves room for 12 - 5 = 7,
    // giving "hello0123456". A full name gets its own text back as a Replace with a beep, where a
    // full password is refused.
    const EditCase cases[] = {
        {"digits before the separator", Width(), Type(u"12", 2, 0, u"3"), kComma, EditVerdict::Replace, u"123", 3, false},
        {"the locale's separator", Width(), Type(u"123", 3, 0, u","), kComma, EditVerdict::Replace, u"123,", 4, false},
        {"one digit after it", Width(), Type(u"123,", 4, 0, u"4"), kComma, EditVerdict::Replace, u"123,4", 5, false},
        {"a fourth digit before it", Width(), Type(u"123,4", 3, 0, u"5"), kComma, EditVerdict::Refuse, u"", 0, true},
        {"a second digit after it", Width(), Type(u"123,4", 5, 0, u"5"), kComma, EditVerdict::Refuse, u"", 0, true},
        {"the other locale's separator", Width(), Type(u"12", 2, 0, u"."), kComma, EditVerdict::Refuse, u"", 0, true},
        {"a second separator", Width(), Type(u"1,2", 1, 0, u","), kComma, EditVerdict::Refuse, u"", 0, true},
        {"a letter over a selection", Width(), Type(u"123", 1, 1, u"x"), kComma, EditVerdict::Replace, u"13", 1, true},
        {"keypad decimal key types the separator", Width(), Type(u"12", 2, 0, u".", EditKey::KeypadDecimal), kComma,
         EditVerdict::Replace, u"12,", 3, false},
        {"delete always stands", Width(), TextEdit{u"12", 2, u"123", 2, 1, EditKey::Delete}, kComma, EditVerdict::Stand,
         u"", 0, false},
        {"no separator for the locale", Width(), Type(u"12", 2, 0, u"x"), std::nullopt, EditVerdict::Stand, u"", 0, false},
        {"a two-digit count", QVTextFormatRules(2, 2, 0, true), Type(u"12", 2, 0, u"3"), kPoint, EditVerdict::Refuse, u"",
         0, true},
        {"password: printable", Password(), Type(u"abc", 3, 0, u"D~"), kPoint, EditVerdict::Stand, u"", 0, false},
        {"password: a blank", Password(), Type(u"abc", 3, 0, u" "), kPoint, EditVerdict::Refuse, u"", 0, true},
        {"password: a non-ASCII letter", Password(), Type(u"abc", 3, 0, u"\u00e9"), kPoint, EditVerdict::Refuse, u"", 0,
         true},
        {"password: the seventeenth character", Password(), Type(u"0123456789abcdef", 16, 0, u"g"), kPoint,
         EditVerdict::Refuse, u"", 0, true},
        {"password: replacing within the limit", Password(), Type(u"0123456789abcdef", 0, 2, u"xy"), kPoint,
         EditVerdict::Stand, u"", 0, false},
        {"name: ten characters into five of twelve", Name(), Type(u"hello", 5, 0, u"0123456789"), kPoint,
         EditVerdict::Replace, u"hello0123456", 12, true},
        {"name: a line feed cuts the paste", Name(), Type(u"", 0, 0, u"ab\ncd"), kPoint, EditVerdict::Replace, u"ab", 2,
         true},
        {"name: a line separator too", Name(), Type(u"x", 1, 0, u"a\u2028b"), kPoint, EditVerdict::Replace, u"xa", 2,
         true},
        {"name: full, nothing fits", Name(), Type(u"hello world!", 5, 0, u"z"), kPoint, EditVerdict::Replace,
         u"hello world!", 5, true},
        {"name: ordinary typing", Name(), Type(u"hello", 5, 0, u" w"), kPoint, EditVerdict::Stand, u"", 0, false},
    };
    // The expectations are non-fatal, so one wrong row does not hide the rows after it; c.what
    // tells which row failed.
    for (const EditCase& c : cases) {
        const EditVerdict v = c.rules.isPartialStringValid(c.edit, c.sep);
        EXPECT_EQ(v.kind, c.kind) << c.what;
        EXPECT_EQ(v.beep, c.beep) << c.what;
        // Text and caret carry meaning only when the filter substitutes its own text.
        if (c.kind == EditVerdict::Replace) {
            EXPECT_TRUE(v.text == c.text) << c.what;
            EXPECT_EQ(v.caret, c.caret) << c.what;
        }
    }
}

TEST(TextFormatter, FinalCheckCases)
{
    // These strings are judged whole, with no edit or caret. The missing separator is where the
    // two stages differ: while typing, the edit stands even for a letter, but here even the plain
    // "12" is invalid. An empty name is valid, so the check does not require any input.
    struct Case {
        const char* what;
        QVTextFormatRules rules;
        std::u16string text;
        std::optional<std::u16string> sep;
        bool valid;
    } cases[] = {
        {"width with comma", Width(), u"123,4", kComma, true},
        {"width without separator", Width(), u"123", kComma, true},
        {"four digits before", Width(), u"1234", kComma, false},
        {"two after", Width(), u"12,34", kComma, false},
        {"point in a comma locale", Width(), u"12.3", kComma, false},
        {"no locale separator", Width(), u"12", std::nullopt, false},
        {"longer than the maximum", QVTextFormatRules(5, 2, 2, true), u"12,345", kComma, false},
        {"password", Password(), u"Abc~123", kPoint, true},
        {"password with a blank", Password(), u"Abc 123", kPoint, false},
        {"password with a tab", Password(), u"Abc\t123", kPoint, false},
        {"password too long", Password(), u"0123456789abcdefg", kPoint, false},
        {"name with a blank", Name(), u"my scan", kPoint, true},
        {"empty name", Name(), u"", kPoint, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rules.isValidString(c.text, c.sep), c.valid) << c.what;
}

TEST(TextFormatter, InitialisersAndAttributes)
{
    // Built with the plain flag, the rules accept any attribute name; built from a list, as the
    // password is, they accept a listed name and reject kOnlyNumberAttribute, which is not in it.
    const QVTextFormatRules name = Name();
    EXPECT_EQ(name.m_uiBeforeDecPointLength, 12); // before and after 0: before is the maximum
    EXPECT_TRUE(name.isAllowedAttribute("anything"));
    const QVTextFormatRules pw = Password();
    EXPECT_TRUE(pw.m_bOnlyRoma);
    EXPECT_TRUE(pw.m_bNotAllowedSpace);
    EXPECT_FALSE(pw.m_bOnlyNumber);
    EXPECT_TRUE(pw.isAllowedAttribute(kOnlyRomaAttribute));
    EXPECT_FALSE(pw.isAllowedAttribute(kOnlyNumberAttribute));
    // Sixteen characters against a maximum of twelve: the value is cut to its first twelve instead
    // of being rejected, and a null value gives an empty string.
    const std::u16string longName = u"0123456789abcdef";
    EXPECT_TRUE(name.stringForObjectValue(&longName) == u"0123456789ab");
    EXPECT_TRUE(name.stringForObjectValue(nullptr).empty());
}

} // namespace
