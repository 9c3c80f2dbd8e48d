// Ends the Qt application cleanly on SIGINT and SIGTERM: the signals are routed to a pipe
// from construction on (before the application exists, so one that arrives during start-up
// is kept), and the main loop quits once it reads one. Main thread.
#pragma once

#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace qv::app {

class SignalQuit {
public:
    explicit SignalQuit(std::initializer_list<int> sigs);
    ~SignalQuit();
    SignalQuit(const SignalQuit&) = delete;
    SignalQuit& operator=(const SignalQuit&) = delete;

    // With the QCoreApplication made: the loop quits when a routed signal arrives.
    void Watch();
    // Whether a routed signal arrived, also one that no loop has seen yet: a start-up step
    // that a signal cut short (a message box it closed) does not go on to the next.
    bool Received();

private:
    bool Drain();

    int m_fds[2] = {-1, -1};
    bool m_received = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace qv::app
