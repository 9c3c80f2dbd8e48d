// The wire form of event parameters: an a{sv} whose values are booleans, integers, reals,
// texts, byte arrays (ay), arrays and string-keyed dictionaries. What arrives is checked
// for type, size and depth before any of it is used; what cannot be carried is refused
// before anything is sent. Any thread.
#pragma once

#include <string>

#include <QDBusMessage>
#include <QVariant>

#include "platform/plist/PlistValue.h"

namespace qv::platform {

// Bounds on what arrives.
inline constexpr size_t kEventMaxText = 1 << 20;       // bytes of one text or dictionary key
inline constexpr size_t kEventMaxData = 64u << 20;     // bytes of one byte array
inline constexpr size_t kEventMaxEntries = 1 << 16;    // elements of one array or dictionary
inline constexpr int kEventMaxDepth = 8;               // nesting of arrays and dictionaries

// The single a{sv} argument of an event call or reply, keyed by four-character keywords.
// False (and *why, when given) for any other signature, key or value.
bool ParamsFromMessage(const QDBusMessage& message, PlistDictionary& out, std::string* why = nullptr);
// Any a{sv} argument with string keys (the bus's own answers).
bool DictionaryFromArgument(const QVariant& argument, PlistDictionary& out, std::string* why = nullptr);
// Parameters as the a{sv} argument; false for a None or date value, or a top-level key
// that is no keyword.
bool ParamsToArgument(const PlistDictionary& params, QVariant& out);

// The event result for a D-Bus error name ("org.freedesktop.DBus.Error.NoReply" ...).
int EventResultForError(const QString& errorName);

} // namespace qv::platform
