/*
 * Answers single questions from property lists, with no state kept between calls, so a getter goes
 * back to its file each time it is asked. The getters go through ReadDictionary and then look up
 * one key. A missing file, a missing key or a value of another kind ends in a fallback (0, false
 * or nullopt) rather than an error, so callers can't tell these cases apart.
 */
#include "core/product/ProductPlists.h"

#include "core/apps/BundlePaths.h"
#include "core/log/ConsoleLog.h"
#include "platform/folders/Folders.h"

namespace qv {
namespace {

constexpr const char* kManagerFolder = "KYR/Quorvane/Manager";

bool ReadDictionary(const std::filesystem::path& file, platform::PlistValue& out)
{
    // A file that parses but whose root is no dictionary counts as unreadable, so callers may use
    // find at once.
    return platform::ReadPlistFile(file, out) == platform::PlistFileError::None && out.isDictionary();
}

// The "DeviceOccupy" value; nullopt when absent, false in *readable when the file is not.
std::optional<platform::PlistValue> DeviceOccupyValue(bool* readable)
{
    platform::PlistValue info;
    *readable = ReadDictionary(BundleFile("Contents/Info.plist"), info);
    if (!*readable) {
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, "Can not find QuorvaneManager info.plist");
        return std::nullopt;
    }
    const platform::PlistValue* v = info.find("DeviceOccupy");
    if (!v)
        return std::nullopt;
    // Returned as a copy, because v points into the local info.
    return *v;
}

} // namespace

uint8_t getDoUSMMode()
{
    platform::PlistValue plist;
    if (!ReadDictionary(BundleFile("Contents/Resources/QVImg.plist"), plist))
        return 0;
    const platform::PlistValue* v = plist.find("DoUSM");
    auto n = v ? v->integer() : std::nullopt;
    // The cast keeps the low eight bits: a stored 257 gives 1, and 256 gives 0.
    return n ? static_cast<uint8_t>(*n) : 0;
}

bool getMobileDebugMode()
{
    bool readable = false;
    // Presence alone decides, so a key stored as false still gives true here while
    // getMobileOccupyStatus gives false.
    return DeviceOccupyValue(&readable).has_value();
}

bool getMobileOccupyStatus()
{
    bool readable = false;
    auto v = DeviceOccupyValue(&readable);
    if (!v)
        return false;
    // The boolean form is tried first, then the number; a value that yields neither counts as not
    // occupied.
    if (auto b = v->boolean())
        return *b;
    auto n = v->integer();
    return n && *n != 0;
}

int64_t getInfoPlistInteger(const char* key)
{
    platform::PlistValue info;
    if (!ReadDictionary(BundleFile("Contents/Info.plist"), info))
        return 0;
    const platform::PlistValue* v = info.find(key);
    const auto n = v ? v->integer() : std::nullopt;
    return n ? *n : 0;
}

std::optional<platform::PlistDictionary> getDictionaryOfQVDefaultPlist()
{
    std::filesystem::path support = platform::LocalApplicationSupportFolder();
    // Joined to an empty folder, the path would become relative and be looked up in the working
    // directory.
    if (support.empty()) {
        ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, "getDictionaryOfQVDefaultPlist, strAppSupportPath is nil");
        return std::nullopt;
    }
    platform::PlistValue plist;
    if (!ReadDictionary(support / kManagerFolder / "QVDefault.plist", plist))
        return std::nullopt;
    // ReadDictionary has already established that the root is a dictionary, hence the dereference
    // without a test.
    return *plist.dictionary();
}

bool IsPreCorrectionEnableForEScan()
{
    const std::optional<platform::PlistDictionary> defaults = getDictionaryOfQVDefaultPlist();
    if (!defaults)
        return false;
    const auto it = defaults->find("eScanCheckCorrectImage");
    return it != defaults->end() && it->second.isInteger() && it->second.integer() == 1;
}

bool ReadManagerConfigPlist(platform::PlistValue& out)
{
    std::filesystem::path support = platform::LocalApplicationSupportFolder();
    return !support.empty() && ReadDictionary(support / kManagerFolder / "Config/Manager.plist", out);
}

int IsQvCloudDisabledInPlist()
{
    platform::PlistValue plist;
    if (!ReadManagerConfigPlist(plist))
        return 0;
    const platform::PlistValue* v = plist.find("DisableQvCloud");
    auto n = v ? v->integer() : std::nullopt;
    // Exactly 1 disables; a stored 2 gives 0.
    return n && *n == 1 ? 1 : 0;
}

} // namespace qv
