// The bus names (bundle identifiers) of the sibling helper applications that exchange
// events with the application. A helper proves who it is by owning its name, or by being
// the process the application started.
#pragma once

#include "platform/events/NotifierHelperProtocol.h"

namespace qv::app {

inline constexpr const char* kQuickMenuBundleId = "com.kyr.quorvane.QuickMenu";
inline constexpr const char* kWelcomeToSetupBundleId = "com.kyr.quorvane.WelcomeToSetup";
inline constexpr const char* kImgConfirmBundleId = "com.kyr.quorvane.ImgConfirm";
inline constexpr const char* kCheckScanMessageBundleId = platform::notifier::kCheckScanBusName;
inline constexpr const char* kDeviceMessageBundleId = platform::notifier::kDeviceMessageBusName;

} // namespace qv::app
