// The system log: one message per call through syslog(3). Tests install a sink that
// captures the messages instead.
#pragma once

#include <functional>
#include <string_view>

namespace qv::platform {

using SysLogSink = std::function<void(int priority, std::string_view message)>;

// Any thread: hands message to the system log (or the installed sink) at priority.
void WriteSystemLog(int priority, std::string_view message);
// Installs sink for the whole process (tests); an empty sink restores syslog(3).
void SetSystemLogSink(SysLogSink sink);

} // namespace qv::platform
