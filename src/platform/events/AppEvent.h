// Application events between the manager, its helpers and extension applications: a class
// and an id (four-character codes) with parameters keyed by four-character keywords. On
// the session bus an event is a method call: interface "com.kyr.QuorvaneManager.<class>",
// method <id>, one argument a{sv}; the reply is an a{sv} too. Any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/plist/PlistValue.h"

namespace qv::platform {

// Every event interface is this prefix, a dot and the event class.
inline constexpr const char* kEventInterfacePrefix = "com.kyr.QuorvaneManager";
// The application's own receiver.
inline constexpr const char* kApplicationBusName = "com.kyr.QuorvaneManager";
inline constexpr const char* kApplicationObjectPath = "/com/kyr/QuorvaneManager";

// Results of sending and receiving (the codes the callers already know events by).
inline constexpr int kEventParamErr = -50;        // a bad code, keyword, value or target
inline constexpr int kEventNoReceiver = -600;     // nothing owns the target name
inline constexpr int kEventNoBus = -609;          // no connection to the session bus
inline constexpr int kEventNameOwned = -610;      // another process already owns the name
inline constexpr int kEventBadReply = -1700;      // the reply failed its checks
inline constexpr int kEventNotHandled = -1708;    // the receiver has no handler for it
inline constexpr int kEventTimedOut = -1712;      // no reply within the time-out
inline constexpr int kEventRefused = -10004;      // the receiver refused the sender

struct AppEvent {
    std::string eventClass; // e.g. "qvec"
    std::string eventId;    // e.g. "qvid"
    PlistDictionary params; // keyed by four-character keywords
};

// Who sent an event, from the bus's credentials of the sending connection, taken when the
// connection joined the bus (or, for one that was there before the receiver, when it was
// first seen): the process then, so that one that becomes another program later (by an exec,
// or by ending and leaving its pid to another) is not taken for that program.
struct EventSender {
    std::string uniqueName; // ":1.42"
    uint32_t uid = 0;
    uint32_t pid = 0;
    std::string executable; // /proc/<pid>/exe; empty when it cannot be read
    uint64_t startTime = 0; // the process's start, in clock ticks after boot: pid and start name one process
    uint64_t exeDevice = 0; // the executable file itself, which an exec changes
    uint64_t exeInode = 0;
    // The process itself (a pidfd), held from when it was identified: while it lives, its pid
    // names it and no other. Empty when none could be opened.
    std::shared_ptr<const int> process;
    // When the call reached this application, before its sender was looked up.
    std::chrono::steady_clock::time_point arrived{};
};

struct ReceivedEvent {
    AppEvent event;
    EventSender sender;
    bool replyAwaited = false; // false: whatever the handler answers is dropped
};

// Where events go: a well-known bus name and the object path its receiver serves.
struct EventTarget {
    std::string busName;
    std::string objectPath;
};
// The conventional path of a name: "com.kyr.X" serves at "/com/kyr/X".
EventTarget EventTargetForName(std::string_view busName);

// A class or id: four letters, digits or underscores, not starting with a digit (the form
// a D-Bus interface element and method name accept).
bool IsEventCode(std::string_view code);
// A parameter keyword: four printable ASCII characters ("----" included).
bool IsEventKeyword(std::string_view keyword);

// Typed reads of a parameter that the handlers use before trusting a value: nullopt or
// nullptr when the keyword is absent, of another type or out of range.
std::optional<int32_t> EventInt32(const PlistDictionary& params, std::string_view keyword);
// Text of at most maxBytes bytes.
const std::string* EventText(const PlistDictionary& params, std::string_view keyword, size_t maxBytes);
// A fixed binary record: data of exactly size bytes.
const PlistData* EventRecord(const PlistDictionary& params, std::string_view keyword, size_t size);

} // namespace qv::platform
