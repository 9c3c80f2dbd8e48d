#include "settings/lists/ListsLog.h"

#include <cstdio>

namespace qv {

void ListsTextLog(const char* function, const char* text) { std::fprintf(stderr, "%s: %s\n", function, text); }

void ListsConsoleLog(const char* function, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", function, text.c_str());
}

} // namespace qv
