// Filling the family dictionaries from the stored domain, with the migrations of the
// older stored formats (page-size positions, carrier-sheet indexes, the split carrier-sheet
// size, the black-and-white brightness key).
#include "settings/NConfigInternal.h"
#include "settings/PageSizeCodes.h"

namespace qv::settings {

using namespace detail;

namespace {

constexpr int kVersionPositionPageSize = 6009; // at or below: "Page Size Code" held a popup position
constexpr int kVersionOldCSIndex = 6210;       // below: "CS Page Size Code" held an older index
constexpr int kVersionSharedCSSize = 6339;     // at or below: one carrier-sheet size for both modes

const std::string kOverheadName = "Settings For HW400";

PreferencesDomain& Prefs()
{
    return PreferencesDomain::Application();
}

// A stored page-size popup position as the stored code of today.
PlistValue MigratePageSize(uint32_t key, const PlistValue& v)
{
    // Converts only when the stored version is at most 6009 and v is a number; a newer store or
    // another type comes back unchanged. V1010_PLIST_VERSION must be set before this runs.
    if (V1010_PLIST_VERSION > kVersionPositionPageSize || !v.isNumber())
        return v;
    long pos = static_cast<long>(v.integer().value_or(0));
    long code = key == kPageSizeCode ? convertPaperSizeFromPopupButtonIndexToPlistValue(pos, CurrentLangId())
                                     : convertPaperSizeFromPopupButtonIndexToPlistValueForW730(pos, CurrentLangId());
    return PlistValue(static_cast<int64_t>(code));
}

// Steps shared by every reader on the dictionary d after its keys were copied.
void MigrateCarrierSheet(PlistValue* d)
{
    // The order matters: first the old index becomes a size code, then the split may move that
    // code to the separate key. For version 6200 both steps run: with mode 0 and an index
    // converted to 7, the separate size becomes 7 and the common one 1. From 6210 to 6339 only the
    // split runs.
    if (V1010_PLIST_VERSION < kVersionOldCSIndex) {
        auto mode = RawInt(d, kCSProcessMode), index = RawInt(d, kCSPageSizeCode);
        if (mode && index)
            SetRawInt(d, kCSPageSizeCode,
                      static_cast<int32_t>(updateA3OldIndexToPageSize(*index, *mode, CurrentLangId())));
    }
    if (V1010_PLIST_VERSION <= kVersionSharedCSSize) {
        // A missing mode counts as not 1, since an empty optional does not equal 1, and a missing
        // size is moved over as 1.
        if (RawInt(d, kCSProcessMode) == 1) {
            SetRawInt(d, kCSSepaPageSizeCode, 1);
        } else {
            SetRawInt(d, kCSSepaPageSizeCode, RawInt(d, kCSPageSizeCode).value_or(1));
            SetRawInt(d, kCSPageSizeCode, 1);
        }
    }
}

// Reads one stored settings dictionary into a fresh one reset by `reset`.
template <typename Reset>
QVResult ReadSettings(const PlistValue& stored, PlistValue* out, Reset&& reset)
{
    // The reset supplies the defaults and ReadConfig lays the stored keys over them, so a key
    // missing from stored keeps its default.
    if (QVResult r = reset(out); r != 0)
        return r;
    return NConfigMethods::ReadConfig(stored, out);
}

// The eScan settings and their Quick Menu settings from a stored eScan dictionary.
QVResult ReadEScan(const PlistValue* stored, uint8_t t, PlistValue* family, const char* resetText,
                   const char* readText)
{
    const long viewer = ConfigEnv().getPredefApps().defaultViewerId;
    PlistValue e;
    // A missing or non-dictionary stored gives plain eScan defaults and no error. The family
    // dictionary is touched only in the last step, so an earlier return leaves it as it was.
    if (QVResult r = NConfigMethods::ResetConfigForEScan(t, &e); r != 0) {
        QV_CONFIG_CONSOLE(r, resetText);
        return r;
    }
    if (stored && stored->isDictionary()) {
        if (QVResult r = NConfigMethods::ReadConfig(*stored, &e); r != 0) {
            QV_CONFIG_CONSOLE(r, readText);
            return r;
        }
    }
    PlistValue q;
    if (QVResult r = NConfigMethods::ResetConfigForEScan(t, &q); r != 0) {
        QV_CONFIG_CONSOLE(r, resetText);
        return r;
    }
    // Set between the reset and the read: the default viewer replaces the application the reset
    // chose, and a stored application id still wins over both.
    SetRawInt(&q, kApplicationID, static_cast<int32_t>(viewer));
    const PlistValue* sq = stored ? stored->find(KeyName(kQuickmenuSettings)) : nullptr;
    if (sq && sq->isDictionary()) {
        if (QVResult r = NConfigMethods::ReadConfig(*sq, &q); r != 0) {
            QV_CONFIG_CONSOLE(r, readText);
            return r;
        }
    }
    // q goes in while e is still whole, because the next line moves e away into family.
    NConfigMethods::SetConfigObject(kQuickmenuSettings, std::move(q), &e);
    NConfigMethods::SetConfigObject(kEScanSettings, std::move(e), family);
    return 0;
}

// The stored profiles, each reset and read; the ones that fail are dropped.
std::optional<PlistValue> ReadProfiles(const PlistValue* stored, uint8_t t)
{
    // No value means there was no stored array, while an array whose entries all fail gives an
    // empty list. ReadConfigWithDevice tells the two apart.
    if (!stored || !stored->array())
        return std::nullopt;
    PlistArray out;
    for (const PlistValue& p : *stored->array()) {
        // No more than can be selected: a foreign file's thousands of profiles would each
        // cost a reset and a read at every open.
        if (static_cast<long>(out.size()) + 1 >= kMaxProfileCount)
            break;
        PlistValue d;
        // Only kept profiles count towards the limit above, so a failed one takes no place and the
        // list ends with at most kMaxProfileCount - 1 entries.
        if (p.isDictionary() && ReadSettings(p, &d, [&](PlistValue* x) { return NConfigMethods::ResetConfig(t, x); }) == 0)
            out.push_back(std::move(d));
    }
    return PlistValue(std::move(out));
}

void ReadQuickMenuModes(PlistValue* d, int family)
{
    // A failed query leaves the values already in d. Both queries can share mode because the first
    // result is written out before the second call; the eScan index is not queried and becomes 1.
    long mode = 0, index = 0;
    if (ConfigEnv().getQuickMenuModeWithSelectDevice(&mode, &index, family) == 0) {
        SetRawInt(d, kQuickmenuMode, static_cast<int32_t>(mode));
        SetRawInt(d, kQuickmenuModeIndex, static_cast<int32_t>(index));
    }
    if (ConfigEnv().getEScanQuickMenuModeWithSelectDevice(&mode, family) == 0) {
        SetRawInt(d, kEScanQuickmenuMode, static_cast<int32_t>(mode));
        SetRawInt(d, kEScanQuickmenuModeIndex, 1);
    }
}

std::string StoredName(uint32_t key)
{
    // Only the name in the store differs in eScan mode; in memory the list is filed under
    // KeyName(key) in both modes.
    return key == kExtensionAppList && gIsEScanMode ? "Extension App List For Escan" : KeyName(key);
}

} // namespace

QVResult NConfigMethods::ReadConfig(uint8_t t)
{
    TraceScope trace("NConfigMethods::ReadConfig()");
    PlistValue* d = gPropertyList;
    if (!d || !Prefs().Synchronize())
        return kQVErrConfigGeneral;
    // The version is settled before the values are read, because MigratePageSize,
    // MigrateCarrierSheet and the nested reads go by it. Without a stored device type the store
    // counts as current. With one but no numeric version it counts as 0, so the version tests
    // named at the top hold and the older formats are converted.
    const bool known = Prefs().Copy(KeyName(kDeviceType)).has_value();
    if (!known)
        V1010_PLIST_VERSION = kCurrentPlistVersion;
    else if (auto v = Prefs().Copy("Plist Version"); v && v->isNumber())
        V1010_PLIST_VERSION = static_cast<int>(v->integer().value_or(0));
    else
        V1010_PLIST_VERSION = 0;

    for (uint32_t k = 0; k <= 90; ++k) {
        // The loop runs to 90 but copies nothing above 86, because of the test k >= 87.
        if (k == 56 || k == 77 || (k >= 82 && k <= 84) || k >= 87 || k == kPageSizeCodeW730 || !ConfigKindInfo(k).name)
            continue;
        // A key that is not stored and has no older key to fall back on leaves the value in d
        // alone, so the defaults must be in d beforehand.
        auto v = Prefs().Copy(StoredName(k));
        if (v) {
            if (k == kPageSizeCode)
                *v = MigratePageSize(k, *v);
            // While RegisteredByExtApp() holds, the index is forced to 0, the profile
            // GetProfileSettingSpecificKeyValue also reads then.
            if (k == kSettingIndex && RegisteredByExtApp())
                *v = PlistValue(0);
            d->set(KeyName(k), std::move(*v));
        } else if (k == kMixedPaperSizeScanMultifeed) {
            // A store without the multifeed key passes on the value of the plain mixed-size key.
            if (auto m = Prefs().Copy(KeyName(kMixedPaperSizeScan)))
                d->set(KeyName(k), std::move(*m));
        } else if (k == kBWBrightness && Prefs().Copy(KeyName(kMMR2))) {
            // The mere presence of the older key gives 1; its value is not looked at.
            SetRawInt(d, k, 1);
        }
    }
    // Runs after the loop because it needs the mode and the size together in d.
    MigrateCarrierSheet(d);

    if (!RegisteredByExtApp()) {
        // If createExtAppList gives nothing, the list as read stays in d.
        if (const PlistValue* list = GetConfigObject(kExtensionAppList, d); list && list->isArray())
            if (auto refreshed = ConfigEnv().createExtAppList(*list))
                SetConfigObject(kExtensionAppList, std::move(*refreshed), d);
    }
    if (auto qm = Prefs().Copy(KeyName(kQuickmenuSettings)); qm && qm->isDictionary()) {
        PlistValue q;
        // An error returns at once with d partly filled: the eScan settings, profiles, modes and
        // share snapshot are not reached.
        if (QVResult r = ReadSettings(*qm, &q, [&](PlistValue* x) { return ResetConfig(t, x); }); r != 0)
            return r;
        SetConfigObject(kQuickmenuSettings, std::move(q), d);
    }
    if (gIsEScanMode) {
        auto es = Prefs().Copy(KeyName(kEScanSettings));
        // Called even when nothing is stored; the null pointer makes ReadEScan build the settings
        // from defaults.
        if (QVResult r = ReadEScan(es ? &*es : nullptr, t, d, "Reset Config of EScan failed in NConfigMethods::ReadConfig(deviceType).",
                                   "Read Escan Config failed in NConfigMethods::ReadConfig(deviceType).");
            r != 0)
            return r;
    }
    auto stored = Prefs().Copy(KeyName(kScanningSettings));
    // An empty result does not replace the list in d, so a store whose profiles all fail leaves
    // the profiles already there.
    if (auto profiles = ReadProfiles(stored ? &*stored : nullptr, t); profiles && !profiles->array()->empty())
        SetConfigObject(kScanningSettings, std::move(*profiles), d);
    ReadQuickMenuModes(d, 0);
    // The loop writes with d->set, which bypasses the snapshot update made by SetConfigObject, so
    // the snapshot is refreshed here after the last write.
    RefreshShareSnapshot();
    // By now d is filled in this case too; the error only reports that no device type was stored.
    if (!known)
        return kQVErrConfigGeneral;
    return ConfigEnv().getPredefApps().result;
}

QVResult NConfigMethods::ReadConfigWithDevice(uint8_t deviceType)
{
    TraceScope trace("NConfigMethods::ReadConfigWithDevice(UInt8 deviceType)");
    PlistValue* d = gPropertyList;
    if (!d || !Prefs().Synchronize() || deviceType != kDeviceTypeW730)
        return kQVErrConfigGeneral;
    // V1010_PLIST_VERSION is not set in this function although the steps below use it, so
    // ReadConfig(deviceType) has to run first. The pointers that find() returns below lead into
    // overhead, which must outlive them.
    auto overhead = Prefs().Copy(kOverheadName);
    if (!overhead || !overhead->isDictionary())
        return kQVErrConfigGeneral;

    for (uint32_t k = 0; k <= 90; ++k) {
        if (k == 56 || !ConfigKindInfo(k).name)
            continue;
        // Keys 82 to 84 and 87 to 90 come from the top level of the domain even if
        // IsInDeviceSettingsDictionary accepts them.
        const bool fromOverhead = IsInDeviceSettingsDictionary(k) && !(k >= 82 && k <= 84) && k < 87;
        std::optional<PlistValue> v;
        if (fromOverhead) {
            if (const PlistValue* s = overhead->find(KeyName(k)))
                v = *s;
        } else {
            v = Prefs().Copy(StoredName(k));
        }
        if (v) {
            if (k == kSettingIndex && RegisteredByExtApp())
                *v = PlistValue(0);
            d->set(KeyName(k), std::move(*v));
        } else if (k == kBWBrightness && overhead->find(KeyName(kMMR2))) {
            SetRawInt(d, k, 1);
        }
    }
    MigrateCarrierSheet(d);

    if (const PlistValue* qm = overhead->find(KeyName(kQuickmenuSettings)); qm && qm->isDictionary()) {
        PlistValue q;
        if (QVResult r = ReadSettings(*qm, &q, [&](PlistValue* x) { return ResetConfig(kDeviceTypeW730, x); }); r != 0)
            return r;
        SetConfigObject(kQuickmenuSettings, std::move(q), d);
    }
    if (gIsEScanMode) {
        if (QVResult r = ReadEScan(overhead->find(KeyName(kEScanSettings)), deviceType, d,
                                   "Reset Config of EScan failed in NConfigMethods::ReadConfigWithDevice(deviceType).",
                                   "Read Escan Config failed in NConfigMethods::ReadConfigWithDevice(deviceType).");
            r != 0)
            return r;
    }
    // Unlike in ReadConfig(deviceType), an empty list is written too; only a missing or non-array
    // entry leaves the profiles in d alone.
    if (auto profiles = ReadProfiles(overhead->find(KeyName(kScanningSettings)), kDeviceTypeW730))
        SetConfigObject(kScanningSettings, std::move(*profiles), d);
    ReadQuickMenuModes(d, 1);
    return 0;
}

QVResult NConfigMethods::ReadConfig(const PlistValue& stored, PlistValue* target)
{
    if (!target || !stored.isDictionary())
        return kQVErrConfigGeneral;
    // The current family decides which page-size key is taken over; the skipped one keeps the
    // default in target. The right family must therefore be current before a nested dictionary is
    // read.
    const bool overhead = IsOverheadCurrent();
    const bool sheetFed = gPropertyList && gPropertyList == gPropertyListJ2XXX;
    for (uint32_t k = 0; k <= 90; ++k) {
        if (k == 56 || !ConfigKindInfo(k).name)
            continue;
        if ((k == kPageSizeCode && overhead) || (k == kPageSizeCodeW730 && sheetFed))
            continue;
        const PlistValue* v = stored.find(KeyName(k));
        if (!v) {
            if (k == kBWBrightness && stored.find(KeyName(kMMR2)))
                SetRawInt(target, k, 1);
            continue;
        }
        PlistValue value = *v;
        if (k == kPageSizeCode || k == kPageSizeCodeW730)
            value = MigratePageSize(k, value);
        if (k == kSettingIndex && RegisteredByExtApp())
            value = PlistValue(0);
        target->set(KeyName(k), std::move(value));
    }
    if (V1010_PLIST_VERSION < kVersionOldCSIndex) {
        // The old pair is read from stored and not from target, so a default put there by the
        // reset is not taken for an old index. If either value is absent, nothing is converted.
        auto mode = RawInt(&stored, kCSProcessMode), index = RawInt(&stored, kCSPageSizeCode);
        if (mode && index)
            SetRawInt(target, kCSPageSizeCode,
                      static_cast<int32_t>(updateA3OldIndexToPageSize(*index, *mode, CurrentLangId())));
    }
    if (V1010_PLIST_VERSION < kCurrentPlistVersion) {
        // Reads target so that the converted size is the one moved.
        if (RawInt(target, kCSProcessMode) == 1) {
            SetRawInt(target, kCSSepaPageSizeCode, 1);
        } else {
            SetRawInt(target, kCSSepaPageSizeCode, RawInt(target, kCSPageSizeCode).value_or(1));
            SetRawInt(target, kCSPageSizeCode, 1);
        }
    }
    return 0;
}

} // namespace qv::settings
