/*
 * Receives events as D-Bus method calls on two threads. An intake object on its own thread takes
 * calls from the bus and has their senders identified, which may block; it queues each call under
 * a mutex and posts a wake-up to the receiver's thread. There DispatchNext takes one call off the
 * queue and Dispatch checks the sender, finds the handler, decodes the parameters, runs the
 * handler and sends the reply. Start builds connection, registry, intake and thread in that order,
 * and Stop takes them down so that nothing is freed while the intake thread still runs.
 */
#include "platform/events/EventReceiver.h"

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMetaObject>

#include "platform/events/EventIntake.h"
#include "platform/events/EventInterfaceXml.h"
#include "platform/events/EventSenderLookup.h"
#include "platform/events/EventSend.h"
#include "platform/events/EventSenderRegistry.h"
#include "platform/events/EventWire.h"
#include "platform/syslog/SysLog.h"

namespace qv::platform {
namespace {

QString NewConnectionName()
{
    // Qt looks connections up by name, so two receivers in one process need different names or
    // they would share one connection.
    static std::atomic<int> next{0};
    return QStringLiteral("qv-events-receiver-%1").arg(next.fetch_add(1));
}

} // namespace

EventReceiver::EventReceiver(std::string busName, std::string objectPath)
    : m_busName(std::move(busName)), m_objectPath(std::move(objectPath)), m_connectionName(NewConnectionName()),
      m_bus(m_connectionName)
{
    // Direct, so the store runs on the intake thread as it finishes. A queued call would need this
    // object's event loop, which Stop blocks while it waits for that very thread.
    QObject::connect(
        &m_intakeThread, &QThread::finished, this, [this] { m_intakeEnded.store(true, std::memory_order_release); },
        Qt::DirectConnection);
}

EventReceiver::~EventReceiver() { Stop(); }

void EventReceiver::SetHandler(const std::string& eventClass, const std::string& eventId, EventHandler handler)
{
    if (handler)
        m_handlers[{eventClass, eventId}] = std::move(handler);
    else
        m_handlers.erase({eventClass, eventId});
    // The intake gets finished text, not access to m_handlers, so the map stays with the
    // receiver's thread; the text must therefore be renewed at each change.
    if (m_intake)
        m_intake->SetIntrospection(Introspection());
}

int EventReceiver::Start()
{
    if (m_busName.empty() || m_objectPath.empty() || m_objectPath[0] != '/')
        return kEventParamErr;
    m_bus = ConnectSessionBus(m_connectionName);
    if (!m_bus.isConnected()) {
        // Failures from here on leave through Stop, which copes with a half-built state: no
        // intake, no registry, or a thread that never started.
        Stop();
        return kEventNoBus;
    }
    m_senders = std::make_unique<EventSenderRegistry>(m_bus);
    m_intake = new EventIntake(m_bus, *m_senders, [this](const QDBusMessage& message, const EventSender& sender, bool identified) {
        {
            std::lock_guard lock(m_deliveriesMutex);
            m_deliveries.push_back({message, sender, identified});
        }
        // One post for each queued call, matching the single call that DispatchNext removes. The
        // post goes to this object, so handlers run on its thread and not on the intake's.
        QMetaObject::invokeMethod(this, [this] { DispatchNext(); }, Qt::QueuedConnection);
    });
    m_intake->SetIntrospection(Introspection());
    // Qt lets an object be moved only from the thread it currently belongs to, so this happens
    // here, before the intake is put to work.
    m_intake->moveToThread(&m_intakeThread);
    m_intakeThread.start();
    // Connections are identified as they join, and those already there before any call
    // reaches the intake (both run on its thread, ahead of the calls).
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    if (!m_bus.connect(bus, QStringLiteral("/org/freedesktop/DBus"), bus, QStringLiteral("NameOwnerChanged"), m_intake,
                       SLOT(NameOwnerChanged(QString, QString, QString)))) {
        Stop();
        return kEventNoBus;
    }
    EventSenderRegistry* senders = m_senders.get();
    // The raw pointer stays valid because Stop waits for the intake thread to end before it resets
    // m_senders. With m_intake as context, the survey runs on the intake thread.
    QMetaObject::invokeMethod(m_intake, [senders] { senders->Survey(); }, Qt::QueuedConnection);
    if (!m_bus.registerVirtualObject(QString::fromStdString(m_objectPath), m_intake, QDBusConnection::SingleNode)) {
        Stop();
        return kEventParamErr;
    }
    // The name is taken last: whoever finds it owned also finds the object path already served.
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = m_bus.interface()->registerService(
        QString::fromStdString(m_busName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid() || owned.value() != QDBusConnectionInterface::ServiceRegistered) {
        // A valid answer other than ServiceRegistered means that somebody else holds the name; an
        // invalid one is translated from its D-Bus error.
        int rc = owned.isValid() ? kEventNameOwned : EventResultForError(owned.error().name());
        Stop();
        return rc == kEventNotHandled ? kEventParamErr : rc;
    }
    return 0;
}

void EventReceiver::Stop()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterObject(QString::fromStdString(m_objectPath));
        m_bus.interface()->unregisterService(QString::fromStdString(m_busName));
    }
    // A look-up under way ends within its time-out; calls it hands on after this are dropped
    // with the posted events of this object.
    m_intakeThread.quit();
    // The wait must come before the deletes below: the intake may still be inside a look-up that
    // uses the registry. Once the thread has ended, deleting the intake from this thread is
    // allowed.
    m_intakeThread.wait();
    (void)m_intakeEnded.load(std::memory_order_acquire); // what the intake thread wrote is ours now
    delete m_intake;
    m_intake = nullptr;
    // After the intake, which was constructed with a reference to this registry.
    m_senders.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
    // The name no longer denotes a connection, so this leaves m_bus disconnected and drops the old
    // handle. A second Stop, as from the destructor after a failed Start, then skips the bus
    // calls.
    m_bus = QDBusConnection(m_connectionName);
}

bool EventReceiver::IdentifyConnection(const QString& uniqueName, EventSender* sender) const
{
    return m_senders && m_senders->Identify(uniqueName, sender);
}

QString EventReceiver::Introspection() const
{
    EventCodes events;
    for (const auto& [key, handler] : m_handlers)
        events.push_back(key);
    return QString::fromStdString(EventInterfacesXml(events));
}

void EventReceiver::Refuse(const QDBusMessage& message, const char* errorName, const QString& text)
{
    // A caller that asked for no reply is refused silently.
    if (message.isReplyRequired())
        m_bus.send(message.createErrorReply(QString::fromLatin1(errorName), text));
}

void EventReceiver::DispatchNext()
{
    Delivery next;
    {
        // Held only while the call is taken out, so the intake can go on queueing while a handler
        // runs.
        std::lock_guard lock(m_deliveriesMutex);
        if (m_deliveries.empty())
            return;
        next = std::move(m_deliveries.front());
        m_deliveries.pop_front();
    }
    Dispatch(next.message, next.sender, next.identified);
}

void EventReceiver::Dispatch(const QDBusMessage& message, const EventSender& sender, bool identified)
{
    ReceivedEvent received;
    received.sender = sender;
    // The system is one user's: nobody else's process may drive it.
    if (!identified) {
        Refuse(message, "org.freedesktop.DBus.Error.AccessDenied", QStringLiteral("sender cannot be identified"));
        return;
    }
    if (received.sender.uid != ::geteuid()) {
        WriteSystemLog(LOG_WARNING, "events: refused " + message.interface().toStdString() + "." +
                                        message.member().toStdString() + " from uid " +
                                        std::to_string(received.sender.uid) + ", pid " +
                                        std::to_string(received.sender.pid));
        Refuse(message, "org.freedesktop.DBus.Error.AccessDenied", QStringLiteral("events are taken only from the same user"));
        return;
    }
    // Sent by one program, handled as from another: a process that sent and then ran another
    // program, or ended and left its pid to someone else.
    if (!SenderProcessUnchanged(received.sender)) {
        WriteSystemLog(LOG_WARNING, "events: refused " + message.interface().toStdString() + "." +
                                        message.member().toStdString() + " from pid " +
                                        std::to_string(received.sender.pid) + ": its process changed since it sent");
        Refuse(message, "org.freedesktop.DBus.Error.AccessDenied", QStringLiteral("the sender's process has changed"));
        return;
    }
    AppEvent& event = received.event;
    // Cuts the prefix and the dot after it: with a prefix "a.b" of 3 characters, mid(4) makes
    // "core" of "a.b.core". A shorter interface name gives an empty class.
    event.eventClass = message.interface().mid(qsizetype(std::char_traits<char>::length(kEventInterfacePrefix)) + 1).toStdString();
    event.eventId = message.member().toStdString();
    auto handler = m_handlers.find({event.eventClass, event.eventId});
    if (!IsEventCode(event.eventClass) || !IsEventCode(event.eventId) || handler == m_handlers.end()) {
        Refuse(message, "org.freedesktop.DBus.Error.UnknownMethod", QStringLiteral("no such event"));
        return;
    }
    std::string why;
    if (!ParamsFromMessage(message, event.params, &why)) {
        Refuse(message, "org.freedesktop.DBus.Error.InvalidArgs", QString::fromStdString(why));
        return;
    }
    // Set before the handler runs, so that it can tell whether filling the reply is of use.
    received.replyAwaited = message.isReplyRequired();
    PlistDictionary reply;
    // A copy: the handler may replace or remove itself.
    EventHandler run = handler->second;
    // Runs to its end here; the reply goes out only after it returns, and later events wait
    // meanwhile.
    run(received, reply);
    if (!received.replyAwaited)
        return;
    QVariant argument;
    if (!ParamsToArgument(reply, argument)) {
        WriteSystemLog(LOG_ERR, "events: the reply to " + event.eventClass + "." + event.eventId +
                                    " cannot be carried");
        Refuse(message, "org.freedesktop.DBus.Error.Failed", QStringLiteral("reply cannot be carried"));
        return;
    }
    m_bus.send(message.createReply(argument));
}

} // namespace qv::platform
