#include "platform/events/EventSenderLookup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include "platform/launch/FrontmostApplication.h"
#include "platform/launch/ProcessIdentity.h"

namespace qv::platform {
namespace {

// Every connection on the bus keeps its sender's pidfd: past this many, further senders
// keep their start time only, so that a process opening connection after connection cannot
// use up this application's descriptors.
constexpr int kMaxHeldProcesses = 256;
std::atomic<int> g_heldProcesses{0};

std::shared_ptr<const int> HoldProcess(int fd)
{
    if (fd < 0)
        return {};
    g_heldProcesses.fetch_add(1);
    return std::shared_ptr<const int>(new int(fd), [](const int* p) {
        ::close(*p);
        delete p;
        g_heldProcesses.fetch_sub(1);
    });
}

// The process still runs (a zombie counts as ended).
bool ProcessAlive(int pidfd)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0 || errno == EPERM;
}

// The pid a pidfd refers to: -1 once it has ended, 0 when it cannot be read.
long PidOfPidfd(int pidfd)
{
    std::ifstream in("/proc/self/fdinfo/" + std::to_string(pidfd));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Pid:", 0) == 0)
            return std::strtol(line.c_str() + 4, nullptr, 10);
    return 0;
}

struct Credentials {
    int64_t uid = -1;
    int64_t pid = -1;
    int processFd = -1; // our own copy of the bus's pidfd, when it sent one
};

bool UnsignedEntry(const QVariant& value, int64_t* out)
{
    if (value.metaType() != QMetaType::fromType<uint>())
        return false;
    *out = int64_t(value.toUInt());
    return true;
}

// Our own copy of the first descriptor of the reply. One that is not a descriptor is a
// reply not understood, not one without a pidfd: the sender is not taken from it.
bool DescriptorEntry(const QVariant& value, int* out)
{
    if (value.metaType() != QMetaType::fromType<QDBusUnixFileDescriptor>())
        return false;
    const QDBusUnixFileDescriptor fd = value.value<QDBusUnixFileDescriptor>();
    if (!fd.isValid())
        return false;
    // Out of descriptors: the sender is taken as from a bus without one.
    if (*out < 0)
        *out = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    return true;
}

// The reply is an a{sv}; every entry other than these three is let alone (newer buses add
// entries, some of which Qt hands over as nested readers that need no reading).
bool ReadCredentials(const QDBusMessage& reply, Credentials* creds)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{sv}") ||
        reply.arguments().size() != 1 || reply.arguments().front().metaType() != QMetaType::fromType<QDBusArgument>())
        return false;
    const QDBusArgument map = reply.arguments().front().value<QDBusArgument>();
    bool ok = true;
    map.beginMap();
    while (!map.atEnd()) {
        QString key;
        QDBusVariant value;
        map.beginMapEntry();
        map >> key >> value;
        map.endMapEntry();
        const QVariant v = value.variant();
        if (key == QLatin1String("UnixUserID")) {
            ok = UnsignedEntry(v, &creds->uid) && ok;
        } else if (key == QLatin1String("ProcessID")) {
            ok = UnsignedEntry(v, &creds->pid) && ok;
        } else if (key == QLatin1String("ProcessFD")) {
            ok = DescriptorEntry(v, &creds->processFd) && ok;
        }
    }
    map.endMap();
    return ok;
}

} // namespace

bool SenderProcessUnchanged(const EventSender& sender)
{
    if (sender.pid == 0)
        return false;
    // Ended since: not another process, whoever has its pid now.
    if (sender.process && !ProcessAlive(*sender.process))
        return true;
    // A process that has ended is not another process; one with its pid and a later start
    // is, and so is the same process running another executable.
    const auto now = IdentifyProcess(pid_t(sender.pid));
    if (!now)
        return true;
    return now->startTime == sender.startTime && now->exeDevice == sender.exeDevice && now->exeInode == sender.exeInode;
}

bool LookUpEventSender(const QDBusConnection& bus, const QString& uniqueName, EventSender* sender,
                       int timeoutMs)
{
    if (!sender || !uniqueName.startsWith(QLatin1Char(':')))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionCredentials"));
    call << uniqueName;
    Credentials creds;
    const bool read = ReadCredentials(bus.call(call, QDBus::Block, timeoutMs), &creds);
    std::shared_ptr<const int> process = HoldProcess(creds.processFd);
    if (!read || creds.uid < 0 || creds.uid > int64_t(UINT32_MAX) || creds.pid <= 0 || creds.pid > int64_t(INT32_MAX))
        return false;
    const pid_t pid = pid_t(creds.pid);
    // The bus's own pidfd names the process that connected, even after its pid went to
    // another; without one, take a pidfd at once and make sure below that it is still alive
    // once its start and executable have been read.
    if (process) {
        if (PidOfPidfd(*process) != creds.pid)
            return false;
    } else {
        process = HoldProcess(int(::syscall(SYS_pidfd_open, pid, 0)));
    }
    const auto identity = IdentifyProcess(pid);
    std::optional<std::filesystem::path> executable = ExecutableOfProcess(pid);
    if (!identity || (process && !ProcessAlive(*process)))
        return false;
    sender->uniqueName = uniqueName.toStdString();
    sender->uid = uint32_t(creds.uid);
    sender->pid = uint32_t(creds.pid);
    sender->startTime = identity->startTime;
    sender->exeDevice = identity->exeDevice;
    sender->exeInode = identity->exeInode;
    sender->executable = executable.value_or(std::filesystem::path()).string();
    if (g_heldProcesses.load() > kMaxHeldProcesses)
        process.reset();
    sender->process = std::move(process);
    return true;
}

} // namespace qv::platform
