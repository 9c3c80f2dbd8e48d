// The display names of the scanner models, the power-type rule and the hardware-type sets
// that the device-change handling, the messages and the tray menu test. Plain functions,
// any thread.
#pragma once

#include <optional>
#include <string>

namespace qv::app {

// createDeviceName: the model's display name; nullopt for a type without one.
std::optional<std::string> CreateDeviceName(int hardwareType);
// The name with the family's, where windows title a model ("Quorvane J840M",
// "Quorvane zk-7342RTW2M").
std::optional<std::string> CreateProductName(int hardwareType);

// getPowerTypeFromDevices: from the value of property 36 (its first byte); -1 when it could
// not be read. 1 for the J2180 family, 2 for the kT300, the byte for the models that report
// bus power, else 0.
int PowerTypeFor(int hardwareType, std::optional<int> powerByte);

bool IsBatteryType(int deviceType);      // 32..39 and 172
bool IsCloudCapableType(int deviceType); // 16..19, 32..39, 156, 172
bool IsEScanCapableDeviceType(int deviceType); // 14, 16..19, 23, 30, 32..255

} // namespace qv::app
