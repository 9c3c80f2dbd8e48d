// A program of the same user that misbehaves on the bus, for the receiver's tests:
//   exec-after-send <bus address> <program>: sends qvec.qvid to the application without
//       awaiting a reply, keeps its bus connection open across an exec and becomes <program>
//       half a second later.
//   exec-right-after-send <bus address> <program>: joins the bus, and a while later sends
//       qvec.qvid and becomes <program> at once, keeping its connection.
//   hand-off-exec <bus address> <program>: connects to the bus and hands the connection to a
//       child, then becomes "<program> 3"; once it runs <program>, the child sends qvec.qvid
//       on it and prints "refused", "accepted" or "failed: <why>".
//   fd-flood <bus address> <count>: sends count qvec.qvid calls, each carrying a file
//       descriptor, and ends with 0 when every one was refused within eight seconds.
//   fd-flood-nested <bus address> <count>: the same, each call carrying eight descriptors
//       inside its dictionary's variants, where the call's own signature shows none.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include "../../support/ServeEvents.h"

namespace {

QDBusMessage Event()
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("com.kyr.QuorvaneManager"),
                                                   QStringLiteral("/com/kyr/QuorvaneManager"),
                                                   QStringLiteral("com.kyr.QuorvaneManager.qvec"), QStringLiteral("qvid"));
    m << QVariantMap{{QStringLiteral("sipk"), QStringLiteral("/tmp/anything.plist")}};
    return m;
}

int ExecAfterSend(QDBusConnection& bus, const char* program, bool atOnce)
{
    // Long enough for the receiver to have seen this connection join the bus.
    if (atOnce)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat st {};
        const int fd = std::atoi(entry.path().filename().c_str());
        if (::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode))
            ::fcntl(fd, F_SETFD, 0); // the connection lives on in the program it becomes
    }
    if (!bus.send(Event()))
        return 2;
    // A round trip to the bus: the event has left before it.
    bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    if (!atOnce)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    char* argv[] = {const_cast<char*>(program), const_cast<char*>("30"), nullptr};
    ::execv(program, argv);
    return 3;
}

// The child's side of hand-off-exec: a bus client on the socket its parent connected, so
// that the bus names the parent as the connection's process.
int SendOnHandedConnection(int fd, pid_t parent, const std::string& program, int ready)
{
    GError* error = nullptr;
    GSocket* socket = g_socket_new_from_fd(fd, &error);
    GSocketConnection* stream = socket ? g_socket_connection_factory_create_connection(socket) : nullptr;
    GDBusConnection* bus =
        stream ? g_dbus_connection_new_sync(G_IO_STREAM(stream), nullptr,
                                            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                            nullptr, nullptr, &error)
               : nullptr;
    if (!bus) {
        std::printf("failed: %s\n", error ? error->message : "no socket");
        return 1;
    }
    // Joined: give the receiver a moment to see it, then let the parent become the program.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)!::write(ready, "r", 1);
    ::close(ready);
    const std::string exe = "/proc/" + std::to_string(parent) + "/exe";
    std::error_code ec;
    for (int i = 0; i < 500 && std::filesystem::read_symlink(exe, ec) != program; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (std::filesystem::read_symlink(exe, ec) != program) {
        std::printf("failed: the parent never ran %s\n", program.c_str());
        return 1;
    }
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&params, "{sv}", "sipk", g_variant_new_string("/tmp/anything.plist"));
    GVariant* reply = g_dbus_connection_call_sync(bus, "com.kyr.QuorvaneManager", "/com/kyr/QuorvaneManager",
                                                  "com.kyr.QuorvaneManager.qvec", "qvid",
                                                  g_variant_new("(a{sv})", &params), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply) {
        std::printf("accepted\n");
        g_variant_unref(reply);
    } else {
        gchar* remote = error ? g_dbus_error_get_remote_error(error) : nullptr;
        const bool denied = remote && std::string(remote) == "org.freedesktop.DBus.Error.AccessDenied";
        std::printf(denied ? "refused\n" : "failed: %s\n", error ? error->message : "?");
        g_free(remote);
    }
    std::fflush(stdout);
    return 0;
}

// Before any thread exists, so that the child may run a bus client of its own.
int HandOffExec(const std::string& address, const char* program)
{
    const std::string prefix = "unix:path=";
    if (address.rfind(prefix, 0) != 0)
        return 64;
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const std::string path = address.substr(prefix.size());
    if (path.size() >= sizeof where.sun_path)
        return 64;
    std::memcpy(where.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int ready[2];
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::pipe2(ready, O_CLOEXEC) != 0)
        return 65;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return 66;
    if (child == 0) {
        ::close(ready[0]);
        ::_exit(SendOnHandedConnection(fd, parent, program, ready[1]));
    }
    ::close(fd);
    ::close(ready[1]);
    char c = 0;
    if (::read(ready[0], &c, 1) != 1)
        return 67;
    char* argv[] = {const_cast<char*>(program), const_cast<char*>("3"), nullptr};
    ::execv(program, argv);
    return 3;
}

int FdFlood(QDBusConnection& bus, int count, bool nested)
{
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // In flights of 64: the bus itself refuses a connection more than 128 calls awaiting
    // replies, and those refusals are the bus's, not the receiver's.
    constexpr int kFlight = 64;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nested ? 20 : 8);
    int refused = 0;
    for (int sent = 0; sent < count;) {
        std::vector<QDBusPendingCall> calls;
        for (; sent < count && int(calls.size()) < kFlight; ++sent) {
            QDBusMessage m = Event();
            if (nested) {
                QVariantMap params{{QStringLiteral("sipk"), QStringLiteral("/tmp/anything.plist")}};
                for (int i = 0; i < 8; ++i)
                    params.insert(QStringLiteral("fd%1").arg(i), QVariant::fromValue(QDBusUnixFileDescriptor(fd)));
                m.setArguments({params});
            } else {
                m << QVariant::fromValue(QDBusUnixFileDescriptor(fd));
            }
            calls.push_back(bus.asyncCall(m, 10000));
        }
        for (auto& call : calls) {
            while (!call.isFinished() && std::chrono::steady_clock::now() < deadline)
                qv::test::ServeEventsFor(5);
            if (call.isFinished() && call.isError() &&
                call.error().name() == QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))
                ++refused;
        }
    }
    std::printf("%d of %d refused in time\n", refused, count);
    return refused == count ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 64;
    if (std::string(argv[1]) == "hand-off-exec")
        return HandOffExec(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("hostile"));
    if (!bus.isConnected())
        return 65;
    const std::string mode = argv[1];
    if (mode == "exec-after-send")
        return ExecAfterSend(bus, argv[3], false);
    if (mode == "exec-right-after-send")
        return ExecAfterSend(bus, argv[3], true);
    if (mode == "fd-flood")
        return FdFlood(bus, std::atoi(argv[3]), false);
    if (mode == "fd-flood-nested")
        return FdFlood(bus, std::atoi(argv[3]), true);
    return 64;
}
