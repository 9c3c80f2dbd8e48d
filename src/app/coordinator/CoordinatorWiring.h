// The scan road as the application connects it: the scan job controller, the UI coordinator
// over its link, and the command dispatcher as the one receiver of the main thread's queue.
// The coordinator is built first (it publishes itself for the settings store), then the scan
// job controller, which attaches the scanners already present. Main thread.
#pragma once

#include <functional>
#include <memory>

#include "app/bridge/MainThreadQueue.h"
#include "scan/controller/QVScanController.h"

namespace qv::app {

class CommandDispatcher;
class MainThreadQueue;
class MenuControllerPort;
class QVScanJobLink;
class QVUIController;

class CoordinatorWiring {
public:
    // env: production passes the defaults (tasks of other threads go to the Qt main loop).
    explicit CoordinatorWiring(MainThreadQueue& queue, QVScanControllerEnvironment env = {},
                               MenuControllerPort* menu = nullptr);
    ~CoordinatorWiring();
    CoordinatorWiring(const CoordinatorWiring&) = delete;
    CoordinatorWiring& operator=(const CoordinatorWiring&) = delete;

    // 0, or 0xF0000001 when the coordinator or the scan job controller could not be built.
    uint32_t construct();

    // Sees every notification of the main thread's queue before the dispatcher (the
    // application's own observers: the settings application's start and end).
    void setShellObserver(std::function<void(const QVNotification&)> observer) { m_shellObserver = std::move(observer); }

    QVUIController& ui() { return *m_ui; }
    QVScanController& scan() { return *m_scan; }
    CommandDispatcher& dispatcher() { return *m_dispatcher; }

private:
    MainThreadQueue& m_queue;
    std::unique_ptr<QVScanController> m_scan;
    std::unique_ptr<QVScanJobLink> m_link;
    std::unique_ptr<QVUIController> m_ui;
    std::unique_ptr<CommandDispatcher> m_dispatcher;
    std::function<void(const QVNotification&)> m_shellObserver;
};

} // namespace qv::app
