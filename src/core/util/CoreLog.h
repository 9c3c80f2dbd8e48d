// The console line of a failure in the core services: source file, function, line, code
// and message, through the logging layer's console log.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

void CoreConsoleLog(const char* file, const char* function, int line, int32_t code, const std::string& message);

} // namespace qv

#define QVCoreConsoleLogCode(code, message) ::qv::CoreConsoleLog(__FILE__, __func__, __LINE__, (code), (message))
#define QVCoreConsoleLog(message) QVCoreConsoleLogCode(0, (message))
