// Defaults of the settings dictionaries and the reset of a family.
#include "core/Localization.h"
#include "core/util/TextCompare.h"
#include "settings/NConfigInternal.h"

namespace qv::settings {

using namespace detail;

namespace {

// The organizer application of the product family, looked up in the registry.
constexpr const char* kOrganizerBundleId = "com.kyr.QuorvaneOrganizer";

// Both ends of a range belong to it, and an empty list gives false.
bool InRanges(uint8_t t, std::initializer_list<std::pair<int, int>> ranges)
{
    for (auto [lo, hi] : ranges)
        if (t >= lo && t <= hi)
            return true;
    return false;
}

// The ranges list the types that do not qualify, so a type in none of them counts as high quality:
// 13 gives false, 14 gives true, and so does 170.
bool HighQualityType(uint8_t t)
{
    return !InRanges(t, {{0, 13}, {20, 29}, {150, 153}, {162, 169}});
}

bool OcrOrientationCapable()
{
    // Either bit 0 or bit 2 is enough: flags of 4 give true, flags of 2 give false.
    return (ConfigEnv().ocrParamFlags() & 0x5u) != 0;
}

int32_t DefaultOcrLanguage()
{
    // The interface language matters only in the English-language version; otherwise the answer is
    // 1. Language 11 also depends on the OCR flags, and an unlisted language falls back to 10.
    if (!ConfigEnv().isEnglishLanguageVersion())
        return 1;
    switch (CurrentLangId()) {
    case 1: return 12;
    case 2: return 11;
    case 3: return 13;
    case 6: return 14;
    case 8: return 15;
    case 19: return 3;
    case 23: return 4;
    case 32: return 16;
    case 33: return 2;
    case 11: return OcrOrientationCapable() ? 1 : 10;
    default: return 10;
    }
}

} // namespace

namespace detail {

std::optional<PlistValue> DefaultProfileValue(uint32_t key, uint8_t t)
{
    // An empty result means the key has no default, and ResetConfig then leaves it out of the
    // dictionary instead of storing a placeholder.
    const QVConfigKindInfo& info = ConfigKindInfo(key);
    switch (key) {
    case kApplicationID: case kNonViewer: return PlistValue(0);
    case kSaveFolder: {
        auto home = ConfigEnv().homeFolder();
        if (!home)
            return std::nullopt;
        return PlistValue(*home + "/Pictures");
    }
    case kFileNameHead: return PlistValue(FindLocalizedString("FileNameNoTitle").value_or(""));
    case kResolutions: return PlistValue(HighQualityType(t) ? 5 : 1);
    case 13: return PlistValue(t <= 9 ? 1 : 0);
    // Becomes 0 only for language 11 without the OCR capability, the same pair for which
    // DefaultOcrLanguage gives 10 instead of 1.
    case 14: return PlistValue(CurrentLangId() == 11 && !OcrOrientationCapable() ? 0 : 1);
    case kPDFLagOcr: return PlistValue(DefaultOcrLanguage());
    case 37: return PlistValue(t >= 40 && t <= 149 ? 1 : 0);
    case kSettingName: return PlistValue("Default");
    case kExtensionAppSettings: case kAppSettingsFolder: case 56: return std::nullopt;
    default:
        // The table default is used only for integer keys of a profile; a key of another type
        // without its own case above gets no entry.
        if (key > kLastProfileKey || info.type != QVKeyType::Int)
            return std::nullopt;
        return PlistValue(info.defaultValue);
    }
}

int32_t DefaultTopLevelValue(uint32_t key, uint8_t t)
{
    if (key == kQuickmenuModeIndex)
        return HighQualityType(t) ? 2 : 3;
    return ConfigKindInfo(key).defaultValue;
}

} // namespace detail

QVResult NConfigMethods::ResetConfig(uint8_t t, PlistValue* d)
{
    TraceScope trace("NConfigMethods::ResetConfig()");
    if (!d)
        return kQVErrConfigGeneral;
    *d = PlistValue::MakeDictionary();
    // At this point d is already an empty dictionary, so a missing home folder costs the caller
    // the old contents.
    if (!ConfigEnv().homeFolder())
        return kQVErrConfigGeneral;
    for (uint32_t k = 0; k <= kLastProfileKey; ++k)
        if (auto v = DefaultProfileValue(k, t))
            d->set(KeyName(k), std::move(*v));
    // Relies on the key numbers from kQuickmenuMode to kEScanQuickmenuModeIndex being consecutive;
    // a key inserted between them would be given a default here as well.
    for (uint32_t k = kQuickmenuMode; k <= kEScanQuickmenuModeIndex; ++k)
        SetRawInt(d, k, DefaultTopLevelValue(k, t));
    QVPredefApps apps = ConfigEnv().getPredefApps();
    long organizer = getOrganizerCommandID();
    // The organizer comes first, then the default viewer. With neither, the application id keeps
    // its 0 from the loop and kNonViewer turns from 0 to 1.
    if (organizer != 0)
        SetRawInt(d, kApplicationID, static_cast<int32_t>(organizer));
    else if (apps.defaultViewerId != 0)
        SetRawInt(d, kApplicationID, static_cast<int32_t>(apps.defaultViewerId));
    else
        SetRawInt(d, kNonViewer, 1);
    // A nonzero result can come with a completely filled d. ReadSettings and ResetConfigForEScan
    // still take it as a failure and stop.
    return apps.result;
}

QVResult NConfigMethods::ResetConfigForEScan(uint8_t t, PlistValue* d)
{
    QVResult r = ResetConfig(t, d);
    if (r != 0) {
        QV_CONFIG_CONSOLE(r, "ResetConfig failed in NConfigMethods::ResetConfigForEScan.");
        return r;
    }
    // These values must follow ResetConfig, which starts from an empty dictionary and would wipe
    // them out.
    for (auto [k, v] : {std::pair{7u, 2}, {8u, 2}, {55u, 0}, {39u, 2}, {40u, 18}, {41u, 2}})
        SetRawInt(d, k, v);
    return r;
}

QVResult NConfigMethods::ResetConfig(uint8_t t)
{
    TraceScope trace("NConfigMethods::ResetConfig()");
    PlistValue* cur = gPropertyList;
    if (!cur)
        return kQVErrConfigGeneral;
    // Empties the whole family dictionary, its nested objects included, so everything set on cur
    // has to come after this call. The result is not used here.
    ResetConfig(t, cur);
    ConfigEnv().setPredefQMListConfig(t);
    static constexpr std::pair<uint32_t, int32_t> kFamilyDefaults[] = {
        {63, 1}, {64, 1}, {65, -1}, {66, -1}, {74, 0}, {75, 1}, {96, 1}, {57, 0}, {97, 1}, {98, 240},
        {76, 1}, {67, 788}, {68, 450}, {69, 389}, {70, 286}, {71, 0}, {72, -1}, {73, -1},
        {58, 0}, {59, 0}, {60, 0}, {61, 0}};
    for (auto [k, v] : kFamilyDefaults)
        SetRawInt(cur, k, v);

    if (gbNeedAddDefaultSetting) {
        SetDeviceType(t);
        auto stored = PreferencesDomain::Application().Copy(gIsEScanMode ? "Extension App List For Escan"
                                                                         : "Extension App List");
        if (stored) {
            // A registered application gets the list exactly as stored. Otherwise the list is
            // refreshed, with the stored one as fallback. Both go to gPropertyListJ2XXX whichever
            // family is current, while the index below goes to cur.
            if (RegisteredByExtApp()) {
                SetConfigObject(kExtensionAppList, *stored, gPropertyListJ2XXX);
            } else if (stored->isArray()) {
                auto refreshed = ConfigEnv().createExtAppList(*stored);
                SetConfigObject(kExtensionAppList, refreshed ? std::move(*refreshed) : *stored, gPropertyListJ2XXX);
            }
        }
        if (auto index = PreferencesDomain::Application().Copy(KeyName(kExternAppIndex)))
            SetConfigObject(kExternAppIndex, std::move(*index), cur);
        ConfigEnv().addAutomaticProfiles(t);
    }
    if (GetConfigSettingCount() > 1) {
        // A failed save ends the reset before the Quick Menu settings are built.
        if (QVResult r = SaveConfig(kScanningSettings); r != 0)
            return r;
    }

    const long viewer = ConfigEnv().getPredefApps().defaultViewerId;
    PlistValue q;
    QVResult r = ResetConfig(t, &q);
    // Overrides the choice made by ResetConfig: with organizer 120 and default viewer 3, the Quick
    // Menu settings get 3 while the family dictionary keeps 120.
    SetRawInt(&q, kApplicationID, static_cast<int32_t>(viewer));
    SetConfigObject(kQuickmenuSettings, std::move(q), cur);
    if (gIsEScanMode) {
        PlistValue e;
        // Unlike the Quick Menu result in r, which is only handed back at the end, an error here
        // returns at once, before the snapshot is refreshed.
        if (QVResult er = ResetConfigForEScan(t, &e); er != 0)
            return er;
        PlistValue eq;
        // Replaces the earlier r, so in eScan mode the caller gets the result of this reset.
        r = ResetConfigForEScan(t, &eq);
        SetRawInt(&eq, kApplicationID, static_cast<int32_t>(viewer));
        SetConfigObject(kQuickmenuSettings, std::move(eq), &e);
        SetConfigObject(kEScanSettings, std::move(e), cur);
    }
    RefreshShareSnapshot();
    return r;
}

QVResult NConfigMethods::ResetResolutions(uint8_t t)
{
    if (!gPropertyList)
        return kQVErrConfigGeneral;
    const int32_t v = HighQualityType(t) ? 5 : 1;
    SetRawInt(gPropertyList, kResolutions, v);
    PlistValue* qm = GetConfigObject(kQuickmenuSettings, gPropertyList);
    // Without Quick Menu settings the new resolution stays in memory at the top level and is not
    // saved.
    if (!qm || !qm->isDictionary())
        return kQVErrConfigGeneral;
    SetRawInt(qm, kResolutions, v);
    SaveConfig();
    return 0;
}

QVResult NConfigMethods::ResetShareConfig(PlistValue* target, const PlistValue* source)
{
    if (!target || !source)
        return 0;
    for (uint32_t k = 57; k <= 79; ++k) {
        // What remains is 57, 63 to 76 and 79. A key absent from source leaves the value in target
        // untouched.
        if (k == 58 || (k >= 59 && k <= 62) || k == 77 || k == 78)
            continue;
        if (const PlistValue* v = GetConfigObject(k, source))
            target->set(KeyName(k), *v);
    }
    return 0;
}

long NConfigMethods::getOrganizerCommandID()
{
    PreferencesDomain::Application().Synchronize();
    // Uses the plain key name, so the separate list of eScan mode is not searched.
    auto list = PreferencesDomain::Application().Copy(KeyName(kExtensionAppList));
    if (!list || !list->array())
        return 0;
    for (const PlistValue& rec : *list->array()) {
        const PlistValue* bundle = rec.find("Application Bundle");
        // The bundle id is compared without regard to case, and entries that are not dictionaries
        // or have no bundle string are passed over.
        if (!rec.isDictionary() || !bundle || !bundle->string() || !EqualNoCase(*bundle->string(), kOrganizerBundleId))
            continue;
        const PlistValue* cmd = rec.find("Application Command");
        // The first matching entry decides, even if its command is missing or not a number; the 0
        // then means no organizer to ResetConfig.
        return cmd && cmd->isNumber() ? static_cast<long>(cmd->integer().value_or(0)) : 0;
    }
    return 0;
}

} // namespace qv::settings
