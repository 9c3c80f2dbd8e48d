#include "core/util/CoreLog.h"

namespace qv {

void CoreConsoleLog(const char* file, const char* function, int line, int32_t code, const std::string& message)
{
    // Forwarded to the console log once the logging layer is in.
    (void)file;
    (void)function;
    (void)line;
    (void)code;
    (void)message;
}

} // namespace qv
