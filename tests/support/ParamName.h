// A parameterised test's name from its parts: gtest takes letters, digits and '_' only, and
// model names carry '-'.
#pragma once

#include <algorithm>
#include <string>

namespace qv::test {

inline std::string ParamName(std::string name)
{
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

} // namespace qv::test
