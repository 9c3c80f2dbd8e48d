// The run-time switches of the Wi-Fi search: the broadcast period while auto-connect looks
// for the stored scanner ("WifiConnectTimeInterval", settled by start-up) and the period
// while it waits for an occupied one ("MobileBroadCastInterval", read when needed).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/wifi/WifiSettings.h"

namespace qv {

// Seconds between broadcasts while auto-connect looks for the stored scanner; 180 unless
// the application's information file gives another non-zero value. Start-up writes it.
extern std::atomic<int32_t> g_WifiTimerSendBroadcastTimeInterval;

// "MobileBroadCastInterval" of the application's information file; 5 when it is missing,
// not a number, or not above 0. Any thread.
int32_t MobileBroadcastIntervalSeconds();

// Where the discovery goes: the application's settings "WifiBroadcastAddress" (an IPv4
// address) and "WifiDiscoveryPort" (1..65535) over the framework's defaults. loopbackOnly
// (the simulated run) keeps every search and announcement on 127.0.0.1 whatever the
// settings say. Main thread.
platform::QvWifiSettings WifiDiscoverySettings(bool loopbackOnly);

} // namespace qv
