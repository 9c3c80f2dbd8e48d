// Whether the connected scanners support the eScan mode: the per-device test (the device
// information property) and the answers for the menus, which fall back on the two stored
// family values while no scanner is connected. Main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {
class QVDevCtl;
}

namespace qv::scan {

// eScan-capable hardware types (every overhead type from 40 up counts as capable).
bool IsEScanCapableType(unsigned hardwareType);
// isDeviceSupportEScan: a capable type whose device information property reads 1.
bool IsDeviceSupportEScan(QVDevCtl* device);

// setDevicesSupportEscanValue: the value to store for a change of a device of type t:
// setting 132 (sheet-fed) for t below 40, else 133. devices: the current device list,
// sheet-fed device first.
struct QVEScanSupportStore {
    int key = 0;
    int value = 0;
};
QVEScanSupportStore DevicesSupportEscanValue(unsigned t, const std::vector<QVDevCtl*>& devices);

// isDevicesSupportEscan: 0 none, 1 the sheet-fed family, 2 the overhead family, 3 both.
// currentType is the connected device type (query 0), stored132/133 the family values.
int DevicesSupportEscan(const std::vector<QVDevCtl*>& devices, int currentType, long stored132, long stored133);

// isCurrentDeviceSupportEscan: occupied is true while a mobile device or the cloud service holds it.
bool CurrentDeviceSupportEscan(QVDevCtl* active, bool occupied);

inline constexpr int kSettingJ2XXXSupportEscan = 132;
inline constexpr int kSettingHW400SupportEscan = 133;

} // namespace qv::scan
