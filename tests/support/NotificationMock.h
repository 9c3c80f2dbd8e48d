// A private session bus for a whole test process (the session connections are made once
// per process), carrying python-dbusmock's desktop notification service, which logs every
// call it takes. Both processes are the test's own and end with it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <fstream>
#include <string>
#include <vector>

#include "platform/events/PrivateBus.h"

extern char** environ;

namespace qv::test {

class NotificationBus {
public:
    // The one of this process, made on first use.
    static NotificationBus& Instance()
    {
        static NotificationBus bus;
        return bus;
    }
    NotificationBus()
    {
        m_log = m_bus.address().substr(std::string("unix:path=").size()) + ".notify.log";
        const char* argv[] = {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
                              "-l", m_log.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_mock, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_mock = 0;
        posix_spawn_file_actions_destroy(&actions);
        m_ready = m_mock > 0 && ServeUntil([] {
            QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
            return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
        });
    }
    ~NotificationBus()
    {
        if (m_mock > 0) {
            ::kill(m_mock, SIGTERM);
            ::waitpid(m_mock, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }
    // The Notify calls the mock took, one line each.
    std::vector<std::string> Notified() const
    {
        std::vector<std::string> calls;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);)
            if (line.find(" Notify ") != std::string::npos)
                calls.push_back(line);
        return calls;
    }
    bool EmitActionInvoked(uint id, const QString& action)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        call << QStringLiteral("org.freedesktop.Notifications") << QStringLiteral("ActionInvoked")
             << QStringLiteral("us")
             << QVariantList{QVariant::fromValue(QDBusVariant(id)), QVariant::fromValue(QDBusVariant(action))};
        return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
    }

private:
    test::PrivateBus m_bus; // first: the session bus address for everything after
    std::string m_log;
    pid_t m_mock = 0;
    bool m_ready = false;
};


} // namespace qv::test
