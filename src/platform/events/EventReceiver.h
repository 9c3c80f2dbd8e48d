// The receiving side of application events: owns a well-known name at an object path on
// the session bus (a connection of its own) and hands each incoming event to the handler
// registered for its class and id, together with the sender's identity from the bus's
// credentials, taken when the sender joined the bus (EventSenderRegistry). Calls from another user, calls
// carrying file descriptors and calls whose sender's process has changed since it sent are
// refused here, for every event, before any handler or parameter is looked at. Handlers run
// on the thread the receiver belongs to, which must run a Qt event loop; events arrive in
// order.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QThread>

#include "platform/events/AppEvent.h"

namespace qv::platform {

// Fills reply for an event that awaits one (it is dropped otherwise).
using EventHandler = std::function<void(const ReceivedEvent& received, PlistDictionary& reply)>;

class EventIntake;
class EventSenderRegistry;

class EventReceiver : public QObject {
public:
    // The receiver's thread. Nothing is on the bus until Start.
    EventReceiver(std::string busName, std::string objectPath);
    ~EventReceiver() override;
    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;

    // The receiver's thread; an empty handler removes the event.
    void SetHandler(const std::string& eventClass, const std::string& eventId, EventHandler handler);
    // Connects, serves the object path and takes the name (never queued behind another
    // owner: one receiver per name and user). 0, kEventNoBus, kEventNameOwned, or
    // kEventParamErr for a bad name or path.
    int Start();
    // Gives up the name and the connection.
    void Stop();

    // The receiver's own connection (for sending as the owner of its name); not connected
    // before Start.
    QDBusConnection connection() const { return m_bus; }
    // Any thread but the main one (it may wait on the bus): the identity of a connection as
    // taken when it joined the bus (or was first seen); false when it cannot be identified
    // or the receiver is not started.
    bool IdentifyConnection(const QString& uniqueName, EventSender* sender) const;

private:
    // A call as the intake hands it on.
    struct Delivery {
        QDBusMessage message;
        EventSender sender;
        bool identified = false;
    };
    // The receiver's thread: dispatches the first call handed on (one per post).
    void DispatchNext();
    void Dispatch(const QDBusMessage& message, const EventSender& sender, bool identified);
    QString Introspection() const;
    void Refuse(const QDBusMessage& message, const char* errorName, const QString& text);

    std::string m_busName;
    std::string m_objectPath;
    QString m_connectionName;
    QDBusConnection m_bus;
    std::map<std::pair<std::string, std::string>, EventHandler> m_handlers; // receiver's thread only
    std::unique_ptr<EventSenderRegistry> m_senders; // while started
    QThread m_intakeThread;
    // Set as the intake thread ends: Stop's wait for it is then an order the thread checker
    // sees too (Qt's own wait is out of its sight).
    std::atomic<bool> m_intakeEnded{false};
    EventIntake* m_intake = nullptr; // lives on m_intakeThread while started
    // Calls handed on by the intake, in order. Under a lock of ours, not only in Qt's queue:
    // Qt's queue hands them over on a futex the thread checker cannot see.
    std::mutex m_deliveriesMutex;
    std::deque<Delivery> m_deliveries;
};

} // namespace qv::platform
