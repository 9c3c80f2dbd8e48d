/*
 * Carries signals through a pipe into the Qt main loop, where Drain reads them and the loop is
 * told to exit. Both the notifier and Received call Drain, and m_received remembers a signal once
 * its bytes are gone.
 */
#include "app/shell/SignalQuit.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include "app/bridge/SignalPipe.h"

namespace qv::app {

SignalQuit::SignalQuit(std::initializer_list<int> sigs)
{
    // Non-blocking, so that the read loop in Drain ends at an empty pipe instead of waiting.
    if (pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    RouteSignalsTo(m_fds[1], sigs);
}

SignalQuit::~SignalQuit()
{
    // The notifier and the routing go before the descriptors close, as both use them.
    m_notifier.reset();
    StopRoutingSignalsTo(m_fds[1]);
    for (int fd : m_fds)
        if (fd >= 0)
            close(fd);
}

bool SignalQuit::Drain()
{
    if (m_fds[0] < 0)
        return false;
    unsigned char buf[64];
    ssize_t n;
    bool signalled = false;
    // Zero bytes are read away without counting as a signal.
    while ((n = read(m_fds[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            signalled |= buf[i] != 0;
    m_received |= signalled;
    return signalled;
}

void SignalQuit::Watch()
{
    if (m_fds[0] < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        if (Drain())
            QCoreApplication::exit(0);
    });
}

bool SignalQuit::Received()
{
    // One read in the pipe and not yet seen: the loop that would see it has not run.
    if (Drain())
        QCoreApplication::exit(0);
    return m_received;
}

} // namespace qv::app
