/*
 * Judges text in two ways: isValidString tests a finished text against the length and character
 * rules, and isPartialStringValid tests an edit in progress. An edit goes to NumericEdit,
 * AsciiEdit or FreeEdit, chosen in that order by the flags set at construction. These work from
 * the untouched text around the selection and the inserted text, then return the default verdict,
 * a refusal or a replacement text with its caret. Both entry points need a separator, even for
 * rules that are not numeric.
 */
#include "ui/QVTextFormatRules.h"

#include <algorithm>

namespace qv::ui {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsPrintableAscii(char16_t c) { return c >= 32 && c <= 126; }
bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\u2028'; }

// The text before the edit without its selection, and its parts around the selection.
struct Around {
    std::u16string head, tail;
};
// Selection ends are clamped to the text. For "12345" with selStart 1 and selLength 2 the head is
// "1" and the tail "45".
Around Split(const TextEdit& e)
{
    const size_t s = std::min(e.selStart, e.original.size());
    const size_t end = std::min(s + e.selLength, e.original.size());
    return {e.original.substr(0, s), e.original.substr(end)};
}

std::u16string Inserted(const TextEdit& e)
{
    // What was typed or pasted lies between the old selection start and the new caret: selStart 1,
    // caret 3 and "1ab5" give "ab". A deletion leaves the caret at or before selStart, hence
    // nothing.
    if (e.caret <= e.selStart || e.selStart >= e.proposed.size())
        return {};
    return e.proposed.substr(e.selStart, std::min(e.caret, e.proposed.size()) - e.selStart);
}

} // namespace

QVTextFormatRules::QVTextFormatRules(uint16_t maxLength, uint16_t before, uint16_t after, bool onlyNumber)
    : m_uiMaxLength(maxLength), m_uiBeforeDecPointLength(before), m_uiAfterDecPointLength(after),
      m_bOnlyNumber(onlyNumber)
{
    // With both lengths at zero the whole maximum counts as room before the separator, so 5 allows
    // five digits and no decimals.
    if (before == 0 && after == 0)
        m_uiBeforeDecPointLength = maxLength;
}

QVTextFormatRules::QVTextFormatRules(uint16_t maxLength, uint16_t before, uint16_t after,
                                     std::vector<std::string> attributes)
    : QVTextFormatRules(maxLength, before, after, false)
{
    m_attr = std::move(attributes);
    auto has = [&](std::string_view n) { return std::find(m_attr->begin(), m_attr->end(), n) != m_attr->end(); };
    m_bOnlyNumber = has(kOnlyNumberAttribute);
    m_bOnlyRoma = has(kOnlyRomaAttribute);
    m_bNotAllowedSpace = has(kNotAllowedSpaceAttribute);
}

bool QVTextFormatRules::isAllowedAttribute(std::string_view name) const
{
    // Rules built without an attribute list allow every name.
    return !m_attr || std::find(m_attr->begin(), m_attr->end(), name) != m_attr->end();
}

std::u16string QVTextFormatRules::stringForObjectValue(const std::u16string* value) const
{
    return value ? value->substr(0, m_uiMaxLength) : std::u16string();
}

bool QVTextFormatRules::NumberFits(const std::u16string& text, char16_t sep) const
{
    const size_t at = text.find(sep);
    if (at == std::u16string::npos)
        return text.size() <= m_uiBeforeDecPointLength;
    // For "12.34" at is 2, leaving 5 - 2 - 1 = 2 characters after the separator.
    return at <= m_uiBeforeDecPointLength && text.size() - at - 1 <= m_uiAfterDecPointLength;
}

bool QVTextFormatRules::isValidString(const std::u16string& text, const std::optional<std::u16string>& sep) const
{
    if (!sep || sep->empty())
        return false;
    if (text.size() > m_uiMaxLength)
        return false;
    if (m_bOnlyNumber) {
        const char16_t s = (*sep)[0];
        if (!NumberFits(text, s))
            return false;
        return std::all_of(text.begin(), text.end(), [&](char16_t c) { return IsDigit(c) || c == s; });
    }
    if (m_bOnlyRoma && !std::all_of(text.begin(), text.end(), IsPrintableAscii))
        return false;
    if (m_bNotAllowedSpace && text.find(u' ') != std::u16string::npos)
        return false;
    return true;
}

EditVerdict QVTextFormatRules::isPartialStringValid(const TextEdit& edit,
                                                    const std::optional<std::u16string>& sep) const
{
    if (!sep || sep->empty())
        return {};
    if (m_bOnlyNumber)
        return NumericEdit(edit, *sep);
    if (m_bOnlyRoma)
        return AsciiEdit(edit);
    return FreeEdit(edit);
}

EditVerdict QVTextFormatRules::NumericEdit(const TextEdit& edit, const std::u16string& sep) const
{
    std::u16string proposed = edit.proposed;
    std::u16string inserted = Inserted(edit);
    if (edit.key == EditKey::KeypadDecimal && inserted.size() == 1) {
        // The keypad's key types the locale's separator, whatever the layout says.
        proposed.replace(edit.selStart, 1, sep);
        inserted = sep;
    } else if (edit.key == EditKey::Delete) {
        return {};
    }
    const char16_t s = sep[0];
    const Around around = Split(edit);
    // The limits apply to the text as it would become, so a selection about to be replaced does
    // not count towards them.
    const std::u16string candidate = around.head + inserted + around.tail;
    const bool ok = std::all_of(inserted.begin(), inserted.end(), [&](char16_t c) { return IsDigit(c) || c == s; }) &&
                    std::count(candidate.begin(), candidate.end(), s) <= 1 && NumberFits(candidate, s);
    if (ok)
        return {EditVerdict::Replace, proposed, edit.selStart + inserted.size(), false};
    // The refused characters still cost the selection: with "23" selected in "12345", typing a
    // letter leaves "145" with the caret at 1.
    if (edit.selLength > 0)
        return {EditVerdict::Replace, around.head + around.tail, edit.selStart, true};
    return {EditVerdict::Refuse, {}, 0, true};
}

EditVerdict QVTextFormatRules::AsciiEdit(const TextEdit& edit) const
{
    const std::u16string inserted = Inserted(edit);
    // One unsuitable character refuses the whole insertion, a paste included.
    for (char16_t c : inserted)
        if (!IsPrintableAscii(c) || (m_bNotAllowedSpace && c == u' '))
            return {EditVerdict::Refuse, {}, 0, true};
    const Around around = Split(edit);
    if (m_uiMaxLength != 0 && around.head.size() + around.tail.size() + inserted.size() > m_uiMaxLength)
        return {EditVerdict::Refuse, {}, 0, true};
    return {};
}

EditVerdict QVTextFormatRules::FreeEdit(const TextEdit& edit) const
{
    std::u16string inserted = Inserted(edit);
    size_t caret = edit.caret;
    bool changed = false;
    const auto br = std::find_if(inserted.begin(), inserted.end(), IsLineBreak);
    if (br != inserted.end()) {
        // Counted before the erase, which makes br invalid. With "ab", a line feed and "cd"
        // inserted, three characters go and the caret moves back by three.
        caret -= size_t(inserted.end() - br);
        inserted.erase(br, inserted.end());
        changed = true;
    }
    const Around around = Split(edit);
    const size_t rest = around.head.size() + around.tail.size();
    if (m_uiMaxLength != 0 && rest + inserted.size() > m_uiMaxLength) {
        // With a maximum of 10 and 8 characters kept, two of the inserted ones fit; the test on
        // rest avoids an unsigned subtraction below zero.
        inserted.resize(rest >= m_uiMaxLength ? 0 : m_uiMaxLength - rest);
        caret = edit.selStart + inserted.size();
        changed = true;
    }
    if (!changed)
        return {};
    return {EditVerdict::Replace, around.head + inserted + around.tail, caret, true};
}

} // namespace qv::ui
