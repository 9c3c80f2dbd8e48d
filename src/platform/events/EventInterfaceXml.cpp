/*
 * Turns (class, id) pairs into D-Bus introspection XML, sorting them first so that one class
 * becomes one interface element however its pairs were ordered. The document function wraps the
 * same fragment in a doctype and a root node.
 */
#include "platform/events/EventInterfaceXml.h"

#include <algorithm>

#include "platform/events/AppEvent.h"

namespace qv::platform {

std::string EventInterfacesXml(const EventCodes& events)
{
    EventCodes sorted = events;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string xml;
    std::string open;
    for (const auto& [cls, id] : sorted) {
        // Only codes that can be names reach the document (no markup can slip in).
        if (!IsEventCode(cls) || !IsEventCode(id))
            continue;
        // Equal classes are neighbours after the sort, so a change of class is enough to close one
        // element and open the next: (a,x), (a,y), (b,x) gives a with two methods, then b with
        // one.
        if (cls != open) {
            if (!open.empty())
                xml += "  </interface>\n";
            xml += std::string("  <interface name=\"") + kEventInterfacePrefix + "." + cls + "\">\n";
            open = cls;
        }
        xml += "    <method name=\"" + id +
               "\">\n"
               "      <arg name=\"parameters\" type=\"a{sv}\" direction=\"in\"/>\n"
               "      <arg name=\"reply\" type=\"a{sv}\" direction=\"out\"/>\n"
               "    </method>\n";
    }
    if (!open.empty())
        xml += "  </interface>\n";
    return xml;
}

std::string EventIntrospectionDocument(const EventCodes& events)
{
    return "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
           "<node>\n" +
           EventInterfacesXml(events) + "</node>\n";
}

} // namespace qv::platform
