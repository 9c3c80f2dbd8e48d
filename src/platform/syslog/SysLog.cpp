#include "platform/syslog/SysLog.h"

#include <mutex>
#include <string>
#include <syslog.h>

namespace qv::platform {
namespace {

std::mutex g_sinkMutex;
SysLogSink g_sink; // guarded by g_sinkMutex

} // namespace

void WriteSystemLog(int priority, std::string_view message)
{
    {
        std::lock_guard<std::mutex> guard(g_sinkMutex);
        if (g_sink) {
            g_sink(priority, message);
            return;
        }
    }
    // The message is data, never a format.
    std::string text(message);
    syslog(priority, "%s", text.c_str());
}

void SetSystemLogSink(SysLogSink sink)
{
    std::lock_guard<std::mutex> guard(g_sinkMutex);
    g_sink = std::move(sink);
}

} // namespace qv::platform
