/*
 * Formats a log line as one text record and stores it in the trace ring, with the error text
 * chosen by kind.
 */
#include "core/log/TextLog.h"

#include <cstdio>
#include <cstring>

#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/log/LogTime.h"
#include "core/log/TraceRing.h"

namespace {

std::string ErrorText(uint16_t kind, uint32_t code)
{
    switch (kind) {
    case kLogKindErrno:
        return std::strerror(static_cast<int>(code));
    case kLogKindLocalized:
        return qv::LocalizedString(ResultCodeKey(code));
    // Kinds 0 and 2 land here, as does any unknown kind.
    default:
        return ResultCodeKey(code);
    }
}

} // namespace

std::string FormatLogLine(uint16_t level, const char* function, uint16_t kind, uint32_t code, const char* message)
{
    struct tm t = LogLocalTime();
    std::string error = ErrorText(kind, code);
    char line[1024];
    // The code prints signed, so 0xFFFFFFCE reads -50. An overlong line is cut to 1,023 characters
    // and then loses its closing quote and newline.
    std::snprintf(line, sizeof line, "%d-%.2d-%.2d %.2d:%.2d:%.2d %d %d %ld \"%s\" \"%s\" \"%s\"\n",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, level, kind,
                  static_cast<long>(static_cast<int32_t>(code)), function ? function : "", error.c_str(),
                  message ? message : "");
    return line;
}

void WriteLog(uint16_t level, const char* function, uint16_t kind, uint32_t code, const char* message)
{
    std::string line = FormatLogLine(level, function, kind, code, message);
    // The line goes in as the record's data, its length without the terminating zero.
    WriteTraceLog(kTrcTypeText, static_cast<uint32_t>(line.size()), line.data(), nullptr);
}
