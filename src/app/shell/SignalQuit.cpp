#include "app/shell/SignalQuit.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include "app/bridge/SignalPipe.h"

namespace qv::app {

SignalQuit::SignalQuit(std::initializer_list<int> sigs)
{
    if (pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    RouteSignalsTo(m_fds[1], sigs);
}

SignalQuit::~SignalQuit()
{
    m_notifier.reset();
    StopRoutingSignalsTo(m_fds[1]);
    for (int fd : m_fds)
        if (fd >= 0)
            close(fd);
}

void SignalQuit::Watch()
{
    if (m_fds[0] < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [fd = m_fds[0]] {
        unsigned char buf[64];
        ssize_t n;
        bool signalled = false;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                signalled |= buf[i] != 0;
        if (signalled)
            QCoreApplication::exit(0);
    });
}

} // namespace qv::app
