// Logging of the page image processing: the console line with the class's source file
// and, under the trace mask, a level-3 text line under the operation's trace name.
#pragma once

#include <cstdint>

namespace qv {

void ImageProcFail(const char* traceName, const char* function, uint32_t code, const char* consoleText,
                   const char* traceText = nullptr, uint16_t line = __builtin_LINE());

} // namespace qv
