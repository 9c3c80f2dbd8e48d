// Result codes, scanner status values and connection events of the Wi-Fi scanner framework.
// Callers rely on 0x10002 (the network exchange failed) and 0x20002 (the scanner answered
// with a bad status; the scanner status says which); the rest are passed up unchanged.
#pragma once

#include <cstdint>

namespace qv::platform {

inline constexpr uint32_t QVSVCPCWIFI_SUCCESS = 0;
// Connect, send or receive failed, timed out, or the connection dropped.
inline constexpr uint32_t QVSVCPCWIFI_ERR_NETWORK = 0x10002;
// The scanner's answer broke the protocol (bad length, form or sequence).
inline constexpr uint32_t QVSVCPCWIFI_ERR_PROTOCOL = 0x10003;
// The scanner answered with a bad status (CHECK CONDITION, BUSY, reservation conflict).
inline constexpr uint32_t QVSVCPCWIFI_ERR_SCANNER_STATUS = 0x20002;
// No reservation is held by this object (call reserveScanner first).
inline constexpr uint32_t QVSVCPCWIFI_ERR_NOT_RESERVED = 0x20003;
// The scanner wants a password and none was given.
inline constexpr uint32_t QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWDOPT = 0x20004;
// The scanner refused the password.
inline constexpr uint32_t QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD = 0x20005;
// A bad argument: a missing or malformed device dictionary, a password longer than 63 bytes.
inline constexpr uint32_t QVSVCPCWIFI_ERR_INVALID_PARAM = 0x30001;
// The scanner's interface or the request is not supported.
inline constexpr uint32_t QVSVCPCWIFI_ERR_INTERNAL_NOT_SUPPORT = 0x30006;
// A first pairing whose key the caller derives itself: nothing was reserved; the cost the
// scanner asks is in neededKeyCost().
inline constexpr uint32_t QVSVCPCWIFI_ERR_KEY_NOT_DERIVED = 0x30007;

// The scanner status of a failed call (read only when the call failed).
inline constexpr int32_t kQvWifiStatusCheckCondition = 2;
inline constexpr int32_t kQvWifiStatusBusy = 8;
inline constexpr int32_t kQvWifiStatusReservationConflict = -1;

// The longest password a scanner accepts, in bytes (WPA passphrase length).
inline constexpr size_t kQvWifiMaxPasswordLength = 63;

// Event numbers given to the connection-event callback.
enum QvWifiEvent : int32_t {
    kQvWifiEventScanButton = 1,
    kQvWifiEventConnectionLost = 2,   // the scanner stopped answering
    kQvWifiEventOccupied = 3,         // taken over by another host or tool
    kQvWifiEventOccupiedByMobile = 4, // taken over by a mobile device
    kQvWifiEventReleasedByScanner = 5,
    kQvWifiEventPoweredOff = 6,
    kQvWifiEventKeepAliveFailed = 7,
    kQvWifiEventSleep = 8,
    kQvWifiEventWokeUp = 9,
    kQvWifiEventNetworkChanged = 10,
    kQvWifiEventBatterySleep = 11,
};

} // namespace qv::platform
