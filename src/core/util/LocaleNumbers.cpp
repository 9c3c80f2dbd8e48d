#include "core/util/LocaleNumbers.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <vector>

namespace qv {

std::optional<std::string> g_strLocaleID;

namespace {

struct NumberSymbols {
    std::string decimal;
    std::string grouping; // empty when the locale does not group
};

// The number symbols of the locale; the C conventions when the locale is not installed
// here, so that a number field never reads as 0 for want of a locale.
std::optional<NumberSymbols> LocaleSymbols()
{
    std::string id = g_strLocaleID ? *g_strLocaleID : CurrentLocaleIdentifier();
    locale_t loc = newlocale(LC_NUMERIC_MASK, id.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return std::nullopt;
    NumberSymbols s;
    s.decimal = nl_langinfo_l(RADIXCHAR, loc);
    const char* grouping = nl_langinfo_l(GROUPING, loc);
    // A grouping rule of 0 or CHAR_MAX as its first value means no grouping at all.
    bool groups = grouping && grouping[0] > 0 && grouping[0] != CHAR_MAX;
    if (groups)
        s.grouping = nl_langinfo_l(THOUSEP, loc);
    freelocale(loc);
    if (s.decimal.empty())
        s.decimal.assign(1, '.');
    return s;
}

bool StartsWith(const std::string& s, size_t pos, const std::string& what)
{
    return !what.empty() && s.compare(pos, what.size(), what) == 0;
}

} // namespace

std::string CurrentLocaleIdentifier()
{
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return v;
    }
    return "C";
}

double GetDoubleWithString(const std::string* text, uint8_t fractionDigits)
{
    (void)fractionDigits; // the formatter reads any number of fraction digits
    if (!text)
        return 0;
    auto sym = LocaleSymbols();
    if (!sym)
        return 0;
    // Rewrite the locale's text into the C form that from_chars reads.
    const std::string& t = *text;
    std::string plain;
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        if (t[i] == '-')
            plain.push_back('-');
        ++i;
    }
    bool digits = false, decimalSeen = false;
    while (i < t.size()) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            plain.push_back(c);
            digits = true;
            ++i;
        } else if (!decimalSeen && StartsWith(t, i, sym->decimal)) {
            plain.push_back('.');
            decimalSeen = true;
            i += sym->decimal.size();
        } else if (!decimalSeen && digits && StartsWith(t, i, sym->grouping)) {
            i += sym->grouping.size();
        } else {
            return 0;
        }
    }
    if (!digits)
        return 0;
    double v = 0;
    auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size())
        return 0;
    return v;
}

std::optional<std::string> CreateStringWithDouble(double value, uint8_t fractionDigits)
{
    auto sym = LocaleSymbols();
    if (!sym)
        return std::nullopt;
    // 309 integer digits, 255 fraction digits, sign and point.
    std::vector<char> buf(600);
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, fractionDigits);
    if (r.ec != std::errc())
        return std::nullopt;
    std::string out(buf.data(), r.ptr);
    if (auto dot = out.find('.'); dot != std::string::npos)
        out.replace(dot, 1, sym->decimal);
    return out;
}

std::optional<std::string> CopyCurrentLocaleNumberSeparator(bool decimal)
{
    auto sym = LocaleSymbols();
    if (!sym)
        return std::nullopt;
    return decimal ? sym->decimal : sym->grouping;
}

} // namespace qv
