// The texts of the version window's device fields, from one dictionary of the coordinator's
// device-information list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/services/MonitorBridge.h"

namespace qv::ui {

// createStringScannerType: the model, empty for a type without one.
std::string ScannerTypeText(int hardwareType);
// createStringUSBType: "USB major.minor" from the word's bits 8-11 and 0-7, the network text
// for 0x1000-0x1FFF, empty otherwise.
std::string UsbTypeText(int usbWord);
// createStringPowerType: nullopt for an unknown power value.
std::optional<std::string> PowerTypeText(int powerType);
// SetToThousandSeparator: "#,##0" with the given grouping separator; none when it is empty.
std::string ThousandSeparated(uint32_t value, const std::string& separator);
// The texts of the serial number and the battery; "-" when there is none.
std::string SerialNumberText(const UserInfo& device);
std::string BatteryText(const UserInfo& device);
// createBatteryImageName: "Battery_Remain_<step>_N" or "_C", nullopt without a battery level.
std::optional<std::string> BatteryImageName(const UserInfo& device);
// A dictionary's integer entry, 0 when it is missing.
int64_t DeviceInt(const UserInfo& device, const char* key, int64_t fallback = 0);
std::string DeviceString(const UserInfo& device, const char* key);

} // namespace qv::ui
