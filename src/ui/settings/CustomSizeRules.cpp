/*
 * Holds the arithmetic and texts of custom paper sizes without touching a window. A family and a
 * unit select a range in thousandths, against which a size is checked, and the family also selects
 * the text keys that describe that range. Lengths are formatted in one place, which the popup
 * title uses too.
 */
#include "ui/settings/CustomSizeRules.h"

#include <cmath>

#include "core/Localization.h"
#include "core/util/LocaleNumbers.h"
#include "core/util/Units.h"

namespace qv::ui {

// The inch maxima are the millimetre ones cut to two decimals plus one thousandth: 360 mm is
// 14.173 inches, cut to 14.17, giving 14171. The minima lie one thousandth below the nominal
// value, 50.8 mm giving 50799. Change both units together.
CustomSizeRange CustomSizeLimits(CustomSizeFamily family, bool mm)
{
    switch (family) {
    case CustomSizeFamily::SheetFed:
        return mm ? CustomSizeRange{50799, 216001, 50799, 360001} : CustomSizeRange{1999, 8501, 1999, 14171};
    case CustomSizeFamily::SheetFedOneInch:
        return mm ? CustomSizeRange{25399, 216001, 25399, 360001} : CustomSizeRange{999, 8501, 999, 14171};
    case CustomSizeFamily::Overhead:
        return mm ? CustomSizeRange{25399, 300001, 25399, 432001} : CustomSizeRange{999, 11811, 999, 17001};
    case CustomSizeFamily::CarrierSheet:
        return mm ? CustomSizeRange{25399, 216001, 25399, 297001} : CustomSizeRange{999, 8501, 999, 11691};
    }
    // A value outside the enumeration gets a range that admits only sizes cut to 0.
    return {0, 0, 0, 0};
}

bool IsCustomSizeInLimits(CustomSizeFamily family, bool mm, double width, double length)
{
    const CustomSizeRange r = CustomSizeLimits(family, mm);
    // Cut, not rounded: the ranges' ends allow for the binary error of a typed decimal.
    const double w = std::trunc(width * 1000), l = std::trunc(length * 1000);
    // The ends are inclusive: 8.5 inches gives 8500 and passes a maximum of 8501, while 8.51 does
    // not. A NaN fails the comparisons and is refused.
    return w >= r.minWidth && w <= r.maxWidth && l >= r.minLength && l <= r.maxLength;
}

CustomSizeTexts CustomSizeTextKeys(CustomSizeFamily family)
{
    switch (family) {
    case CustomSizeFamily::SheetFed:
        return {"CustomPageValidWidthInformation", "CustomPageValidLengthInformation", "CustomPageInvalidNumber"};
    case CustomSizeFamily::SheetFedOneInch:
        return {"CustomPageValidWidthInformationForOneInchLimit", "CustomPageValidLengthInformationForOneInchLimit",
                "CustomPageInvalidNumberForOneInchLimit"};
    case CustomSizeFamily::Overhead:
        return {"CustomPageValidWidthInformationForW730Limit", "CustomPageValidLengthInformationForW730Limit",
                "CustomPageInvalidNumberForW730Limit"};
    case CustomSizeFamily::CarrierSheet:
        return {"A3CustomPageValidWidthInformation", "A3CustomPageValidLengthInformation", "A3CustomPageInvalidNumber"};
    }
    return {"", "", ""};
}

std::optional<QString> SeparatorFilledText(const char* key)
{
    const std::optional<std::string> format = FindLocalizedString(key);
    if (!format)
        return std::nullopt;
    const std::string sep = CopyCurrentLocaleNumberSeparator(true).value_or(".");
    // Four copies are passed to serve texts with up to four placeholders.
    return QString::fromStdString(FillFormat(*format, {sep, sep, sep, sep}));
}

QString CustomSizeSupportNote()
{
    return SeparatorFilledText("CustomSizeSupportNote").value_or(QStringLiteral("CustomSizeSupportNote"));
}

std::optional<std::string> CustomSizeLengthText(double value, bool mm)
{
    return CreateStringWithDouble(value, mm ? 1 : 2);
}

// value is in the unit being left: inches when toMM is true, millimetres otherwise.
double ConvertCustomSizeLength(double value, bool toMM) { return toMM ? GetMM(value) : GetInch(value); }

QString CustomSizeTitle(const std::string& name, double width, double height, bool mm, bool lengthFirst)
{
    const std::string a = CustomSizeLengthText(lengthFirst ? height : width, mm).value_or("");
    const std::string b = CustomSizeLengthText(lengthFirst ? width : height, mm).value_or("");
    const QString sizeText =
        QString::fromStdString(FillFormat(LocalizedString(mm ? "CustomPageSubDescMM" : "CustomPageSubDescInch"), {a, b}));
    QString title = QString::fromStdString(name);
    const int half = int(sizeText.size()) / 2;
    // The size text counts at half its length. With 16 characters half is 8, so a name of 19 stays
    // whole and one of 20 is cut to 18 plus the dots.
    if (title.size() + half > 27)
        title = title.left(26 - half) + QStringLiteral("...");
    return title + sizeText;
}

} // namespace qv::ui
