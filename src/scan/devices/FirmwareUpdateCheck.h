// The firmware-update tool's decision rules: the tool's version table (its information
// file), the revision range a device must lie in, and the one-day rule on the tool's state
// file. Revisions are 4-character texts compared without regard to case. Plain functions,
// any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/plist/PlistValue.h"

namespace qv::scan {

// "DeviceType16", "DeviceType32" or "DeviceType40" for the three products; empty otherwise.
std::string FirmwareToolArgument(uint16_t productId);
int FirmwareDeviceType(uint16_t productId); // 16, 32, 40; -1 otherwise

// a < b, without regard to case.
bool RevisionLower(const std::string& a, const std::string& b);

// The revision the tool offers for the device type: characters 6..9 of its 14-character
// "DeviceType<n>" entry; nullopt when the entry is missing or not 14 characters long.
std::optional<std::string> OfferedRevision(const platform::PlistValue& toolInfo, int deviceType);

// Whether the device's revision lies in the tool's "Target_DeviceType<n>" range (true when
// there is none, or when its maximum is not above its minimum).
bool RevisionInTargetRange(const platform::PlistValue& toolInfo, int deviceType, const std::string& revision);

// The device's revision is below the offered one and inside the range.
bool ToolOffersUpdate(const platform::PlistValue& toolInfo, int deviceType, const std::string& revision);

// "CheckedDate_FirmUp" ("yyyyMMddHH", local time) lies from 0 to less than a day before now.
bool CheckedWithinADay(const platform::PlistValue& stateFile, std::chrono::system_clock::time_point now);

} // namespace qv::scan
