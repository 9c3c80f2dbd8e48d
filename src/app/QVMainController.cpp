#include "app/QVMainController.h"

#include "app/CoordinatorWiring.h"
#include "app/CoordinatorEventPort.h"
#include "app/MainThreadCheck.h"
#include "app/QVAppEventHandlers.h"
#include "app/QVUIController.h"
#include "core/ResultCodes.h"
#include "core/log/ConsoleLog.h"
#include "platform/events/EventReceiver.h"

namespace qv::app {

QVMainController::QVMainController(MainThreadQueue& queue, QVScanControllerEnvironment env)
    : m_queue(queue), m_env(std::move(env)),
      m_events(std::make_unique<platform::EventReceiver>(kMainBusName, kMainObjectPath))
{
    AssertMainThread("QVMainController");
}

QVMainController::~QVMainController()
{
    teardown();
}

QVUIController& QVMainController::ui()
{
    return m_road->ui();
}

QVScanController& QVMainController::scan()
{
    return m_road->scan();
}

uint32_t QVMainController::construct()
{
    // --- menus, device changes and power ---
    // (the menu controller is made here, before the coordinator that asks it for items)
    // --- end menus, device changes and power ---

    m_road = std::make_unique<CoordinatorWiring>(m_queue, m_env, m_menu);
    if (const uint32_t rc = m_road->construct(); rc != 0) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "construct", rc, "The scan road cannot be built");
        return kQVErrGeneral;
    }
    m_constructed = true;

    // --- start-up and shutdown ---
    // --- end start-up and shutdown ---

    // --- events and hand-off ---
    m_eventPort = std::make_unique<CoordinatorEventPort>(m_road->ui(), m_road->scan(), m_road->dispatcher());
    m_eventHandlers = std::make_unique<QVAppEventHandlers>(*m_events, *m_eventPort);
    m_eventHandlers->registerHandlers();
    // --- end events and hand-off ---

    // --- OCR and searchable PDF ---
    // --- end OCR and searchable PDF ---

    // --- Wi-Fi ---
    // --- end Wi-Fi ---

    // --- menus, device changes and power (registrations) ---
    // --- end menus, device changes and power (registrations) ---

    // --- scan finish ---
    // --- end scan finish ---
    return 0;
}

void QVMainController::teardown()
{
    if (!m_road)
        return;

    // --- scan finish ---
    // --- end scan finish ---

    // --- menus, device changes and power ---
    // --- end menus, device changes and power ---

    // --- Wi-Fi ---
    // --- end Wi-Fi ---

    // --- OCR and searchable PDF ---
    // --- end OCR and searchable PDF ---

    // --- events and hand-off ---
    m_eventHandlers.reset();
    m_eventPort.reset();
    // --- end events and hand-off ---

    // --- start-up and shutdown ---
    // --- end start-up and shutdown ---

    m_events->Stop();
    // The scan job's threads stop before the coordinator they report to goes.
    m_road.reset();
    m_constructed = false;
}

} // namespace qv::app
