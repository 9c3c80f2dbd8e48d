/*
 * Copies the format through and rebuilds its first integer directive, so snprintf sees that
 * directive alone; with value 5, "Error %d of %d" becomes "Error 5 of %d".
 */
#include "app/windows/TextWithCode.h"

#include <cstdio>
#include <cstring>

namespace qv::app {

std::string TextWithCode(std::string_view format, int64_t value)
{
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width][length]conversion, integers only.
        size_t j = i + 1;
        std::string flags;
        while (j < format.size() && std::strchr("-+ 0#", format[j]))
            flags += format[j++];
        std::string width;
        while (j < format.size() && width.size() < 3 && format[j] >= '0' && format[j] <= '9')
            width += format[j++];
        // Length letters are dropped because the rebuilt directive uses ll to match its 64-bit
        // argument.
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h' || format[j] == 'q'))
            ++j;
        const char conv = j < format.size() ? format[j] : '\0';
        // The test for a null conv is needed because strchr also finds the terminator. After the
        // percent sign is copied, the loop copies the rest as ordinary text.
        if (filled || !conv || !std::strchr("dixXu", conv)) {
            out += format[i]; // not ours to fill: kept as written
            continue;
        }
        const std::string directive = "%" + flags + width + "ll" + conv;
        char buf[64];
        // Signed conversions print the full value; the others keep the low 32 bits, so -1 with %X
        // gives FFFFFFFF.
        if (conv == 'd' || conv == 'i')
            std::snprintf(buf, sizeof buf, directive.c_str(), static_cast<long long>(value));
        else
            std::snprintf(buf, sizeof buf, directive.c_str(), static_cast<unsigned long long>(uint32_t(value)));
        out += buf;
        filled = true;
        i = j;
    }
    return out;
}

} // namespace qv::app
