#include "app/coordinator/DeviceNames.h"

namespace qv::app {

std::optional<std::string> CreateDeviceName(int t)
{
    // One name a model, the same in every window and notice.
    switch (t) {
    case 0: return "zk-7342RTW2M";
    case 1: return "zk-7342RTW3M";
    case 2: return "zk-7342RTWM";
    case 10: case 12: return "J840M";
    case 11: case 13: return "J850M";
    case 14: return "J2740M";
    case 15: return "J2740Mi";
    case 16: return "kT900";
    case 20: case 21: return "J620M";
    case 22: return "J2460";
    case 23: return "J2460i";
    case 30: return "J2180";
    case 31: return "J2180i";
    case 32: return "kT300";
    case 40: return "HW400";
    default: return std::nullopt;
    }
}

std::optional<std::string> CreateProductName(int t)
{
    std::optional<std::string> name = CreateDeviceName(t);
    // The first generation's names stand alone; the later models carry the family's name.
    if (name && t > 2)
        name = "Quorvane " + *name;
    return name;
}

int PowerTypeFor(int t, std::optional<int> powerByte)
{
    if (!powerByte)
        return -1;
    if (t == 16 || (t >= 20 && t <= 23))
        return *powerByte & 0xFF;
    if (t == 30 || t == 31)
        return 1;
    if (t == 32)
        return 2;
    return 0;
}

bool IsBatteryType(int t) { return (t >= 32 && t <= 39) || t == 172; }

bool IsCloudCapableType(int t) { return (t >= 16 && t <= 19) || (t >= 32 && t <= 39) || t == 156 || t == 172; }

bool IsEScanCapableDeviceType(int t) { return t == 14 || (t >= 16 && t <= 19) || t == 23 || t == 30 || (t >= 32 && t <= 255); }

} // namespace qv::app
