// What the application installs at start-up into the seams the layers below call: the
// main-thread queue and the command bridge over it, the modal gate of the message boxes,
// the settings store's message box, and the help pages. Undone when it goes. Main thread,
// with the QApplication made.
#pragma once

#include <memory>

namespace qv::app {

class MainThreadQueue;
class MainThreadBridge;

class ApplicationWiring {
public:
    ApplicationWiring();
    ~ApplicationWiring();
    ApplicationWiring(const ApplicationWiring&) = delete;
    ApplicationWiring& operator=(const ApplicationWiring&) = delete;

    MainThreadQueue& queue() { return *m_queue; }
    MainThreadBridge& bridge() { return *m_bridge; }

private:
    struct Saved;
    std::unique_ptr<MainThreadQueue> m_queue;
    std::unique_ptr<MainThreadBridge> m_bridge;
    std::unique_ptr<Saved> m_saved;
};

} // namespace qv::app
