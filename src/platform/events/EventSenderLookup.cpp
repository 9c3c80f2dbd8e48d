#include "platform/events/EventSenderLookup.h"

#include <QDBusMessage>

#include "platform/events/EventWire.h"
#include "platform/launch/FrontmostApplication.h"
#include "platform/launch/ProcessIdentity.h"

namespace qv::platform {

bool SenderProcessUnchanged(const EventSender& sender)
{
    // A sender that has ended since is not another process; one with its pid and a later
    // start is, and so is the same process running another executable.
    const auto now = IdentifyProcess(pid_t(sender.pid));
    return sender.pid > 0 && (!now || (now->startTime == sender.startTime && now->exeDevice == sender.exeDevice &&
                                       now->exeInode == sender.exeInode));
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
    const auto identity = IdentifyProcess(pid_t(p));
    if (!identity)
        return false;
    sender->startTime = identity->startTime;
    sender->exeDevice = identity->exeDevice;
    sender->exeInode = identity->exeInode;
    sender->executable = ExecutableOfProcess(pid_t(p)).value_or(std::filesystem::path()).string();
    return true;
}

} // namespace qv::platform
