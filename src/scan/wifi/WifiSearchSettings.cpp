/*
 * Reads the search's broadcast period from the application's information file and its discovery
 * target from the preferences, keeping the default for a value that is missing or unusable.
 */
#include "scan/wifi/WifiSearchSettings.h"

#include "core/apps/BundlePaths.h"
#include "platform/plist/PlistValue.h"
#include "settings/PreferencesDomain.h"

#include <arpa/inet.h>

namespace qv {

int32_t MobileBroadcastIntervalSeconds()
{
    constexpr int32_t kDefault = 5;
    platform::PlistValue info;
    if (platform::ReadPlistFile(BundleFile("Contents/Info.plist"), info) != platform::PlistFileError::None)
        return kDefault;
    // Read from the file on each call, with nothing cached.
    const platform::PlistValue* v = info.find("MobileBroadCastInterval");
    const auto n = v ? v->integer() : std::nullopt;
    // A day at most: the value comes from a file a user may edit.
    return n && *n > 0 && *n <= 86400 ? int32_t(*n) : kDefault;
}

platform::QvWifiSettings WifiDiscoverySettings(bool loopbackOnly)
{
    platform::QvWifiSettings s;
    if (loopbackOnly) {
        s.broadcastAddress = "127.0.0.1";
        s.localAddress = "127.0.0.1";
        return s;
    }
    settings::PreferencesDomain& prefs = settings::PreferencesDomain::Application();
    if (const auto v = prefs.Copy("WifiBroadcastAddress"); v && v->string()) {
        in_addr a{};
        // Only text that parses as a dotted IPv4 address replaces the default; a host name does
        // not.
        if (inet_pton(AF_INET, v->string()->c_str(), &a) == 1)
            s.broadcastAddress = *v->string();
    }
    if (const auto v = prefs.Copy("WifiDiscoveryPort")) {
        const auto port = v->integer();
        // The range is checked before narrowing: 70000 would otherwise turn into port 4464.
        if (port && *port > 0 && *port <= 65535)
            s.discoveryPort = uint16_t(*port);
    }
    return s;
}

} // namespace qv
