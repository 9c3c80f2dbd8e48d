// The command bridge as the application installs it: each code becomes its notification on
// the main thread's queue (coalescing for the plain and user-information bridges, never for
// the progress bridge), device errors become their notifications, previews go to the scan
// job controller as owned objects, and a command event is posted to the Qt main loop.
#pragma once

#include <functional>
#include <memory>

#include "app/bridge/CommandCodes.h"
#include "app/bridge/MainThreadQueue.h"
#include "core/services/MonitorBridge.h"

namespace qv::app {

class MainThreadBridge final : public QVMonitorBridge {
public:
    // Main thread. sender is the sender of every notification the bridge posts.
    MainThreadBridge(MainThreadQueue& queue, const void* sender);
    ~MainThreadBridge() override;

    // Any thread.
    int SendNotificationQueueToMonitor(uint32_t code, int unused) override;
    int SendNotificationQueueToMonitorToUSerInfo(uint32_t code, int unused, const UserInfo& info) override;
    int SendNotificationQueueToMonitorNoCoalescing(uint32_t code, int unused, const UserInfo& info) override;
    int SendNotificationErrorCodeToMonitor(uint32_t errorCode, uint8_t notify) override;
    int SendCommondToMonitor(uint32_t code, int priority) override;
    int SetPreview2Monitor(const void* data, long size, int type) override;

    // Main thread: who receives the command events; null drops them.
    void SetCommandEventHandler(std::function<void(uint32_t code)> handler);

private:
    int Post(uint32_t code, CommandBridge bridge, std::optional<UserInfo> info);

    class Receiver;
    MainThreadQueue& m_queue;
    const void* m_sender;
    std::unique_ptr<Receiver> m_receiver;
};

} // namespace qv::app
