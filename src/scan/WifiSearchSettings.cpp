#include "scan/WifiSearchSettings.h"

#include "core/apps/BundlePaths.h"
#include "platform/plist/PlistValue.h"

namespace qv {

std::atomic<int32_t> g_WifiTimerSendBroadcastTimeInterval{180};

int32_t MobileBroadcastIntervalSeconds()
{
    constexpr int32_t kDefault = 5;
    platform::PlistValue info;
    if (platform::ReadPlistFile(BundleFile("Contents/Info.plist"), info) != platform::PlistFileError::None)
        return kDefault;
    const platform::PlistValue* v = info.find("MobileBroadCastInterval");
    const auto n = v ? v->integer() : std::nullopt;
    // A day at most: the value comes from a file a user may edit.
    return n && *n > 0 && *n <= 86400 ? int32_t(*n) : kDefault;
}

} // namespace qv
