// Before any header: the warning is placed in the standard library's headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "support/Regex.h"

namespace qv::test {

std::regex Regex(const std::string& pattern)
{
    return std::regex(pattern);
}

} // namespace qv::test
