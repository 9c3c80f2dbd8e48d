// The receiver's door on the bus: it takes each event call as it arrives, on a thread of its
// own, so that the main loop never waits on the bus for a caller's credentials. A call that
// carries file descriptors anywhere, nested in its variants too (no event takes one), is
// refused at once and lets them go; every other call goes with its sender's identity (taken
// when the sender joined the bus, see EventSenderRegistry) to the receiver's thread, in the
// order the calls came. It also hears the bus announce connections joining and leaving, in
// order with the calls, so a connection is known before its first call is.
#pragma once

#include <functional>
#include <mutex>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include "platform/events/AppEvent.h"

namespace qv::platform {

class EventSenderRegistry;

class EventIntake : public QDBusVirtualObject {
    Q_OBJECT
public:
    // Called on the intake's thread; identified false when the sender could not be looked up.
    using Deliver = std::function<void(const QDBusMessage& message, const EventSender& sender, bool identified)>;

    EventIntake(QDBusConnection bus, EventSenderRegistry& senders, Deliver deliver);
    // Any thread: what Introspect answers.
    void SetIntrospection(const QString& xml);

    // QDBusVirtualObject; called by Qt on the intake's thread.
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

public Q_SLOTS:
    // The bus's NameOwnerChanged, connected by the receiver.
    void NameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    QDBusConnection m_bus;
    EventSenderRegistry& m_senders;
    Deliver m_deliver;
    mutable std::mutex m_mutex; // guards m_introspection
    QString m_introspection;
};

} // namespace qv::platform
