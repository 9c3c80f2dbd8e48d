// The command bridge to the main thread. Threads report to the main thread only by
// four-character command codes; the application shell installs the bridge that turns a
// code into a notification on the main thread's queue. Tests install a recording fake.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/plist/PlistValue.h"

namespace qv {

// A four-character code as a 32-bit number: FourCC("sclk").
constexpr uint32_t FourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

using UserInfo = platform::PlistDictionary;

// A preview image on its way from a job's thread to the scan window. The receiver owns it,
// so the job may free its own buffers as soon as the hand-over returns.
struct QVScanPreview {
    std::vector<uint8_t> data; // empty: no image (a clearing call)
    long size = 0;             // the size the job gave
    int type = 0;
};

class QVMonitorBridge {
public:
    virtual ~QVMonitorBridge() = default;
    // Enqueues the code's notification on the main thread; -50 for an unknown code, else 0.
    virtual int SendNotificationQueueToMonitor(uint32_t code, int unused) = 0;
    // The same with user information.
    virtual int SendNotificationQueueToMonitorToUSerInfo(uint32_t code, int unused, const UserInfo& info) = 0;
    // Enqueues 'rspw' without coalescing, so every page's progress arrives; -50 otherwise.
    virtual int SendNotificationQueueToMonitorNoCoalescing(uint32_t code, int unused, const UserInfo& info)
    {
        (void)code;
        (void)unused;
        (void)info;
        return -50;
    }
    // Posts the notification of a device-creation error when notify is not 0; always 0.
    virtual int SendNotificationErrorCodeToMonitor(uint32_t errorCode, uint8_t notify)
    {
        (void)errorCode;
        (void)notify;
        return 0;
    }
    // Posts a command-process event with the given priority; 0 or the platform's error.
    virtual int SendCommondToMonitor(uint32_t code, int priority) = 0;
    // Hands preview data through the scan job controller to the scan window, on the
    // caller's thread; the data is copied before the call returns. Always 0.
    virtual int SetPreview2Monitor(const void* data, long size, int type) = 0;
};

// Installs the bridge (not owned); nullptr removes it.
void SetMonitorBridge(QVMonitorBridge* bridge);
QVMonitorBridge* GetMonitorBridge();

// The calls every subsystem makes; without an installed bridge they answer -50.
int SendNotificationQueueToMonitor(uint32_t code, int unused = 2);
int SendNotificationQueueToMonitorToUSerInfo(uint32_t code, int unused, const UserInfo* info);
int SendNotificationQueueToMonitorNoCoalescing(uint32_t code, int unused, const UserInfo* info);
int SendNotificationErrorCodeToMonitor(uint32_t errorCode, uint8_t notify);
int SendCommondToMonitor(uint32_t code, int priority);
int SetPreview2Monitor(const void* data, long size, int type);

} // namespace qv
