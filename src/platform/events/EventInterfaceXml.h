// Introspection of event receivers: one interface per event class, one method per event
// id, each taking and answering an a{sv}. The receiver answers the bus's Introspect with
// it; the installed interface description is the same document. Any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qv::platform {

// (class, id) pairs; sorted and without duplicates on output.
using EventCodes = std::vector<std::pair<std::string, std::string>>;

// The <interface> elements for the events (what a receiver adds to its node).
std::string EventInterfacesXml(const EventCodes& events);
// A whole introspection document for installation.
std::string EventIntrospectionDocument(const EventCodes& events);

} // namespace qv::platform
