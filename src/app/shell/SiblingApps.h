// The bus names (bundle identifiers) of the sibling helper applications that exchange
// events with the application, and where their installed programs lie. A helper proves who
// it is by being the process the application started, or, when none was started, by owning
// its name while running its installed program.
#pragma once

#include "platform/events/NotifierHelperProtocol.h"

namespace qv::app {

inline constexpr const char* kQuickMenuBundleId = "com.kyr.quorvane.QuickMenu";
inline constexpr const char* kWelcomeToSetupBundleId = "com.kyr.quorvane.WelcomeToSetup";
inline constexpr const char* kImgConfirmBundleId = "com.kyr.quorvane.ImgConfirm";
inline constexpr const char* kCheckScanMessageBundleId = platform::notifier::kCheckScanBusName;
inline constexpr const char* kDeviceMessageBundleId = platform::notifier::kDeviceMessageBusName;

// In the resources folder.
inline constexpr const char* kWelcomeToSetupProgram = "KyrQvWelcomeToWizard.app/Contents/MacOS/KyrQvWelcomeToWizard";
// In the application bundle.
inline constexpr const char* kImgConfirmProgram = "Contents/Resources/QVImgConfirm.app/Contents/MacOS/QVImgConfirm";

} // namespace qv::app
