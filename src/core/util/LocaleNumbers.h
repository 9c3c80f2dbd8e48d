// Numbers and their text in the user's locale, for the dialogs' number fields. The locale
// is the one named by g_strLocaleID, or the current locale (LC_ALL, LC_NUMERIC, LANG)
// while that is unset; a locale that is not installed reads and writes numbers in the C
// form. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// The locale identifier taken at start-up by the application delegate; unset before.
extern std::optional<std::string> g_strLocaleID;

// The current locale's identifier for numbers ("de_DE.UTF-8"); "C" when none is set.
std::string CurrentLocaleIdentifier();

// Parses text as a decimal number of the locale; 0 when text is null or no number.
double GetDoubleWithString(const std::string* text, uint8_t fractionDigits);
// value with exactly fractionDigits digits after the locale's decimal separator and no
// grouping; nullopt only when not even the C locale can be had.
std::optional<std::string> CreateStringWithDouble(double value, uint8_t fractionDigits);
// The locale's decimal separator (decimal) or grouping separator (empty when the locale
// does not group); nullopt only when not even the C locale can be had.
std::optional<std::string> CopyCurrentLocaleNumberSeparator(bool decimal);

} // namespace qv
