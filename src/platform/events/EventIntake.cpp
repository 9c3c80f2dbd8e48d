#include "platform/events/EventIntake.h"

#include <syslog.h>

#include "platform/events/EventSenderLookup.h"
#include "platform/syslog/SysLog.h"

namespace qv::platform {

EventIntake::EventIntake(QDBusConnection bus, Deliver deliver) : m_bus(std::move(bus)), m_deliver(std::move(deliver))
{
}

void EventIntake::SetIntrospection(const QString& xml)
{
    std::lock_guard lock(m_mutex);
    m_introspection = xml;
}

QString EventIntake::introspect(const QString&) const
{
    std::lock_guard lock(m_mutex);
    return m_introspection;
}

bool EventIntake::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    // The standard interfaces (Introspect, Peer) are Qt's to answer.
    if (message.type() != QDBusMessage::MethodCallMessage ||
        !message.interface().startsWith(QLatin1String(kEventInterfacePrefix) + QLatin1Char('.')))
        return false;
    message.setDelayedReply(true);
    if (message.signature().contains(QLatin1Char('h'))) {
        WriteSystemLog(LOG_WARNING, "events: refused " + message.interface().toStdString() + "." +
                                        message.member().toStdString() + " carrying file descriptors from " +
                                        message.service().toStdString());
        if (message.isReplyRequired())
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                QStringLiteral("events carry no file descriptors")));
        return true;
    }
    EventSender sender;
    const bool identified = LookUpEventSender(m_bus, message.service(), &sender);
    m_deliver(message, sender, identified);
    return true;
}

} // namespace qv::platform
