/*
 * Turns entries of a device dictionary, or plain numbers taken from one, into display texts and
 * image names. Lookups go through small helpers that treat a missing entry and one of the wrong
 * type alike, so each text has a single fallback: empty, "-" or nullopt. Nothing is stored between
 * calls.
 */
#include "ui/prefs/FileVersionTexts.h"

#include "app/coordinator/DeviceNames.h"
#include "core/Localization.h"

namespace qv::ui {
namespace {

// Gates both the battery text and the battery image.
bool IsBatteryModel(int64_t type) { return (type >= 32 && type <= 39) || type == 172; }

std::optional<int64_t> Entry(const UserInfo& device, const char* key)
{
    auto it = device.find(key);
    if (it == device.end())
        return std::nullopt;
    return it->second.integer();
}

// Fills the first "%d" of a localized format and unescapes "%%".
std::string FormatInt(const std::string& format, int64_t value)
{
    // The value 80 in "%d%%" gives "80%". A later "%d", any other sequence and a lone "%" at the
    // end are copied as they stand.
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 'd' && !filled) {
                out += std::to_string(value);
                filled = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

} // namespace

int64_t DeviceInt(const UserInfo& device, const char* key, int64_t fallback)
{
    // The fallback also covers an entry that is present but not an integer.
    return Entry(device, key).value_or(fallback);
}

std::string DeviceString(const UserInfo& device, const char* key)
{
    auto it = device.find(key);
    if (it == device.end() || !it->second.string())
        return {};
    return *it->second.string();
}

std::string ScannerTypeText(int t) { return app::CreateProductName(t).value_or(std::string()); }

std::string UsbTypeText(int u)
{
    if (u == 0)
        return {};
    // Tested before the upper limit below, which would otherwise return the empty text for these
    // words too.
    if ((u & 0xF000) == 0x1000)
        return FindLocalizedString("NetworkType").value_or("");
    if (u > 0x0FFF)
        return {};
    // 0x0200 gives "USB 2.0" and 0x0300 gives "USB 3.0".
    return "USB " + std::to_string((u >> 8) & 0x0F) + "." + std::to_string(u & 0xFF);
}

std::optional<std::string> PowerTypeText(int p)
{
    switch (p) {
    case 0: return LocalizedString("ACPower");
    case 1: return LocalizedString("USBBusPower");
    case 2: return LocalizedString("BatteryPower");
    default: return std::nullopt;
    }
}

std::string ThousandSeparated(uint32_t value, const std::string& separator)
{
    const std::string digits = std::to_string(value);
    if (separator.empty())
        return digits;
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever a multiple of three digits remains. 1234567 with "," gets
        // one before the 2 (six left) and one before the 5 (three left): "1,234,567". The test on
        // i keeps 123 from starting with a separator.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

std::string SerialNumberText(const UserInfo& device)
{
    auto it = device.find("Serial Number");
    if (it == device.end() || !it->second.string())
        return "-";
    return *it->second.string();
}

std::string BatteryText(const UserInfo& device)
{
    const auto level = Entry(device, "kt300_battery_power");
    // The fallback -1 lies outside the battery types, so a device without a hardware type gets
    // "-".
    if (!IsBatteryModel(DeviceInt(device, "Hardware Type", -1)) || !level)
        return "-";
    const int64_t status = DeviceInt(device, "kt300_battery_status");
    // A missing status reads as 0 and so takes the charging title. BatteryImageName repeats this
    // range for its suffix, and the two must agree.
    const bool onBattery = status >= 1 && status <= 3;
    return FormatInt(LocalizedString(onBattery ? "FileVerWndBatteryPowerTitle" : "FileVerWndBatteryPowerChargingTitle"),
                     *level);
}

std::optional<std::string> BatteryImageName(const UserInfo& device)
{
    const auto level = Entry(device, "kt300_battery_power");
    if (!IsBatteryModel(DeviceInt(device, "Hardware Type", -1)) || !level)
        return std::nullopt;
    // Whole tens choose the step: up to 9 gives 1, 10-39 gives 2, 40-69 gives 3, 70-99 gives 4,
    // and 100 or more keeps 5. A level of 69 has 6 tens and so step 3.
    const int64_t tens = *level / 10;
    int step = 5;
    if (tens <= 0)
        step = 1;
    else if (tens <= 3)
        step = 2;
    else if (tens <= 6)
        step = 3;
    else if (tens <= 9)
        step = 4;
    const int64_t status = DeviceInt(device, "kt300_battery_status");
    return "Battery_Remain_" + std::to_string(step) + (status >= 1 && status <= 3 ? "_N" : "_C");
}

} // namespace qv::ui
