// A program of the same user that misbehaves on the bus, for the receiver's tests:
//   exec-after-send <bus address> <program>: sends qvec.qvid to the application without
//       awaiting a reply, keeps its bus connection open across an exec and becomes <program>.
//   fd-flood <bus address> <count>: sends count qvec.qvid calls, each carrying a file
//       descriptor, and ends with 0 when every one was refused within eight seconds.
//   fd-flood-nested <bus address> <count>: the same, each call carrying eight descriptors
//       inside its dictionary's variants, where the call's own signature shows none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

namespace {

QDBusMessage Event()
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("com.kyr.QuorvaneManager"),
                                                   QStringLiteral("/com/kyr/QuorvaneManager"),
                                                   QStringLiteral("com.kyr.QuorvaneManager.qvec"), QStringLiteral("qvid"));
    m << QVariantMap{{QStringLiteral("sipk"), QStringLiteral("/tmp/anything.plist")}};
    return m;
}

int ExecAfterSend(QDBusConnection& bus, const char* program)
{
    if (!bus.send(Event()))
        return 2;
    // A round trip to the bus: the event has left before it.
    bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat st {};
        const int fd = std::atoi(entry.path().filename().c_str());
        if (::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode))
            ::fcntl(fd, F_SETFD, 0); // the connection lives on in the program it becomes
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    char* argv[] = {const_cast<char*>(program), const_cast<char*>("30"), nullptr};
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
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 64;
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("hostile"));
    if (!bus.isConnected())
        return 65;
    const std::string mode = argv[1];
    if (mode == "exec-after-send")
        return ExecAfterSend(bus, argv[3]);
    if (mode == "fd-flood")
        return FdFlood(bus, std::atoi(argv[3]), false);
    if (mode == "fd-flood-nested")
        return FdFlood(bus, std::atoi(argv[3]), true);
    return 64;
}
