// Who is behind a connection on the bus: uid and pid from the bus's own credentials of
// the connection (not from anything the sender says), the process held by a pidfd (the
// bus's own when it offers one), the executable from /proc.
#pragma once

#include <string>

#include <QDBusConnection>

#include "platform/events/AppEvent.h"

namespace qv::platform {

// Fills *sender for the unique name; false when the bus does not answer with a uid and a
// pid within timeoutMs, or the process is gone. The calling thread blocks: never the main one.
bool LookUpEventSender(const QDBusConnection& bus, const QString& uniqueName, EventSender* sender,
                       int timeoutMs = 5000);
// Any thread: the sender's process is still the one looked up (the same process, the same
// executable file), not another that took its pid, nor the same after an exec. A sender
// that has ended since is unchanged: it is what it was when identified.
bool SenderProcessUnchanged(const EventSender& sender);

} // namespace qv::platform
