// The rules of the dialogs' text fields, apart from any widget: numeric fields (digits and
// the locale's decimal separator, so many digits before and after it), ASCII fields
// (printable ASCII, optionally no blank) and free text fields, each with a maximum length.
// The edit filter judges one edit as the user makes it; the final check judges the text.
// Lengths count UTF-16 units, as the text fields do. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ui {

inline constexpr std::string_view kOnlyNumberAttribute = "QVTextFormatOnlyNumberIdentifier";
inline constexpr std::string_view kOnlyRomaAttribute = "QVTextFormatOnlyRomaIdentifier";
inline constexpr std::string_view kNotAllowedSpaceAttribute = "QVTextFormatNotAllowedSpaceCharIdentifier";

// The key that made the edit, where it matters.
enum class EditKey { Other, KeypadDecimal, Delete };

struct TextEdit {
    std::u16string proposed;  // the text after the edit
    size_t caret = 0;         // the proposed caret
    std::u16string original;  // the text before the edit
    size_t selStart = 0;      // its selection
    size_t selLength = 0;
    EditKey key = EditKey::Other;
};

struct EditVerdict {
    enum Kind { Stand, Replace, Refuse } kind = Stand;
    std::u16string text; // Replace: the text to show
    size_t caret = 0;    // Replace: where the caret goes
    bool beep = false;
};

class QVTextFormatRules {
public:
    QVTextFormatRules() = default;
    QVTextFormatRules(uint16_t maxLength, uint16_t beforeDecPoint, uint16_t afterDecPoint, bool onlyNumber);
    QVTextFormatRules(uint16_t maxLength, uint16_t beforeDecPoint, uint16_t afterDecPoint,
                      std::vector<std::string> attributes);

    // True when the attribute list holds name, and for every name without a list.
    bool isAllowedAttribute(std::string_view name) const;
    // The empty text for no value, else the value cut to the maximum length.
    std::u16string stringForObjectValue(const std::u16string* value) const;
    // The final check; decimalSeparator is the locale's (nullopt: none, always invalid).
    bool isValidString(const std::u16string& text, const std::optional<std::u16string>& decimalSeparator) const;
    // The edit filter; without a decimal separator every edit stands.
    EditVerdict isPartialStringValid(const TextEdit& edit,
                                     const std::optional<std::u16string>& decimalSeparator) const;

    uint16_t m_uiMaxLength = 0;
    uint16_t m_uiBeforeDecPointLength = 0;
    uint16_t m_uiAfterDecPointLength = 0;
    bool m_bOnlyNumber = false;
    bool m_bOnlyRoma = false;
    bool m_bNotAllowedSpace = false;
    std::optional<std::vector<std::string>> m_attr;

private:
    EditVerdict NumericEdit(const TextEdit& edit, const std::u16string& sep) const;
    EditVerdict AsciiEdit(const TextEdit& edit) const;
    EditVerdict FreeEdit(const TextEdit& edit) const;
    bool NumberFits(const std::u16string& text, char16_t sep) const;
};

} // namespace qv::ui
