/*
 * Forwards commands from any thread to whichever bridge is installed, through one atomic pointer.
 * The bridge is not owned, so whoever installed it must keep it alive until calls already under
 * way have returned, even after removing it.
 */
#include "core/services/MonitorBridge.h"

#include <atomic>

#include "core/ResultCodes.h"

namespace qv {
namespace {
std::atomic<QVMonitorBridge*> g_bridge{nullptr};
} // namespace

void SetMonitorBridge(QVMonitorBridge* bridge) { g_bridge.store(bridge); }
QVMonitorBridge* GetMonitorBridge() { return g_bridge.load(); }

int SendNotificationQueueToMonitor(uint32_t code, int unused)
{
    // Loaded once, so the null test and the call use the same pointer even if SetMonitorBridge
    // runs in between.
    QVMonitorBridge* b = g_bridge.load();
    return b ? b->SendNotificationQueueToMonitor(code, unused) : kParamErr;
}

int SendNotificationQueueToMonitorToUSerInfo(uint32_t code, int unused, const UserInfo* info)
{
    QVMonitorBridge* b = g_bridge.load();
    // The bridge takes the information by reference, so a null pointer is refused here.
    if (!b || !info)
        return kParamErr;
    return b->SendNotificationQueueToMonitorToUSerInfo(code, unused, *info);
}

int SendNotificationQueueToMonitorNoCoalescing(uint32_t code, int unused, const UserInfo* info)
{
    QVMonitorBridge* b = g_bridge.load();
    if (!b || !info)
        return kParamErr;
    return b->SendNotificationQueueToMonitorNoCoalescing(code, unused, *info);
}

int SendNotificationErrorCodeToMonitor(uint32_t errorCode, uint8_t notify)
{
    QVMonitorBridge* b = g_bridge.load();
    // Without a bridge this answers 0, not kParamErr; SetPreview2Monitor does the same.
    return b ? b->SendNotificationErrorCodeToMonitor(errorCode, notify) : 0;
}

int SendCommondToMonitor(uint32_t code, int priority)
{
    QVMonitorBridge* b = g_bridge.load();
    return b ? b->SendCommondToMonitor(code, priority) : kParamErr;
}

int SetPreview2Monitor(const void* data, long size, int type)
{
    QVMonitorBridge* b = g_bridge.load();
    return b ? b->SetPreview2Monitor(data, size, type) : 0;
}

} // namespace qv
