/*
 * Checks a typed file name in a fixed order: blank, too long, then forbidden characters.
 */
#include "scan/output/FileNameCheck.h"

#include <cctype>

namespace qv {
namespace {

std::string_view Trimmed(std::string_view s)
{
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

size_t Utf16Length(std::string_view utf8)
{
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length: 0xC3 means two bytes and one unit, 0xF0 four
        // bytes and two units. A sequence cut off by the end of the text is counted byte by byte.
        size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (i + len > utf8.size())
            len = 1;
        units += len == 4 ? 2 : 1; // characters outside the basic plane take a surrogate pair
        i += len;
    }
    return units;
}

std::optional<std::string_view> FileNameRefusalKey(std::string_view name, std::string_view extension)
{
    if (Trimmed(name).empty())
        return "InputFileName";
    // Both limits are inclusive: 236 ASCII characters plus "pdf" make 239 and pass, 237 are
    // refused.
    if (Utf16Length(name) + Utf16Length(extension) > kRenameMaxChars ||
        name.size() + extension.size() > kRenameMaxBytes)
        return "RenameContextLength";
    if (name.front() == '.' || name.find_first_of("/:") != std::string_view::npos)
        return "RenameContextNameError";
    return std::nullopt;
}

} // namespace qv
