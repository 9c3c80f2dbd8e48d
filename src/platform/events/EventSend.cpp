#include "platform/events/EventSend.h"

#include <mutex>

#include <QDBusMessage>

#include "platform/events/EventWire.h"

namespace qv::platform {
namespace {

const QString kSendConnection = QStringLiteral("qv-events-send");
// Owner checks ask the bus daemon itself, which answers at once.
constexpr int kOwnerCheckTimeoutMs = 5000;

// The process's sending connection, made again after the bus went away.
QDBusConnection SendingConnection()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    QDBusConnection bus(kSendConnection);
    if (bus.isConnected())
        return bus;
    QDBusConnection::disconnectFromBus(kSendConnection);
    return ConnectSessionBus(kSendConnection);
}

bool ValidTarget(const EventTarget& target)
{
    return !target.busName.empty() && target.busName.size() <= 255 && !target.objectPath.empty() &&
           target.objectPath[0] == '/';
}

// The method call for the event; false when the event cannot be carried.
bool MakeCall(const EventTarget& target, const AppEvent& event, QDBusMessage& call)
{
    QVariant params;
    if (!ValidTarget(target) || !IsEventCode(event.eventClass) || !IsEventCode(event.eventId) ||
        !ParamsToArgument(event.params, params))
        return false;
    call = QDBusMessage::createMethodCall(QString::fromStdString(target.busName),
                                         QString::fromStdString(target.objectPath),
                                         QString::fromLatin1(kEventInterfacePrefix) + QLatin1Char('.') +
                                             QString::fromStdString(event.eventClass),
                                         QString::fromStdString(event.eventId));
    // An invalid name or path leaves a message that cannot be sent.
    if (call.type() != QDBusMessage::MethodCallMessage || call.service().isEmpty() || call.path().isEmpty())
        return false;
    // Receivers are started by whoever needs them, never by the bus on a stray event.
    call.setAutoStartService(false);
    call << params;
    return true;
}

} // namespace

QDBusConnection ConnectSessionBus(const QString& name)
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    return QDBusConnection::connectToBus(address, name);
}

int SendEventOn(const QDBusConnection& bus, const EventTarget& target, const AppEvent& event)
{
    QDBusMessage call;
    if (!MakeCall(target, event, call))
        return kEventParamErr;
    if (!bus.isConnected())
        return kEventNoBus;
    // Without a reply nothing would tell that nobody listens: ask the bus first.
    QDBusMessage owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("NameHasOwner"));
    owner << call.service();
    QDBusMessage answer = bus.call(owner, QDBus::Block, kOwnerCheckTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage)
        return EventResultForError(answer.errorName());
    if (answer.arguments().size() != 1 || answer.arguments().front().metaType().id() != QMetaType::Bool)
        return kEventBadReply;
    if (!answer.arguments().front().toBool())
        return kEventNoReceiver;
    // send() marks a method call as one that expects no reply.
    return bus.send(call) ? 0 : kEventNoBus;
}

int SendEventAwaitingReplyOn(const QDBusConnection& bus, const EventTarget& target, const AppEvent& event,
                             int timeoutMs, PlistDictionary* reply)
{
    QDBusMessage call;
    if (timeoutMs <= 0 || !MakeCall(target, event, call))
        return kEventParamErr;
    if (!bus.isConnected())
        return kEventNoBus;
    QDBusMessage answer = bus.call(call, QDBus::Block, timeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage)
        return EventResultForError(answer.errorName());
    PlistDictionary params;
    if (answer.type() != QDBusMessage::ReplyMessage || !ParamsFromMessage(answer, params))
        return kEventBadReply;
    if (reply)
        *reply = std::move(params);
    return 0;
}

int SendEvent(const EventTarget& target, const AppEvent& event)
{
    return SendEventOn(SendingConnection(), target, event);
}

int SendEventAwaitingReply(const EventTarget& target, const AppEvent& event, int timeoutMs,
                           PlistDictionary* reply)
{
    return SendEventAwaitingReplyOn(SendingConnection(), target, event, timeoutMs, reply);
}

} // namespace qv::platform
