// The console line of the scan start's modules (file, function and line of the caller).
#pragma once

#include "core/log/ConsoleLog.h"

#define QV_SCAN_START_LOG(code, text) \
    ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, __func__, static_cast<uint32_t>(code), (text))
