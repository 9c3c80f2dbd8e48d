// Looking a sender up when the bus hands over its own pidfd of the connection's process,
// with a peer of the test's own standing in for the bus daemon (the daemon here sends none):
// which process is held, which replies are refused, and that no descriptor stays behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/events/EventSenderLookup.h"
#include "platform/events/PrivateBus.h"

extern char** environ;

namespace {

using namespace qv::platform;
using qv::test::ServeUntil;

#ifndef PIDFD_NONBLOCK
#define PIDFD_NONBLOCK O_NONBLOCK
#endif

// Answers GetConnectionCredentials with whatever the test sets, as the bus daemon would.
class CredentialsPeer : public QDBusVirtualObject {
public:
    QVariantList answer;
    int calls = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.DBus") ||
            message.member() != QLatin1String("GetConnectionCredentials"))
            return false;
        ++calls;
        QDBusMessage reply = message.createReply();
        reply.setArguments(answer);
        connection.send(reply);
        return true;
    }
};

// A child that runs until killed.
struct Child {
    pid_t pid = 0;
    Child()
    {
        const char* argv[] = {"sleep", "600", nullptr};
        posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ);
    }
    ~Child() { End(); }
    void End()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = 0;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
};

// Non-blocking, which the lookup's own pidfd never is: a held descriptor with the flag
// shares its open file with this one, passed over the connection.
int PidfdOf(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, PIDFD_NONBLOCK));
}

size_t OpenFds()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

QVariant Descriptor(int fd)
{
    return QVariant::fromValue(QDBusUnixFileDescriptor(fd));
}

class SenderLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        server = std::make_unique<QDBusServer>(QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("socket")));
        ASSERT_TRUE(server->isConnected());
        QObject::connect(server.get(), &QDBusServer::newConnection, [this](const QDBusConnection& c) {
            daemonSide = std::make_unique<QDBusConnection>(c);
            daemonSide->registerVirtualObject(QStringLiteral("/org/freedesktop/DBus"), &peer);
        });
        static int next = 0;
        peerName = QStringLiteral("qv-lookup-peer-%1").arg(next++);
        const QString address = server->address(), name = peerName;
        auto connecting = std::async(std::launch::async, [address, name] {
            return QDBusConnection::connectToPeer(address, name);
        });
        ASSERT_TRUE(ServeUntil([&] { return connecting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        bus = std::make_unique<QDBusConnection>(connecting.get());
        ASSERT_TRUE(bus->isConnected());
        // Known once the handshake is through, which may be a moment after the connection.
        ASSERT_TRUE(ServeUntil([&] { return bool(bus->connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing); }));
    }
    void TearDown() override
    {
        bus.reset();
        QDBusConnection::disconnectFromPeer(peerName);
        daemonSide.reset();
        server.reset();
    }

    // The lookup blocks its thread: this one answers for the bus meanwhile.
    bool LookUp(const QVariantList& answer, EventSender* sender)
    {
        peer.answer = answer;
        auto looking = std::async(std::launch::async, [this, sender] {
            return LookUpEventSender(*bus, QStringLiteral(":1.42"), sender, 5000);
        });
        EXPECT_TRUE(ServeUntil([&] { return looking.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return looking.get();
    }

    QTemporaryDir dir;
    QString peerName;
    CredentialsPeer peer;
    std::unique_ptr<QDBusServer> server;
    std::unique_ptr<QDBusConnection> daemonSide;
    std::unique_ptr<QDBusConnection> bus;
};

TEST_F(SenderLookupTest, TheBusPidfdIsTheProcessHeld)
{
    Child child;
    ASSERT_GT(child.pid, 0);
    const int pidfd = PidfdOf(child.pid);
    ASSERT_GE(pidfd, 0);
    // Entries newer buses add, nested ones among them, are let alone.
    const QVariantMap credentials{
        {QStringLiteral("UnixUserID"), uint(::geteuid())},
        {QStringLiteral("ProcessID"), uint(child.pid)},
        {QStringLiteral("ProcessFD"), Descriptor(pidfd)},
        {QStringLiteral("LinuxSecurityLabel"), QByteArray("unconfined\0", 11)},
        {QStringLiteral("Zz"), QVariantMap{{QStringLiteral("inner"), QVariantMap{{QStringLiteral("x"), 1}}}}},
    };
    ::close(pidfd);
    const size_t before = OpenFds();
    {
        EventSender sender;
        ASSERT_TRUE(LookUp({credentials}, &sender));
        EXPECT_EQ(peer.calls, 1);
        EXPECT_EQ(sender.uniqueName, ":1.42");
        EXPECT_EQ(sender.uid, ::geteuid());
        EXPECT_EQ(sender.pid, uint32_t(child.pid));
        EXPECT_EQ(sender.executable, std::filesystem::read_symlink("/proc/" + std::to_string(child.pid) + "/exe"));
        ASSERT_TRUE(sender.process);
        EXPECT_TRUE(::fcntl(*sender.process, F_GETFL) & O_NONBLOCK) << "not the bus's pidfd";
        EXPECT_TRUE(::fcntl(*sender.process, F_GETFD) & FD_CLOEXEC);
        EXPECT_EQ(OpenFds(), before + 1);
        EXPECT_TRUE(SenderProcessUnchanged(sender));
        // Ended since: not taken for whatever has its pid now.
        child.End();
        EXPECT_TRUE(SenderProcessUnchanged(sender));
    }
    EXPECT_EQ(OpenFds(), before);
}

// Replies the lookup cannot take the sender from: none is taken for a sender, and none of
// the descriptors they carry stays open.
TEST_F(SenderLookupTest, RepliesThatDoNotNameOneProcessAreRefused)
{
    Child sender, other, ended;
    ASSERT_GT(sender.pid, 0);
    ASSERT_GT(other.pid, 0);
    ASSERT_GT(ended.pid, 0);
    const int senderFd = PidfdOf(sender.pid);
    const int otherFd = PidfdOf(other.pid);
    const int endedFd = PidfdOf(ended.pid);
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ended.End();
    const QString uidKey = QStringLiteral("UnixUserID"), pidKey = QStringLiteral("ProcessID"),
                  fdKey = QStringLiteral("ProcessFD");
    const QVariant uid = uint(::geteuid()), pid = uint(sender.pid);
    struct Case {
        const char* what;
        QVariantList answer;
    } cases[] = {
        {"pidfd of another process", {QVariantMap{{uidKey, uid}, {pidKey, pid}, {fdKey, Descriptor(otherFd)}}}},
        {"pidfd of an ended process", {QVariantMap{{uidKey, uid}, {pidKey, pid}, {fdKey, Descriptor(endedFd)}}}},
        {"descriptor that is no pidfd", {QVariantMap{{uidKey, uid}, {pidKey, pid}, {fdKey, Descriptor(pipeFds[0])}}}},
        {"descriptor number as uint32", {QVariantMap{{uidKey, uid}, {pidKey, pid}, {fdKey, uint(senderFd)}}}},
        {"descriptor as text", {QVariantMap{{uidKey, uid}, {pidKey, pid}, {fdKey, QStringLiteral("3")}}}},
        {"no ProcessID", {QVariantMap{{uidKey, uid}, {fdKey, Descriptor(senderFd)}}}},
        {"ProcessID as int32", {QVariantMap{{uidKey, uid}, {pidKey, int(sender.pid)}, {fdKey, Descriptor(senderFd)}}}},
        {"ProcessID 0", {QVariantMap{{uidKey, uid}, {pidKey, 0u}}}},
        {"no UnixUserID", {QVariantMap{{pidKey, pid}, {fdKey, Descriptor(senderFd)}}}},
        {"no entries", {QVariantMap{}}},
        {"not a dictionary", {QStringLiteral("x")}},
        {"no arguments", {}},
    };
    const size_t before = OpenFds();
    for (const Case& c : cases) {
        EventSender found;
        EXPECT_FALSE(LookUp(c.answer, &found)) << c.what;
        EXPECT_FALSE(found.process) << c.what;
    }
    EXPECT_EQ(peer.calls, int(std::size(cases)));
    EXPECT_EQ(OpenFds(), before);
    // The same process with its own pidfd is taken: the refusals were the replies' own.
    EventSender found;
    EXPECT_TRUE(LookUp({QVariantMap{{uidKey, uid}, {pidKey, pid}, {fdKey, Descriptor(senderFd)}}}, &found));
    for (int fd : {senderFd, otherFd, endedFd, pipeFds[0], pipeFds[1]})
        ::close(fd);
}

} // namespace
