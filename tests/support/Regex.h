// Regular expressions for the tests, compiled in Regex.cpp only: GCC 12 at -O1 with the
// sanitizers takes a moved state of the regex compiler's automaton for uninitialised, and
// that warning is off there alone.
#pragma once

#include <regex>
#include <string>

namespace qv::test {

std::regex Regex(const std::string& pattern);

} // namespace qv::test
