// The run-time switches of the Wi-Fi search beside g_WifiTimerSendBroadcastTimeInterval
// (ShellGlobals.h): the broadcast period while auto-connect waits for an occupied scanner
// ("MobileBroadCastInterval", read when needed), and where the discovery goes.
#pragma once

#include <cstdint>

#include "platform/wifi/WifiSettings.h"

namespace qv {

// "MobileBroadCastInterval" of the application's information file; 5 when it is missing,
// not a number, or not above 0. Any thread.
int32_t MobileBroadcastIntervalSeconds();

// Where the discovery goes: the application's settings "WifiBroadcastAddress" (an IPv4
// address) and "WifiDiscoveryPort" (1..65535) over the framework's defaults. loopbackOnly
// (the simulated run) keeps every search and announcement on 127.0.0.1 whatever the
// settings say. Main thread.
platform::QvWifiSettings WifiDiscoverySettings(bool loopbackOnly);

} // namespace qv
