// Sending events to a receiver's well-known name. An event that awaits a reply waits at
// most the time-out given; one that does not is sent without asking for a reply. Any
// thread, but never the thread of a receiver that the event may reach: that thread is the
// one that would answer.
#pragma once

#include <QDBusConnection>

#include "platform/events/AppEvent.h"

namespace qv::platform {

// A connection of this name to the session bus that DBUS_SESSION_BUS_ADDRESS names at the
// time of the call (the desktop's own when it names none). The bus library reads that
// address once per process; a process that outlives its bus, or a test that starts one bus
// after another, would otherwise keep dialling the first.
QDBusConnection ConnectSessionBus(const QString& name);

// Through the process's own sending connection (processes that receive nothing). 0, or
// kEventNoReceiver when nothing owns the name, kEventParamErr for a bad event or target,
// kEventNoBus without a session bus.
int SendEvent(const EventTarget& target, const AppEvent& event);
// Waits up to timeoutMs for the reply and stores its checked parameters in *reply (when
// given). 0, or the results above and kEventTimedOut, kEventNotHandled, kEventRefused,
// kEventBadReply.
int SendEventAwaitingReply(const EventTarget& target, const AppEvent& event, int timeoutMs,
                           PlistDictionary* reply);

// The same through a given connection (a receiver sends through its own, so that its
// peers see the owner of its name as the sender).
int SendEventOn(const QDBusConnection& bus, const EventTarget& target, const AppEvent& event);
int SendEventAwaitingReplyOn(const QDBusConnection& bus, const EventTarget& target, const AppEvent& event,
                             int timeoutMs, PlistDictionary* reply);

} // namespace qv::platform
