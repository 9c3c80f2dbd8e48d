// Waiting in a test's Qt loop. The pending events are served, then the thread sleeps until
// another one comes or the time is up: a waiter that spun on an empty queue took a core from
// the application it waited for.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>

namespace qv::test {

// Serves what is pending, or waits up to ms for the next event and serves it.
inline void ServeEventsFor(int ms)
{
    if (!QAbstractEventDispatcher::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace qv::test
