// The profile list of the current family: profile 0 is the top level, profiles 1..K-1 the
// elements of "Scanning Settings"; "Setting Index" selects the one routed access uses.
#include "core/Localization.h"
#include "core/util/TextCompare.h"
#include "settings/NConfigInternal.h"
#include "settings/PageSizeCodes.h"
#include "settings/extapp/ExtAppConstants.h"

namespace qv::settings {

using namespace detail;

namespace {

// Null both when "Scanning Settings" is absent and when it holds something other than an array.
// The pointer leads into the family dictionary, so changes through it change the store in memory.
PlistArray* ProfileArray(PlistValue* family)
{
    PlistValue* list = NConfigMethods::GetConfigObject(kScanningSettings, family);
    return list ? list->array() : nullptr;
}

// Writes value to profile n of the current family; an index past the list writes nothing.
template <class Value>
QVResult SetAtIndex(long n, uint32_t key, Value value)
{
    if (!gPropertyList)
        return kQVErrConfigGeneral;
    // The result is still 0 here, so a caller cannot learn from it that nothing was written.
    if (n < 0 || n >= NConfigMethods::GetConfigSettingCount())
        return 0;
    if (n == 0 && KeyName(key).empty())
        return kQVErrConfigGeneral;
    // Value is long or std::string_view, which selects the matching SetConfig overload and with it
    // the page-size conversion of keys 26 and 27.
    NConfigMethods::SetConfig(key, value, ProfileDict(gPropertyList, n));
    return 0;
}

} // namespace

long NConfigMethods::GetConfigSettingCount()
{
    return ProfileCount(gPropertyList);
}

QVResult NConfigMethods::GetConfigSettingIndex(long* index)
{
    if (!index || !gPropertyList)
        return kQVErrConfigGeneral;
    *index = 0;
    // While registered by an extension application the selection is fixed at profile 0;
    // SetConfigSettingIndex ignores changes under the same condition.
    if (RegisteredByExtApp())
        return 0;
    auto v = RawInt(gPropertyList, kSettingIndex);
    // A stored index can outlive its profile. With three profiles and index 2, deleting one leaves
    // a count of 2, and 2 < 2 fails: the caller gets an error and *index stays 0.
    if (v && *v < GetConfigSettingCount()) {
        *index = *v;
        return 0;
    }
    return kQVErrConfigGeneral;
}

QVResult NConfigMethods::SetConfigSettingIndex(long index)
{
    // Valid indexes end at 19. The limit is the fixed maximum, not the present count, so the index
    // may be set before its profile exists; GetConfigSettingIndex checks it against the count.
    // Nothing is saved here.
    if (index >= kMaxProfileCount)
        return kQVErrConfigGeneral;
    if (RegisteredByExtApp())
        return 0;
    if (!gPropertyList)
        return kQVErrConfigGeneral;
    SetRawInt(gPropertyList, kSettingIndex, static_cast<int32_t>(index));
    return 0;
}

// Looks for a profile by name. Success with *index == kMaxProfileCount means that the name is
// free, as 20 can never be a real index; the functions that add profiles rely on this.
QVResult NConfigMethods::GetConfigRepeatSettingIndex(std::string_view name, long* index)
{
    if (!index || !gPropertyList)
        return kQVErrConfigGeneral;
    *index = kMaxProfileCount;
    // Profile 0 goes by the localized default name, not a stored one, so it is compared separately
    // and the loop starts at 1.
    auto defaultName = FindLocalizedString("DefaultSettingName");
    if (!defaultName)
        return kQVErrConfigGeneral;
    if (name == *defaultName) {
        *index = 0;
        return 0;
    }
    const long k = GetConfigSettingCount();
    for (long n = 1; n < k; ++n) {
        PlistValue* p = ProfileDict(gPropertyList, n);
        const PlistValue* s = p ? p->find(KeyName(kSettingName)) : nullptr;
        // A profile without a readable name ends the search with an error, so callers do not
        // mistake the name for a free one.
        if (!s || !s->string())
            return kQVErrConfigGeneral;
        if (*s->string() == name) {
            *index = n;
            return 0;
        }
    }
    return 0;
}

QVResult NConfigMethods::GetConfigAtIndex(long n, uint32_t key, std::optional<std::string>* value)
{
    if (!value || !gPropertyList)
        return kQVErrConfigGeneral;
    // GetConfig leaves its output untouched when it reads nothing, so the value must be emptied
    // first for the has_value test below to mean anything.
    value->reset();
    if (n < 0 || n >= GetConfigSettingCount())
        return kQVErrConfigGeneral;
    if (n == 0 && key == kSettingName) {
        *value = LocalizedString("DefaultSettingName");
        return 0;
    }
    GetConfig(key, value, ProfileDict(gPropertyList, n));
    return value->has_value() ? 0 : kQVErrConfigGeneral;
}

QVResult NConfigMethods::GetConfigAtIndex(long n, uint32_t key, long* value)
{
    if (!value || !gPropertyList)
        return kQVErrConfigGeneral;
    *value = 0;
    if (n < 0 || n > GetConfigSettingCount())
        return 0;
    PlistValue* p = ProfileDict(gPropertyList, n);
    // The raw look-up tells a missing key from a stored 0. The value itself is then read through
    // GetConfig, which converts the page-size codes.
    if (!p || !RawInt(p, key))
        return kQVErrConfigGeneral;
    GetConfig(key, value, p);
    return 0;
}

QVResult NConfigMethods::SetConfigAtIndex(long n, uint32_t key, std::string_view value)
{
    return SetAtIndex(n, key, value);
}

QVResult NConfigMethods::SetConfigAtIndex(long n, uint32_t key, long value) { return SetAtIndex(n, key, value); }

// Builds a profile from the defaults, gives it the name and takes over the extension-application
// settings and folder of the selected profile. The result is in memory only until the caller saves
// kScanningSettings.
QVResult NConfigMethods::AddConfigSettingAtIndex(uint8_t deviceType, long n, std::string_view name)
{
    if (n <= 0 || !gPropertyList)
        return kQVErrConfigGeneral;
    PlistValue d;
    ResetConfig(deviceType, &d);
    SetConfig(kSettingName, name, &d);
    long s = 0;
    GetConfig(kSettingIndex, &s);
    // An index that points at no profile falls back to profile 0, the top level.
    if (s < 0 || s >= GetConfigSettingCount())
        s = 0;
    if (PlistValue* selected = ProfileDict(gPropertyList, s)) {
        if (const PlistValue* ext = GetConfigObject(kExtensionAppSettings, selected); ext && ext->isDictionary())
            SetConfigObject(kExtensionAppSettings, *ext, &d);
        if (const PlistValue* folder = GetConfigObject(kAppSettingsFolder, selected))
            SetConfigObject(kAppSettingsFolder, *folder, &d);
    }
    return InsertConfigSettingAtIndex(n, d);
}

// An n below the count overwrites that profile; n equal to the count appends. With a count of 3, n
// = 2 replaces list[1] and n = 3 adds list[2]. At the limit of 20, profiles 1..19 can still be
// overwritten but n = 20 is refused.
QVResult NConfigMethods::InsertConfigSettingAtIndex(long n, const PlistValue& profile)
{
    if (!gPropertyList)
        return kQVErrConfigGeneral;
    const long k = GetConfigSettingCount();
    // Appending beyond the limit would make a profile that can never be selected.
    if (n < 1 || n > k || (n == k && k >= kMaxProfileCount))
        return kQVErrConfigGeneral;
    // A family without an array gets an empty one, so the second look-up below cannot return null.
    if (!ProfileArray(gPropertyList))
        SetConfigObject(kScanningSettings, PlistValue::MakeArray(), gPropertyList);
    PlistArray& list = *ProfileArray(gPropertyList);
    if (n < k)
        list[static_cast<size_t>(n - 1)] = profile;
    else
        list.push_back(profile);
    return 0;
}

QVResult NConfigMethods::DeleteConfigSettingAtIndex(long n)
{
    PlistArray* list = ProfileArray(gPropertyList);
    if (!list || n < 1 || n >= GetConfigSettingCount())
        return kQVErrConfigGeneral;
    // Element n-1 holds profile n. Later profiles move down by one, and "Setting Index" is not
    // adjusted here.
    list->erase(list->begin() + (n - 1));
    return 0;
}

// Two operations in one: b = 0 copies profile a over the top level and leaves the list as it is,
// while any other b moves a within the list.
QVResult NConfigMethods::ReplaceConfigSettingAtIndex(long a, long b)
{
    PlistArray* list = ProfileArray(gPropertyList);
    const long k = GetConfigSettingCount();
    if (!list || a < 1 || a >= k || b < 0 || b > k)
        return kQVErrConfigGeneral;
    if (b == 0) {
        const PlistValue* p = ProfileDict(gPropertyList, a);
        if (!p)
            return kQVErrConfigGeneral;
        // The copy keeps the source independent of gPropertyList, the dictionary it lives in,
        // which the loop modifies.
        const PlistValue profile = *p;
        for (uint32_t key = 0; key <= kLastProfileKey; ++key) {
            std::string name = KeyName(key);
            if (name.empty())
                continue;
            if (const PlistValue* v = profile.find(name))
                gPropertyList->set(name, *v);
            else if (key == kExtensionAppSettings || key == kAppSettingsFolder)
                gPropertyList->erase(name);
            else
                return kQVErrConfigGeneral;
        }
        return 0;
    }
    // Profile a goes before the profile that stood at b (b = K: to the end).
    PlistValue moving = (*list)[static_cast<size_t>(a - 1)];
    long dest = b - 1;
    list->erase(list->begin() + (a - 1));
    // Removing a shifts everything behind it down by one. With profiles 1..3, a = 1 and b = 3,
    // dest goes from 2 to 1 and the order becomes 2, 1, 3; b = 4 gives 2, 3, 1. For a = 3 and b =
    // 1 dest stays 0.
    if (dest > a - 1)
        --dest;
    list->insert(list->begin() + dest, std::move(moving));
    return 0;
}

// Works on the sheet-fed family whichever is current. Unlike ReplaceConfigSettingAtIndex, b is the
// final position: with profiles 1..3, a = 1 and b = 3 give 2, 3, 1, so no correction follows the
// erase.
QVResult NConfigMethods::MoveConfigSettingAtIndex(long a, long b)
{
    PlistArray* list = ProfileArray(gPropertyListJ2XXX);
    const long k = ProfileCount(gPropertyListJ2XXX);
    if (!list || a < 1 || a >= k || b < 1 || b >= k)
        return kQVErrConfigGeneral;
    PlistValue moving = (*list)[static_cast<size_t>(a - 1)];
    list->erase(list->begin() + (a - 1));
    list->insert(list->begin() + (b - 1), std::move(moving));
    return 0;
}

// Returns 1 only when the viewer list has no such command, and 0 otherwise, even if no profile was
// added. AddProfileSettingsForDeviceType takes 0 as done and does not try again.
int NConfigMethods::addPreAppProfile(uint8_t deviceType, long commandId)
{
    const PlistValue* viewers = GetConfigObject(kPredefineAppList, gPropertyListJ2XXX);
    const PlistValue* record = nullptr;
    if (viewers && viewers->array()) {
        for (const PlistValue& r : *viewers->array()) {
            const PlistValue* cmd = r.find("Application Command");
            if (cmd && cmd->isNumber() && cmd->integer() == commandId) {
                record = &r;
                break;
            }
        }
    }
    if (!record)
        return 1;
    const long k = GetConfigSettingCount();
    const PlistValue* appName = record->find("Application Name");
    if (k >= kMaxProfileCount || !appName || !appName->string())
        return 0;
    std::string name = *appName->string();
    // "Viewer.app" becomes "Viewer"; a name that is just ".app" is kept, so the profile name never
    // becomes empty.
    if (name.size() > 4 && name.ends_with(".app"))
        name.resize(name.size() - 4);
    long found = 0;
    // A profile is added only if the name is free. The new one lands at k, the count before the
    // addition, so the calls below address it by k.
    if (GetConfigRepeatSettingIndex(name, &found) == 0 && found == kMaxProfileCount) {
        AddConfigSettingAtIndex(deviceType, k, name);
        SetConfigAtIndex(k, kApplicationID, commandId);
        SetConfigAtIndex(k, kResolutions, 5L);
        SaveConfig(kScanningSettings);
    }
    return 0;
}

// Returns true when there is nothing to work on (no bundle or no registry record), so the caller
// leaves its marker unset and tries again another time. False means the application was dealt
// with, including the cases where the list is full, the label is missing or the name is taken.
bool NConfigMethods::addExtensionAppProfile(uint8_t deviceType, std::optional<std::string_view> bundleId)
{
    if (!bundleId)
        return true;
    // The registry is a shared key, so it is read from the sheet-fed dictionary even while the
    // overhead family is current.
    const PlistValue* list = GetConfigObject(kExtensionAppList, gPropertyListJ2XXX);
    const PlistValue* record = nullptr;
    if (list && list->array()) {
        for (const PlistValue& r : *list->array()) {
            const PlistValue* b = r.find("Application Bundle");
            if (b && b->string() && EqualNoCase(*b->string(), *bundleId)) {
                record = &r;
                break;
            }
        }
    }
    if (!record)
        return true;
    const PlistValue* cmd = record->find("Application Command");
    const long commandId = cmd && cmd->isNumber() ? static_cast<long>(cmd->integer().value_or(0)) : 0;
    const long k = GetConfigSettingCount();
    if (k >= kMaxProfileCount || !record->find("Application Location"))
        return false;
    auto label = ConfigEnv().extAppLabel(*record);
    long found = 0;
    if (!label || GetConfigRepeatSettingIndex(*label, &found) != 0 || found != kMaxProfileCount)
        return false;
    AddConfigSettingAtIndex(deviceType, k, *label);
    SetConfigAtIndex(k, kApplicationID, commandId);
    // These values replace defaults that AddConfigSettingAtIndex has just set, so they must follow
    // it and precede the save.
    if (bundleId->ends_with("ScantoNotevault2")) {
        SetConfigAtIndex(k, kResolutions, 5L);
        SetConfigAtIndex(k, kFileFormat, 1L);
    } else if (bundleId->ends_with("ScantoNotevault1")) {
        SetConfigAtIndex(k, kColorMode, 2L);
        SetConfigAtIndex(k, kFileFormat, 2L);
        SetConfigAtIndex(k, kResolutions, 5L);
    }
    SaveConfig(kScanningSettings);
    return false;
}

QVResult NConfigMethods::AddProfileSettingsForDeviceType(uint8_t deviceType)
{
    if (!gPropertyList)
        return kQVErrConfigGeneral;
    struct Marker {
        uint32_t key;
        const char* bundleId;
    };
    for (Marker m : {Marker{kFirstLaunchNotevault2, kNotevault2BundleId}, Marker{kFirstLaunchNotevault1, kNotevault1BundleId}}) {
        // Must start at 0, because GetConfig leaves it alone when the marker is absent; an absent
        // marker thus counts as not yet done.
        long done = 0;
        GetConfig(m.key, &done);
        if (done == 0 && !addExtensionAppProfile(deviceType, m.bundleId)) {
            SetConfig(m.key, 1L);
            SaveConfig(m.key);
        }
    }
    long photos = 0;
    GetConfig(kFirstLaunchPhotos, &photos);
    // The marker is set only on 0, so a viewer that is not listed yet gets its profile on a later
    // run.
    if (photos == 0 && addPreAppProfile(deviceType, 58) == 0) {
        SetConfig(kFirstLaunchPhotos, 1L);
        SaveConfig(kFirstLaunchPhotos);
    }
    return ConfigEnv().autoAddProfiles(deviceType);
}

// Runs the additions for both families in turn, opening the store if necessary. A store that was
// already open stays open with its former family current.
QVResult NConfigMethods::AddProfileSettings()
{
    const bool wasOpen = IsOpen();
    PlistValue* previous = gPropertyList;
    uint8_t t = 0;
    if (!wasOpen) {
        t = DeviceTypeFromDefault2();
        if (QVResult r = OpenConfig(t, false); r != 0) {
            QV_CONFIG_CONSOLE(r, "NConfigMethods::OpenConfig in noteApplicationDidLaunch of QVMainController failed");
            return r;
        }
        // The pointer taken before the open was null; this is the family that OpenConfig has made
        // current.
        previous = gPropertyList;
    }
    ChangeConfigWithDevice(t);
    AddProfileSettingsForDeviceType(t);
    ChangeConfigWithDevice(kDeviceTypeW730);
    AddProfileSettingsForDeviceType(kDeviceTypeW730);
    gPropertyList = previous;
    if (!wasOpen)
        CloseConfig();
    return 0;
}

} // namespace qv::settings
