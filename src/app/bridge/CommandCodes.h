// The vocabulary of four-character command codes that threads post to the main thread:
// one table of codes, their notification names, which bridge accepts each and who observes
// it, read by the bridge, the modal gate and the tests alike. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::app {

// Which enqueue function accepts a code (a code may be accepted by two).
enum CommandBridge : uint8_t {
    kBridgeNone = 0,
    kBridgePlain = 1,         // SendNotificationQueueToMonitor
    kBridgeUserInfo = 2,      // SendNotificationQueueToMonitorToUSerInfo
    kBridgeNoCoalescing = 4,  // SendNotificationQueueToMonitorNoCoalescing
};

// Who acts on the notification on the main thread.
enum class CommandObserver : uint8_t { Dispatcher, Own, Nobody };

struct CommandCode {
    uint32_t code;
    std::string_view name;
    uint8_t bridges;
    CommandObserver observer;
};

// All 48 codes in table order.
std::span<const CommandCode> CommandCodeTable();

// The code whose notification name equals name exactly (case matters), or 0.
uint32_t GetCommandIDFromNotificationName(std::string_view name);
// The entry of code, or nullptr for 0 and unknown codes.
const CommandCode* FindCommandCode(uint32_t code);
// True when the bridge (one kBridge* value) accepts code.
bool BridgeAccepts(uint32_t code, CommandBridge bridge);

// The notification of a device-creation error code, or nullopt for other codes.
std::optional<std::string_view> DeviceErrorNotificationName(uint32_t errorCode);
// The user-information key of a device-error notification.
inline constexpr std::string_view kErrorCodeKey = "Error Code Keystring";

// What becomes of a notification that reaches the main thread while a modal message box is
// up: the battery report and the notifications of other observers go through, the codes the
// plain bridge accepts wait until the box has closed (without their user information, as a
// bare re-post would carry them), device errors and every other code are lost.
enum class ModalGateAction { Deliver, Defer, Drop };
ModalGateAction ModalGateActionFor(std::string_view notificationName);

} // namespace qv::app
