// The two notifier helpers' bus names and events, shared by the manager's bridges and the
// helper programs. Each helper owns its name, takes its messages only from the process that
// started it, and answers the manager from that name.
#pragma once

namespace qv::platform::notifier {

// Device messages: 'Qvdm'/'opwd' in ("para" = {"code": message}), 'Qvdm'/'cwnd' back
// ("para" = {"code": {"linkID": n}}).
inline constexpr const char* kDeviceMessageBusName = "com.kyr.quorvane.DeviceMessage";
inline constexpr const char* kDeviceMessageExecutable = "quorvane-device-message";
// Check-scan messages: 'qvcs'/'opcs' in ("cspk" = {"ManagerStatus": status}), 'qvcs'/'cscl'
// back when its window closes.
inline constexpr const char* kCheckScanBusName = "com.kyr.quorvane.CheckScanMessage";
inline constexpr const char* kCheckScanExecutable = "quorvane-check-scan-message";

} // namespace qv::platform::notifier
