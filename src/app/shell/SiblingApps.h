// The bus names (bundle identifiers) of the sibling helper applications that exchange
// events with the application. A helper proves who it is by owning its name, or by being
// the process the application started.
#pragma once

namespace qv::app {

inline constexpr const char* kQuickMenuBundleId = "com.kyr.quorvane.QuickMenu";
inline constexpr const char* kWelcomeToSetupBundleId = "com.kyr.quorvane.WelcomeToSetup";
inline constexpr const char* kImgConfirmBundleId = "com.kyr.quorvane.ImgConfirm";
inline constexpr const char* kCheckScanMessageBundleId = "com.kyr.quorvane.CheckScanMessage";
inline constexpr const char* kDeviceMessageBundleId = "com.kyr.quorvane.DeviceMessage";

} // namespace qv::app
