// The two kinds of log line the list operations write, in one place: the text-log line
// of a refused position or missing value (level 3, kind 1, code -4960, written when the
// trace mask selects the settings group) and the console line of a failure.
#pragma once

#include <string>

namespace qv {

void ListsTextLog(const char* function, const char* text);
void ListsConsoleLog(const char* function, const std::string& text);

} // namespace qv
