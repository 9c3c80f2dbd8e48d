/*
 * Starts a private message bus and a Python process that serves a mock login manager on it, then
 * drives that mock over one named Qt connection. The constructor works in order: daemon, mock,
 * connection, then a wait until the service name appears, and only then is the fixture ready. The
 * other methods are blocking calls on that connection, which either change the mock's state, make
 * it emit a signal or read its inhibitor list back. The destructor closes the connection and ends
 * both processes.
 */
#include "support/LogindMock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qv::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kConn = QStringLiteral("qv-logind-mock-test");

// A handle looked up by name, so no connection is stored. Qt keeps one connection per name, so the
// destructor must close it before another fixture can connect to its own daemon.
QDBusConnection Bus() { return QDBusConnection(kConn); }

} // namespace

LogindMock::LogindMock()
{
    // The private bus: the daemon forks and prints its address and pid.
    FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!p)
        return;
    char address[512] = {};
    long pid = 0;
    // The address is the first line and the pid the second. On failure m_daemon stays 0 and the
    // destructor signals nothing.
    if (!fgets(address, sizeof address, p) || fscanf(p, "%ld", &pid) != 1) {
        pclose(p);
        return;
    }
    pclose(p);
    m_daemon = pid_t(pid);
    m_address = QString::fromLocal8Bit(address).trimmed();

    // The template serves the system bus: our private bus stands in for it.
    std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=" + m_address.toStdString(),
                                 "DBUS_SYSTEM_BUS_ADDRESS=" + m_address.toStdString(), "PATH=/usr/bin:/bin"};
    // These pointers reach into the strings of env, which must stay unchanged until the spawn has
    // returned.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char arg0[] = "/usr/bin/python3", arg1[] = "-m", arg2[] = "dbusmock", arg3[] = "--system", arg4[] = "--template",
         arg5[] = "logind";
    char* argv[] = {arg0, arg1, arg2, arg3, arg4, arg5, nullptr};
    // The mock's output goes nowhere, so it holds no pipe of the test run open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A failed spawn leaves the pid unspecified, so it is set to 0, which skips the wait below and
    // the kill in the destructor.
    if (posix_spawn(&m_mock, arg0, &actions, nullptr, argv, envp.data()) != 0)
        m_mock = 0;
    posix_spawn_file_actions_destroy(&actions);
    QDBusConnection::connectToBus(m_address, kConn);
    // Up to 200 tries 50 ms apart, so about 10 seconds before the fixture gives up and stays not
    // ready.
    for (int i = 0; i < 200 && m_mock != 0; ++i) {
        QDBusConnectionInterface* bus = Bus().interface();
        if (bus && bus->isServiceRegistered(kService)) {
            m_ready = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

LogindMock::~LogindMock()
{
    QDBusConnection::disconnectFromBus(kConn);
    for (pid_t pid : {m_mock, m_daemon}) {
        // A pid of 0 passed to kill would signal the whole process group of the test.
        if (pid <= 0)
            continue;
        kill(pid, SIGTERM);
        // The daemon forked itself away and is no child of this process, so this must not block;
        // the mock is waited for below.
        waitpid(pid, nullptr, WNOHANG);
    }
    if (m_mock > 0)
        waitpid(m_mock, nullptr, 0);
}

bool LogindMock::EmitPrepareForSleep(bool before)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kMock, QStringLiteral("EmitSignal"));
    call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep") << QStringLiteral("b")
         << QVariantList{QVariant::fromValue(QDBusVariant(before))};
    return Bus().call(call).type() == QDBusMessage::ReplyMessage;
}

QString LogindMock::AddSession(const QString& id, bool active)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kMock, QStringLiteral("AddSession"));
    call << id << QStringLiteral("seat0") << uint(getuid()) << QStringLiteral("user") << active;
    QDBusMessage reply = Bus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant path = reply.arguments().at(0);
    // The path is accepted as a D-Bus object path or as a plain string.
    return path.canConvert<QDBusObjectPath>() && !path.value<QDBusObjectPath>().path().isEmpty()
               ? path.value<QDBusObjectPath>().path()
               : path.toString();
}

void LogindMock::SetSessionActive(const QString& path, bool active)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kMock, QStringLiteral("UpdateProperties"));
    call << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{QStringLiteral("Active"), active}};
    Bus().call(call);
}

std::vector<std::string> LogindMock::InhibitorModes()
{
    QDBusMessage reply = Bus().call(QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                                                   QStringLiteral("ListInhibitors")));
    std::vector<std::string> modes;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return modes;
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        arg.beginStructure();
        // The fields must be read in the order of the reply's structure, though only the fourth,
        // the mode, is kept.
        arg >> what >> who >> why >> mode >> uid >> pid;
        arg.endStructure();
        modes.push_back(mode.toStdString());
    }
    arg.endArray();
    return modes;
}

} // namespace qv::test
