// The rules of the custom paper sizes, apart from any window: the allowed ranges of each
// family of sizes (sheet-fed, the one-inch sheet-fed models, overhead, carrier sheet), the
// texts that name those ranges, the unit switch that cuts millimetres to inches, and the
// title a size has in a page-size popup. Plain functions. Main thread.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace qv::ui {

enum class CustomSizeFamily {
    SheetFed,        // at least 2 inches
    SheetFedOneInch, // the J2180 family: at least 1 inch
    Overhead,
    CarrierSheet,
};

// Allowed values × 1000, cut to an integer, inclusive.
struct CustomSizeRange {
    int minWidth, maxWidth, minLength, maxLength;
};
CustomSizeRange CustomSizeLimits(CustomSizeFamily family, bool mm);
bool IsCustomSizeInLimits(CustomSizeFamily family, bool mm, double width, double length);

// The localisation keys of the range texts and of the refusal.
struct CustomSizeTexts {
    const char* validWidth;
    const char* validLength;
    const char* invalidNumber;
};
CustomSizeTexts CustomSizeTextKeys(CustomSizeFamily family);
// A text key used as a format whose placeholders all take the locale's decimal separator;
// nullopt when the text is missing.
std::optional<QString> SeparatorFilledText(const char* key);
// What the first-generation models do with a custom size, in the locale's numbers: the one
// text the paper-size tab and the sheet-fed custom-size list show for them.
QString CustomSizeSupportNote();

// A length shown in its unit: one decimal for millimetres, two for inches.
std::optional<std::string> CustomSizeLengthText(double value, bool mm);
// value converted to the other unit (to inches cut to two decimals).
double ConvertCustomSizeLength(double value, bool toMM);

// A size's popup title: its name, cut to fit with "...", and its size text (width first,
// or length first with lengthFirst).
QString CustomSizeTitle(const std::string& name, double width, double height, bool mm, bool lengthFirst);

} // namespace qv::ui
