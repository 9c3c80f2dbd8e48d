// Who is behind a connection on the bus: uid and pid from the bus's own credentials of
// the connection (not from anything the sender says), the executable from /proc.
#pragma once

#include <string>

#include <QDBusConnection>

#include "platform/events/AppEvent.h"

namespace qv::platform {

// Fills *sender for the unique name; false when the bus does not answer with a uid and a
// pid within timeoutMs. The calling thread blocks.
bool LookUpEventSender(const QDBusConnection& bus, const QString& uniqueName, EventSender* sender,
                       int timeoutMs = 5000);

} // namespace qv::platform
