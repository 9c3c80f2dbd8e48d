/*
 * Checks typed text without changing it. The password check answers yes or no, the address check
 * parses the text and writes it anew from the parsed numbers, and the character filter judges one
 * insertion, not the whole field.
 */
#include "ui/prefs/WifiSheetRules.h"

#include <array>

namespace qv::ui {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The part's leading digits as a number; digits past what any part may hold only make it
// larger, so the count is capped.
long LeadingNumber(std::string_view part)
{
    long n = 0;
    for (char c : part) {
        if (c < '0' || c > '9')
            break;
        n = n * 10 + (c - '0');
        // Keeps a long run of digits from overflowing where long has 32 bits; the cap is far above
        // 255, so such a part is still refused.
        if (n > 100000)
            n = 100000;
    }
    return n;
}

} // namespace

bool IsValidWifiPassword(const std::optional<std::string>& text)
{
    if (!text)
        return false;
    size_t begin = 0;
    size_t end = text->size();
    while (begin < end && Blank((*text)[begin]))
        ++begin;
    while (end > begin && Blank((*text)[end - 1]))
        --end;
    const size_t length = end - begin;
    if (length < 1 || length > 16)
        return false;
    // A space inside the password passes, a tab does not. Bytes of non-ASCII characters are above
    // 126 and are refused.
    for (size_t i = begin; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>((*text)[i]);
        if (c < 32 || c > 126)
            return false;
    }
    return true;
}

std::optional<std::string> CheckWifiAddress(const std::optional<std::string>& text)
{
    if (!text || text->size() > 15)
        return std::nullopt;
    std::array<long, 4> parts{};
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text->find('.', start);
        const std::string_view part =
            std::string_view(*text).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Refuses a fifth part before it is written past the array; "1.2.3.4." fails here because
        // of its empty last part.
        if (count == parts.size())
            return std::nullopt;
        parts[count++] = LeadingNumber(part);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (count != 4 || parts[0] < 1 || parts[0] > 223 || parts[1] > 255 || parts[2] > 255 || parts[3] < 1 ||
        parts[3] > 255)
        return std::nullopt;
    return std::to_string(parts[0]) + '.' + std::to_string(parts[1]) + '.' + std::to_string(parts[2]) + '.' +
           std::to_string(parts[3]);
}

// An empty insertion, such as a deletion, is allowed.
bool WifiAddressCharactersAllowed(std::u16string_view inserted, bool ipv6)
{
    for (char16_t c : inserted) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!(c == u'.' || digit || (ipv6 && (c == u':' || hex))))
            return false;
    }
    return true;
}

} // namespace qv::ui
