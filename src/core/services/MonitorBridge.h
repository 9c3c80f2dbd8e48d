// The command bridge to the main thread. Threads report to the main thread only by
// four-character command codes; the application shell installs the bridge that turns a
// code into a notification on the main thread's queue. Tests install a recording fake.
#pragma once

#include <cstdint>

#include "platform/plist/PlistValue.h"

namespace qv {

// A four-character code as a 32-bit number: FourCC("sclk").
constexpr uint32_t FourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

using UserInfo = platform::PlistDictionary;

class QVMonitorBridge {
public:
    virtual ~QVMonitorBridge() = default;
    // Enqueues the code's notification on the main thread; -50 for an unknown code, else 0.
    virtual int SendNotificationQueueToMonitor(uint32_t code, int unused) = 0;
    // The same with user information.
    virtual int SendNotificationQueueToMonitorToUSerInfo(uint32_t code, int unused, const UserInfo& info) = 0;
    // Posts a command-process event with the given priority; 0 or the platform's error.
    virtual int SendCommondToMonitor(uint32_t code, int priority) = 0;
    // Hands preview data through the scan job controller to the scan window; always 0.
    virtual int SetPreview2Monitor(const void* data, long size, int type) = 0;
};

// Installs the bridge (not owned); nullptr removes it.
void SetMonitorBridge(QVMonitorBridge* bridge);
QVMonitorBridge* GetMonitorBridge();

// The calls every subsystem makes; without an installed bridge they answer -50.
int SendNotificationQueueToMonitor(uint32_t code, int unused = 2);
int SendNotificationQueueToMonitorToUSerInfo(uint32_t code, int unused, const UserInfo* info);
int SendCommondToMonitor(uint32_t code, int priority);
int SetPreview2Monitor(const void* data, long size, int type);

} // namespace qv
