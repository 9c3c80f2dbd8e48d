// The identity of every connection on the bus that may send events, taken once per
// connection and kept while it stays: when it joins the bus, or, for one that was there
// before, when the receiver started or first hears from it. A process that joins and then
// runs another program (keeping the connection across an exec, or leaving it to a child)
// stays what it was when it joined. The bus names the process that opened the socket, which
// may join much later: one that runs another program in between (or ends and leaves its pid
// to another, unless the bus hands over its pidfd) is taken for that program, as nothing the
// bus tells of a connection says what ran when the socket was opened. Any thread; looking a
// connection up blocks on the bus, so never on the main thread.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include <QDBusConnection>

#include "platform/events/AppEvent.h"

namespace qv::platform {

class EventSenderRegistry {
public:
    explicit EventSenderRegistry(QDBusConnection bus);

    // A connection joined the bus: identified now, while it is the process that connected.
    void Joined(const QString& uniqueName);
    // Every connection on the bus that is not known yet (those that were there before).
    void Survey();
    // A connection left; its unique name is never used again.
    void Left(const QString& uniqueName);
    // The connection's identity as first taken, taken now when it was not seen before.
    // false when it could not be identified (then or now): nobody may be taken for it.
    bool Identify(const QString& uniqueName, EventSender* sender);

private:
    struct Entry {
        EventSender sender;
        bool identified = false;
    };
    void Remember(const QString& uniqueName);

    QDBusConnection m_bus;
    std::mutex m_mutex; // guards m_known; never held across a look-up
    std::map<std::string, Entry> m_known;
};

} // namespace qv::platform
