// The application's main controller: owns the scan road (the UI coordinator, the scan job
// controller and the command dispatcher, through CoordinatorWiring), the menu controller,
// and the event receiver that holds the application's name on the session bus. Start-up
// builds it, finishes the launch through it, and ends it through its shutdown steps.
// Each topic adds its members and its construction, registration and teardown calls in its
// own marked block. Main thread.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

#include "scan/QVScanController.h"

namespace qv::platform {
class EventReceiver;
}

namespace qv::app {

class CoordinatorWiring;
class MainThreadQueue;
class MenuControllerPort;
class QVUIController;

// The name and object path the application receives its events at.
inline constexpr const char* kMainBusName = "com.kyr.QuorvaneManager";
inline constexpr const char* kMainObjectPath = "/com/kyr/QuorvaneManager";

class QVMainController final : public QObject {
public:
    // env: production passes the defaults (tasks of other threads go to the Qt main loop).
    explicit QVMainController(MainThreadQueue& queue, QVScanControllerEnvironment env = {});
    ~QVMainController() override;
    QVMainController(const QVMainController&) = delete;
    QVMainController& operator=(const QVMainController&) = delete;

    // Builds the long-lived controllers and registers what each topic receives. 0, or
    // 0xF0000001 when one of them could not be built.
    uint32_t construct();
    // The teardown calls of every topic, in reverse order of construction; idempotent.
    void teardown();

    CoordinatorWiring& road() { return *m_road; }
    QVUIController& ui();
    QVScanController& scan();
    // The receiver at com.kyr.QuorvaneManager; handlers are registered on it before and
    // after it starts.
    platform::EventReceiver& events() { return *m_events; }
    // Null until the menu controller is built.
    MenuControllerPort* menu() { return m_menu; }

    // --- start-up and shutdown ---
    // --- end start-up and shutdown ---

    // --- events and hand-off ---
    // The thirteen event handlers and the two senders; null before construct. The port's
    // hooks let other topics take over what they own (the welcome wizard, the OCR helper ...).
    class QVAppEventHandlers* eventHandlers() { return m_eventHandlers.get(); }
    class CoordinatorEventPort* eventPort() { return m_eventPort.get(); }
    // --- end events and hand-off ---

    // --- OCR and searchable PDF ---
    // --- end OCR and searchable PDF ---

    // --- Wi-Fi ---
    // --- end Wi-Fi ---

    // --- menus, device changes and power ---
    // --- end menus, device changes and power ---

    // --- scan finish ---
    // --- end scan finish ---

private:
    MainThreadQueue& m_queue;
    QVScanControllerEnvironment m_env;
    std::unique_ptr<platform::EventReceiver> m_events;
    MenuControllerPort* m_menu = nullptr;
    std::unique_ptr<CoordinatorWiring> m_road;
    bool m_constructed = false;

    // --- start-up and shutdown (members) ---
    // --- end start-up and shutdown (members) ---

    // --- events and hand-off (members) ---
    std::unique_ptr<CoordinatorEventPort> m_eventPort;
    std::unique_ptr<QVAppEventHandlers> m_eventHandlers;
    // --- end events and hand-off (members) ---

    // --- OCR and searchable PDF (members) ---
    // --- end OCR and searchable PDF (members) ---

    // --- Wi-Fi (members) ---
    // --- end Wi-Fi (members) ---

    // --- menus, device changes and power (members) ---
    // --- end menus, device changes and power (members) ---

    // --- scan finish (members) ---
    // --- end scan finish (members) ---
};

} // namespace qv::app
