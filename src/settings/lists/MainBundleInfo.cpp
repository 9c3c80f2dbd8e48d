/*
 * Reads single strings from the application's Info.plist, parsing the file again on each call.
 */
#include "settings/lists/MainBundleInfo.h"

#include "platform/folders/Folders.h"
#include "platform/plist/PlistValue.h"

namespace qv::settings {

std::optional<std::string> MainBundleInfoString(const std::string& key)
{
    platform::PlistValue info;
    if (platform::ReadPlistFile(platform::ResourcesFolder() / "Info.plist", info) != platform::PlistFileError::None)
        return std::nullopt;
    const platform::PlistValue* v = info.find(key);
    if (!v || !v->isString())
        return std::nullopt;
    return *v->string();
}

std::string MainBundleIdentifier()
{
    // The built-in id stands in for an unreadable file, a missing key or a non-string value alike.
    return MainBundleInfoString("CFBundleIdentifier").value_or(platform::kApplicationId);
}

} // namespace qv::settings
