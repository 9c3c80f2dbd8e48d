/*
 * Decides whether a firmware tool applies to a device. A product id becomes a device type, the
 * type picks entries in the tool's table, and ToolOffersUpdate combines the offered revision with
 * the target range. CheckedWithinADay stands apart and reads the state file instead. Missing or
 * malformed entries give nullopt or false, except in the range test, where they lift the limit.
 */
#include "scan/devices/FirmwareUpdateCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>

namespace qv::scan {
namespace {

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::optional<std::string> StringAt(const platform::PlistValue* d, const std::string& key)
{
    const platform::PlistValue* v = d ? d->find(key) : nullptr;
    if (!v || !v->string())
        return std::nullopt;
    return *v->string();
}

} // namespace

std::string FirmwareToolArgument(uint16_t productId)
{
    const int t = FirmwareDeviceType(productId);
    return t < 0 ? std::string() : "DeviceType" + std::to_string(t);
}

int FirmwareDeviceType(uint16_t productId)
{
    switch (productId) {
    case 0x132B: return 16;
    case 0x13F4: return 32;
    case 0x128E: return 40;
    default: return -1;
    }
}

// Compares as text, character by character, so "1.0a" equals "1.0A" and "1.09" is below "1.10".
bool RevisionLower(const std::string& a, const std::string& b) { return Upper(a) < Upper(b); }

std::optional<std::string> OfferedRevision(const platform::PlistValue& toolInfo, int deviceType)
{
    auto entry = StringAt(&toolInfo, "DeviceType" + std::to_string(deviceType));
    if (!entry || entry->size() != 14)
        return std::nullopt;
    // For instance, "ABCDEF1.02WXYZ" gives "1.02".
    return entry->substr(6, 4);
}

bool RevisionInTargetRange(const platform::PlistValue& toolInfo, int deviceType, const std::string& revision)
{
    const platform::PlistValue* target = toolInfo.find("Target_DeviceType" + std::to_string(deviceType));
    if (!target || !target->isDictionary())
        return true;
    const std::string max = StringAt(target, "MaxVer").value_or("");
    const std::string min = StringAt(target, "MinVer").value_or("");
    if (max.size() == 4 && min.size() == 4 && !RevisionLower(min, max))
        return true; // a maximum not above the minimum is no range
    // The range includes its minimum and excludes its maximum: with 1.00 and 1.05, revision 1.00
    // passes and 1.05 does not. A bound that is not four characters long is ignored.
    if (max.size() == 4 && !RevisionLower(revision, max))
        return false;
    if (min.size() == 4 && RevisionLower(revision, min))
        return false;
    return true;
}

bool ToolOffersUpdate(const platform::PlistValue& toolInfo, int deviceType, const std::string& revision)
{
    auto offered = OfferedRevision(toolInfo, deviceType);
    return offered && RevisionLower(revision, *offered) && RevisionInTargetRange(toolInfo, deviceType, revision);
}

bool CheckedWithinADay(const platform::PlistValue& stateFile, std::chrono::system_clock::time_point now)
{
    auto text = StringAt(&stateFile, "CheckedDate_FirmUp");
    // Ten digits guarantee that the std::stoi calls below neither throw nor overflow.
    if (!text || text->size() != 10 || !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    std::tm tm{};
    tm.tm_year = std::stoi(text->substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(text->substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(text->substr(6, 2));
    tm.tm_hour = std::stoi(text->substr(8, 2));
    // Lets mktime work out whether daylight saving applies at that local time.
    tm.tm_isdst = -1;
    const std::time_t checked = std::mktime(&tm);
    if (checked == std::time_t(-1))
        return false;
    // In whole seconds: the clock's own nanosecond ticks overflow for a year the file may
    // hold (before 1678 or after 2261).
    const int64_t nowSeconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    const int64_t seconds = nowSeconds - int64_t(checked);
    // An age of 86399 seconds passes; 86400 does not, and neither does a check time in the future.
    return seconds >= 0 && seconds < 86400;
}

} // namespace qv::scan
