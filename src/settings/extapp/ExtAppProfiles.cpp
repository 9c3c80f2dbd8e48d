// What the automatic profiles need from the registry: the entries of the bundle's lists
// of extension applications with the profile switches of their information files, and
// the profile of one registered extension application.
#include <strings.h>

#include "settings/extapp/ExtAppInfoLoader.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/lists/ListsInternal.h"

namespace qv::settings {

using namespace lists;
using platform::PlistValue;
namespace fs = std::filesystem;

// Returns one entry for each element of the list, in its order, and keeps those with missing
// fields or an unreadable information file. A list that can't be read gives an empty result, the
// same as an empty list.
std::vector<QVBundleListEntry> BundleListEntries(const std::string& listFile)
{
    std::vector<QVBundleListEntry> out;
    PlistValue file;
    if (ReadOutsidePlist(createExAppListPlistPath2(listFile), file) != kQVSuccess)
        return out;
    const PlistValue* list = file.find("Extension App List");
    if (!list || !list->isArray())
        return out;
    for (size_t i = 0; i < list->array()->size(); ++i) {
        const PlistValue& e = (*list->array())[i];
        QVBundleListEntry entry;
        entry.bundleId = StringField(&e, "Application Bundle").value_or("");
        std::optional<std::string> location = StringField(&e, "Application Location");
        entry.infoPath = StringField(&e, "Application Infoplist").value_or("");
        fs::path url;
        // appPath stays empty unless all three texts are present and the URL can be built from
        // them.
        if (location && !entry.bundleId.empty() && !entry.infoPath.empty() &&
            CreateExtAppURL(entry.bundleId, *location, entry.infoPath, &url, false))
            entry.appPath = url;
        QVExtAppConfigController reader;
        // The information file is looked up by position in the same list, so i must count every
        // element, including incomplete ones.
        std::optional<fs::path> info = createPathOfExtAppInPlist(static_cast<long>(i), listFile);
        if (info && reader.openConfig(*info) == kQVSuccess) {
            entry.opened = true;
            int v = 0;
            if (reader.getIntConfig(kExtNeedAddProfile, &v) == kQVSuccess)
                entry.needAddProfile = v;
            // Reset so that the first switch's value can't carry over into the second.
            v = 0;
            if (reader.getIntConfig(kExtNeedUpdateProfile, &v) == kQVSuccess)
                entry.needUpdateProfile = v;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// Success doesn't prove that a profile was added: a full list, a record without a label and a
// label already in use also return it. Only an unregistered bundle identifier is an error.
QVResult addExtensionApp2Profile(uint8_t deviceType, const std::string& bundleId)
{
    const PlistValue* record = nullptr;
    if (const platform::PlistArray* list = SheetFedArray(kExtensionAppList)) {
        for (const PlistValue& r : *list) {
            std::optional<std::string> id = StringField(&r, "Application Bundle");
            if (id && strcasecmp(id->c_str(), bundleId.c_str()) == 0) {
                // Points into the registry's own list, which must not change while the record is
                // in use. The first match wins, whatever its letter case.
                record = &r;
                break;
            }
        }
    }
    if (!record)
        return kQVErrGeneral;
    const long command = Int32Field(record, "Application Command").value_or(0);
    // The count doubles as the index of the new profile: with 3 profiles at 0..2, the new one goes
    // to 3.
    const long k = NConfigMethods::GetConfigSettingCount();
    if (k >= kMaxProfileCount)
        return kQVSuccess;
    std::optional<std::string> label = ExtAppRecordLabel(*record);
    // An index equal to kMaxProfileCount is taken to mean that no profile has this label; anything
    // else stops the addition, so repeated calls don't pile up duplicates.
    long existing = 0;
    if (!label || NConfigMethods::GetConfigRepeatSettingIndex(*label, &existing) != kQVSuccess ||
        existing != kMaxProfileCount)
        return kQVSuccess;
    // The profile has to exist at k before its application id can be set there, and saving comes
    // last so that both are included.
    NConfigMethods::AddConfigSettingAtIndex(deviceType, k, *label);
    NConfigMethods::SetConfigAtIndex(k, kApplicationID, command);
    NConfigMethods::SaveConfig(kScanningSettings);
    return kQVSuccess;
}

} // namespace qv::settings
