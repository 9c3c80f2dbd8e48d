// Case-insensitive comparison of ASCII identifiers (bundle ids, file names from settings).
#pragma once

#include <cctype>
#include <string_view>

namespace qv {

inline bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace qv
