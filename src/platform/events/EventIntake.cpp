/*
 * Filters the method calls that reach a D-Bus virtual object and passes event calls on with their
 * sender's identity. A call first has to match the event interface prefix, then is searched for
 * file descriptors, and only then is its sender looked up and the deliver callback run. Connection
 * changes heard from the bus feed the same sender registry that the lookup uses. The introspection
 * text is the one member here under a mutex.
 */
#include "platform/events/EventIntake.h"

#include <syslog.h>

#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include "platform/events/EventSenderRegistry.h"
#include "platform/syslog/SysLog.h"

namespace qv::platform {

namespace {

// Declared ahead because the two functions call each other: a variant can hold a container, and a
// container can hold variants.
bool VariantCarriesDescriptor(const QVariant& value);

// Walks a demarshalled value without consuming the message's own copy (a read detaches).
// Every container is read to its end: Qt frees a nested reader only when it is ended. The
// bus refuses messages nested deeper than 64, which bounds the recursion.
bool ArgumentCarriesDescriptor(const QDBusArgument& argument)
{
    bool found = argument.currentSignature().contains(QLatin1Char('h'));
    switch (argument.currentType()) {
    case QDBusArgument::VariantType:
    case QDBusArgument::BasicType:
        // The call stands before "|| found" so that it runs even when found is already true; the
        // other way round, the element would stay unread and the loops around it would not
        // advance.
        found = VariantCarriesDescriptor(argument.asVariant()) || found;
        break;
    case QDBusArgument::ArrayType:
        argument.beginArray();
        while (!argument.atEnd())
            found = ArgumentCarriesDescriptor(argument) || found;
        argument.endArray();
        break;
    case QDBusArgument::MapType:
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            found = ArgumentCarriesDescriptor(argument) || found;
            // An entry is read as two elements, first its key and then its value.
            found = ArgumentCarriesDescriptor(argument) || found;
            argument.endMapEntry();
        }
        argument.endMap();
        break;
    case QDBusArgument::StructureType:
        argument.beginStructure();
        while (!argument.atEnd())
            found = ArgumentCarriesDescriptor(argument) || found;
        argument.endStructure();
        break;
    case QDBusArgument::MapEntryType:
    case QDBusArgument::UnknownType:
        break;
    }
    return found;
}

bool VariantCarriesDescriptor(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusUnixFileDescriptor>())
        return true;
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return VariantCarriesDescriptor(value.value<QDBusVariant>().variant());
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        // Const matters here: QDBusArgument's const begin and end functions read, while the
        // non-const ones write.
        const QDBusArgument copy = value.value<QDBusArgument>();
        return ArgumentCarriesDescriptor(copy);
    }
    return false;
}

// True when a descriptor sits anywhere in the call: in its signature or inside a variant.
bool CarriesDescriptors(const QDBusMessage& message)
{
    if (message.signature().contains(QLatin1Char('h')))
        return true;
    // A signature names each type outside variants, so without a "v" nothing can be hidden. A call
    // with "a{sv}" shows no "h" and has to be walked.
    if (!message.signature().contains(QLatin1Char('v')))
        return false;
    for (const QVariant& argument : message.arguments()) {
        if (VariantCarriesDescriptor(argument))
            return true;
    }
    return false;
}

} // namespace

EventIntake::EventIntake(QDBusConnection bus, EventSenderRegistry& senders, Deliver deliver)
    : m_bus(std::move(bus)), m_senders(senders), m_deliver(std::move(deliver))
{
}

// Only unique names, which start with a colon, stand for connections; changes of well-known names
// are skipped. An empty old owner means the connection joined, an empty new owner that it left.
void EventIntake::NameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
{
    if (!name.startsWith(QLatin1Char(':')))
        return;
    if (oldOwner.isEmpty() && !newOwner.isEmpty())
        m_senders.Joined(name);
    else if (newOwner.isEmpty())
        m_senders.Left(name);
}

void EventIntake::SetIntrospection(const QString& xml)
{
    std::lock_guard lock(m_mutex);
    m_introspection = xml;
}

QString EventIntake::introspect(const QString&) const
{
    // Returns a copy made under the lock, the same text for each path asked about.
    std::lock_guard lock(m_mutex);
    return m_introspection;
}

// Returning false leaves the call to Qt; true means it was dealt with here, by refusal or
// delivery. The dot after the prefix keeps out interfaces whose names merely begin with the same
// letters.
bool EventIntake::handleMessage(const QDBusMessage& message, const QDBusConnection&)
{
    // The standard interfaces (Introspect, Peer) are Qt's to answer.
    if (message.type() != QDBusMessage::MethodCallMessage ||
        !message.interface().startsWith(QLatin1String(kEventInterfacePrefix) + QLatin1Char('.')))
        return false;
    // Tells Qt that the reply comes later, so it sends none of its own; the refusal below sends
    // its error itself.
    message.setDelayedReply(true);
    if (CarriesDescriptors(message)) {
        WriteSystemLog(LOG_WARNING, "events: refused " + message.interface().toStdString() + "." +
                                        message.member().toStdString() + " carrying file descriptors from " +
                                        message.service().toStdString());
        // A caller that asked for no reply gets no error either; the log line is then the only
        // trace of the refusal.
        if (message.isReplyRequired())
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                QStringLiteral("events carry no file descriptors")));
        return true;
    }
    EventSender sender;
    // Taken before the lookup so that the time spent there does not count, and stored afterwards
    // because Identify is given the whole sender to fill.
    const auto arrived = std::chrono::steady_clock::now();
    const bool identified = m_senders.Identify(message.service(), &sender);
    sender.arrived = arrived;
    // A failed lookup does not drop the call: it is delivered with identified false, and the
    // callback has to check that before relying on sender.
    m_deliver(message, sender, identified);
    return true;
}

} // namespace qv::platform
