/*
 * Keeps one identity for each unique bus name, taken at the first sight of it and served from
 * memory until the connection leaves. Joined and Survey fill the map ahead of need, and Identify
 * fills it on demand through the same Remember.
 */
#include "platform/events/EventSenderRegistry.h"

#include <QDBusConnectionInterface>

#include "platform/events/EventSenderLookup.h"

namespace qv::platform {

EventSenderRegistry::EventSenderRegistry(QDBusConnection bus) : m_bus(std::move(bus)) {}

void EventSenderRegistry::Remember(const QString& uniqueName)
{
    const std::string key = uniqueName.toStdString();
    {
        std::lock_guard lock(m_mutex);
        if (m_known.count(key))
            return;
    }
    Entry entry;
    // Done without the lock, since it blocks on the bus. A failed look-up is stored too, so that
    // name stays unidentified until Left removes it.
    entry.identified = LookUpEventSender(m_bus, uniqueName, &entry.sender);
    std::lock_guard lock(m_mutex);
    // Another thread may have been first: its identity is the earlier one.
    m_known.emplace(key, std::move(entry));
}

void EventSenderRegistry::Joined(const QString& uniqueName)
{
    if (uniqueName.startsWith(QLatin1Char(':')))
        Remember(uniqueName);
}

void EventSenderRegistry::Survey()
{
    QDBusConnectionInterface* bus = m_bus.interface();
    if (!bus)
        return;
    const QDBusReply<QStringList> names = bus->registeredServiceNames();
    if (!names.isValid())
        return;
    // The list mixes both kinds of names; Joined keeps ":1.7" and passes over
    // "org.freedesktop.DBus".
    for (const QString& name : names.value())
        Joined(name);
}

void EventSenderRegistry::Left(const QString& uniqueName)
{
    std::lock_guard lock(m_mutex);
    m_known.erase(uniqueName.toStdString());
}

bool EventSenderRegistry::Identify(const QString& uniqueName, EventSender* sender)
{
    if (!uniqueName.startsWith(QLatin1Char(':')))
        return false;
    const std::string key = uniqueName.toStdString();
    Remember(uniqueName);
    std::lock_guard lock(m_mutex);
    // Left may have erased the entry between Remember and this lock, so its absence is an ordinary
    // outcome.
    auto known = m_known.find(key);
    if (known == m_known.end() || !known->second.identified)
        return false;
    if (sender)
        *sender = known->second.sender;
    return true;
}

} // namespace qv::platform
