#include "platform/events/EventSenderLookup.h"

#include <limits.h>
#include <unistd.h>

#include <QDBusMessage>

#include "platform/events/EventWire.h"

namespace qv::platform {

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
    QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    PlistDictionary creds;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        !DictionaryFromArgument(reply.arguments().front(), creds))
        return false;
    auto uid = creds.find("UnixUserID");
    auto pid = creds.find("ProcessID");
    if (uid == creds.end() || pid == creds.end() || !uid->second.isInteger() || !pid->second.isInteger())
        return false;
    int64_t u = *uid->second.integer(), p = *pid->second.integer();
    if (u < 0 || u > int64_t(UINT32_MAX) || p <= 0 || p > int64_t(INT32_MAX))
        return false;
    sender->uniqueName = uniqueName.toStdString();
    sender->uid = uint32_t(u);
    sender->pid = uint32_t(p);
    sender->executable = ExecutableOfProcess(pid_t(p));
    return true;
}

std::string ExecutableOfProcess(pid_t pid)
{
    if (pid <= 0)
        return {};
    char buf[PATH_MAX];
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf)
        return {};
    return std::string(buf, size_t(n));
}

} // namespace qv::platform
