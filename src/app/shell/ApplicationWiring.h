// What the application installs at start-up into the seams the layers below call: the
// main-thread queue and the command bridge over it, the modal gate of the message boxes,
// the settings store's message box, and the help pages; once the main controller is built,
// the command events to its scan job controller. Undone when it goes. Main thread, with the
// QApplication made.
#pragma once

#include <memory>

namespace qv::app {

class MainThreadQueue;
class MainThreadBridge;
class QVMainController;

class ApplicationWiring {
public:
    ApplicationWiring();
    ~ApplicationWiring();
    ApplicationWiring(const ApplicationWiring&) = delete;
    ApplicationWiring& operator=(const ApplicationWiring&) = delete;

    MainThreadQueue& queue() { return *m_queue; }
    MainThreadBridge& bridge() { return *m_bridge; }

    // What needs the built main controller: the command events posted through the bridge
    // (the tray's scan commands, a page's status) go to its scan job controller. detach
    // before the controller goes; the destructor detaches too.
    void attach(QVMainController& main);
    void detach();

private:
    struct Saved;
    std::unique_ptr<MainThreadQueue> m_queue;
    std::unique_ptr<MainThreadBridge> m_bridge;
    std::unique_ptr<Saved> m_saved;
};

} // namespace qv::app
