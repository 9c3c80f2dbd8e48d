// The logging API in one include: trace ring and text lines, console line and "Log.txt",
// timing counters, system information and the event log.
#pragma once

#include "core/log/ConsoleLog.h"
#include "core/log/EventLog.h"
#include "core/log/LogTime.h"
#include "core/log/SysInfo.h"
#include "core/log/TextLog.h"
#include "core/log/TraceRing.h"
