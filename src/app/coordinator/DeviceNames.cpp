#include "app/coordinator/DeviceNames.h"

namespace qv::app {

namespace {

struct NameRow {
    int first, last; // the hardware types that carry the name
    const char* name;
};

// One name a model, the same in every window and notice.
constexpr NameRow kNames[] = {
    {0, 0, "zk-7342RTW2M"}, {1, 1, "zk-7342RTW3M"}, {2, 2, "zk-7342RTWM"}, {10, 10, "J840M"}, {12, 12, "J840M"},
    {11, 11, "J850M"},      {13, 13, "J850M"},      {14, 14, "J2740M"},    {15, 15, "J2740Mi"}, {16, 16, "kT900"},
    {20, 21, "J620M"},      {22, 22, "J2460"},      {23, 23, "J2460i"},    {30, 30, "J2180"},   {31, 31, "J2180i"},
    {32, 32, "kT300"},      {40, 40, "HW400"},
};

} // namespace

std::optional<std::string> CreateDeviceName(int t)
{
    for (const NameRow& row : kNames)
        if (t >= row.first && t <= row.last)
            return row.name;
    return std::nullopt;
}

std::optional<std::string> CreateProductName(int t)
{
    // Every family's models are written alike, the family's name first.
    std::optional<std::string> name = CreateDeviceName(t);
    if (name)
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
