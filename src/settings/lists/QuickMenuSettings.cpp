/*
 * Reads and writes Quick Menu and eScan settings in two places: the stored preferences, through
 * Prefs(), and the open store, through gPropertyList. The mode readers go through StoredFamily,
 * which picks the family, and ReadModeAndIndex, which brings the stored numbers into range. An
 * eScan change copies a whole dictionary out with CreateEScanSettingsDictionaryFromV10L10, alters
 * it and writes it back with SaveEScanSettingsToV10L10. Code here that writes the preferences does
 * not update gPropertyList, so a caller that needs both in step has to change both.
 */
#include "settings/lists/QuickMenuSettings.h"

#include "core/services/ScanControllerServices.h"
#include "settings/ConfigEnvironment.h"
#include "settings/lists/ListsInternal.h"
#include "settings/lists/ListsLog.h"

namespace qv::settings {

using namespace lists;
using detail::KeyName;
using platform::PlistValue;

namespace {

// The top level of the domain, or the stored overhead dictionary; nullopt when that is absent.
std::optional<PlistValue> StoredFamily(long overhead)
{
    Prefs().Synchronize();
    if (!overhead) {
        // The entries read from the top level, not a copy of the whole domain.
        platform::PlistDictionary top;
        // Only these three keys are gathered, so a lookup of another key in the sheet-fed result
        // finds nothing; a new reader of StoredFamily has to add its key here.
        for (uint32_t key : {kQuickmenuMode, kQuickmenuModeIndex, kEScanQuickmenuMode})
            if (std::optional<PlistValue> v = Prefs().Copy(KeyName(key)))
                top[KeyName(key)] = std::move(*v);
        return PlistValue(std::move(top));
    }
    std::optional<PlistValue> hw = Prefs().Copy(kOverheadName);
    if (!hw || !hw->isDictionary())
        return std::nullopt;
    return hw;
}

// A missing key and a value that is not a number both give nullopt, so callers treat them alike.
std::optional<int64_t> StoredNumber(const PlistValue& d, uint32_t key)
{
    const PlistValue* v = d.find(KeyName(key));
    return v && v->isNumber() ? v->integer() : std::nullopt;
}

// Accepts two stored forms. Mode 0 or 1 comes with a separate index, while mode 2 to 4 is itself
// the index of a menu that is on. Mode 1 with index 3 and mode 3 alone both give mode 1, index 3.
// Any other mode is an error and leaves the outputs unwritten.
QVResult ReadModeAndIndex(const PlistValue& family, long* mode, long* index)
{
    std::optional<int64_t> m = StoredNumber(family, kQuickmenuMode);
    if (!m)
        return kQVErrConfigGeneral;
    if (*m == 0 || *m == 1) {
        // An index that is missing or outside 1 to 4 becomes 1: a stored 7 reads as 1.
        std::optional<int64_t> i = StoredNumber(family, kQuickmenuModeIndex);
        *mode = static_cast<long>(*m);
        *index = i && *i >= 1 && *i <= 4 ? static_cast<long>(*i) : 1;
        return kQVSuccess;
    }
    if (*m >= 2 && *m <= 4) {
        *mode = 1;
        *index = static_cast<long>(*m);
        return kQVSuccess;
    }
    return kQVErrConfigGeneral;
}

// Presets 2 to 4 sit at elements 0 to 2 of the list, so preset 4 needs at least three elements.
// The pointer leads into gPropertyList and must not be kept across a change to it.
const PlistValue* Preset(unsigned long preset)
{
    if (!gPropertyList || preset < 2 || preset > 4)
        return nullptr;
    const PlistValue* list = NConfigMethods::GetConfigObject(kQMPreSettings, gPropertyList);
    // The range test above has to come first: preset is unsigned, and preset - 2 would wrap round
    // to a huge number for 0 or 1.
    if (!list || !list->isArray() || list->array()->size() <= preset - 2)
        return nullptr;
    const PlistValue* d = &(*list->array())[preset - 2];
    return d->isDictionary() ? d : nullptr;
}

const char* const kCreateFn = "NConfigMethods::CreateEScanSettingsDictionaryFromV10L10";

} // namespace

long DefaultQuickMenuIndex(long t)
{
    // The ranges include both ends: type 13 gives 3, type 14 gives 2. A type outside them,
    // negative ones included, gets 2.
    if ((t >= 0 && t <= 13) || (t >= 20 && t <= 29) || (t >= 150 && t <= 153) || (t >= 162 && t <= 169))
        return 3;
    return 2;
}

// The outputs change only on success. GetQuickMenuModeWithDeviceType depends on this, as it sets
// its defaults first and then ignores the result.
QVResult GetQuickMenuModeWithSelectDevice(long* mode, long* index, long overhead)
{
    if (!mode || !index) {
        QV_CONSOLE("Param is NULL in ReadQuickMenuModeFromPlist.");
        return kQVErrConfigGeneral;
    }
    std::optional<PlistValue> family = StoredFamily(overhead);
    if (!family)
        return kQVErrConfigGeneral;
    long m = 0, i = 0;
    if (ReadModeAndIndex(*family, &m, &i) != kQVSuccess)
        return kQVErrConfigGeneral;
    *mode = m;
    *index = i;
    return kQVSuccess;
}

// A failed read is not reported: the caller gets mode 1 and success, and only a null pointer is an
// error. Use the overload with an index to tell a stored mode from the default.
QVResult GetQuickMenuModeWithSelectDevice(long* mode, long overhead)
{
    if (!mode) {
        QV_CONSOLE("GetQuickMenuModeWithDevice failed,the param is null.");
        return kQVErrConfigGeneral;
    }
    *mode = 1;
    long m = 0, i = 0;
    if (GetQuickMenuModeWithSelectDevice(&m, &i, overhead) == kQVSuccess)
        *mode = m;
    return kQVSuccess;
}

QVResult GetQuickMenuModeWithDeviceType(long* mode, long* index, long deviceType)
{
    if (!mode || !index) {
        QV_CONSOLE("Param is NULL in ReadQuickMenuModeFromPlist.");
        return kQVErrConfigGeneral;
    }
    *mode = 1;
    *index = DefaultQuickMenuIndex(deviceType);
    // The result is dropped on purpose, since a failure leaves the defaults set just above. Device
    // types from kDeviceTypeW730 upwards read the overhead settings.
    GetQuickMenuModeWithSelectDevice(mode, index, deviceType >= kDeviceTypeW730 ? 1 : 0);
    return kQVSuccess;
}

QVResult GetEScanQuickMenuModeWithSelectDevice(long* mode, long overhead)
{
    if (!mode) {
        QV_CONSOLE("Param is NULL in GetEScanQuickMenuModeWithSelectDevice.");
        return kQVErrConfigGeneral;
    }
    std::optional<PlistValue> family = StoredFamily(overhead);
    std::optional<int64_t> m = family ? StoredNumber(*family, kEScanQuickmenuMode) : std::nullopt;
    // The 2 to 4 form that ReadModeAndIndex accepts is refused here; the eScan mode is 0 or 1
    // only, and the output stays untouched otherwise.
    if (!m || (*m != 0 && *m != 1))
        return kQVErrConfigGeneral;
    *mode = static_cast<long>(*m);
    return kQVSuccess;
}

QVResult SetQuickMenuMode(unsigned char on, long index)
{
    // A run registered by an extension application reports success without storing anything, so
    // the user's own mode is kept.
    if (detail::RegisteredByExtApp())
        return kQVSuccess;
    // These go to the top level of the domain, never to the overhead dictionary. The index is
    // stored as given; the range is applied on reading, in ReadModeAndIndex.
    Prefs().Set(KeyName(kQuickmenuMode), PlistValue(on ? 1 : 0));
    Prefs().Set(KeyName(kQuickmenuModeIndex), PlistValue(static_cast<int>(index)));
    return Prefs().Synchronize() ? kQVSuccess : kQVErrConfigGeneral;
}

QVResult GetQuickMenuMode(unsigned char* on, long* index)
{
    if (!on || !index)
        return kQVErrConfigGeneral;
    if (detail::RegisteredByExtApp()) {
        *on = 0;
        // The index is an input too in this branch: a nonzero value from the caller is kept and 0
        // becomes 1, so the caller must set it before the call.
        if (*index == 0)
            *index = 1;
        return kQVSuccess;
    }
    std::optional<PlistValue> family = StoredFamily(0);
    long m = 0, i = 0;
    // Without a usable stored mode the menu counts as on, with the default index of the current
    // default device type, and the call still succeeds.
    if (family && ReadModeAndIndex(*family, &m, &i) == kQVSuccess) {
        *on = static_cast<unsigned char>(m);
        *index = i;
    } else {
        *on = 1;
        *index = DefaultQuickMenuIndex(ConfigEnv().defaultDeviceType());
    }
    return kQVSuccess;
}

// With the store closed the output is left alone; with it open but the preset missing, the output
// is 0.
void GetQMPredefSettingListValue(unsigned long preset, unsigned long key, long* out)
{
    if (!out || !gPropertyList)
        return;
    *out = 0;
    if (const PlistValue* d = Preset(preset))
        NConfigMethods::GetConfig(static_cast<uint32_t>(key), out, d);
}

// Clearing the output first keeps a string from an earlier call from passing for this preset's
// value when the preset is missing.
void GetQMPredefSettingListStringValue(unsigned long preset, unsigned long key, std::optional<std::string>* out)
{
    if (!out || !gPropertyList)
        return;
    out->reset();
    if (const PlistValue* d = Preset(preset))
        NConfigMethods::GetConfig(static_cast<uint32_t>(key), out, d);
}

// Replaces the custom Quick Menu settings with a copy of the preset, but carries over the
// extension application settings of the old custom ones. That has to happen before the final
// store, because ext points into the dictionary being replaced. A missing preset changes nothing.
void SetQMPredefToQMCustom(unsigned long preset)
{
    const PlistValue* p = Preset(preset);
    if (!p)
        return;
    PlistValue custom = *p;
    const PlistValue* old = NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyList);
    if (const PlistValue* ext = old ? NConfigMethods::GetConfigObject(kExtensionAppSettings, old) : nullptr)
        NConfigMethods::SetConfigObject(kExtensionAppSettings, *ext, &custom);
    NConfigMethods::SetConfigObject(kQuickmenuSettings, std::move(custom), gPropertyList);
}

// Returns a detached copy, so edits reach the preferences only through SaveEScanSettingsToV10L10.
// With qm set, the copy is the Quick Menu dictionary nested inside the eScan settings; pass the
// same overhead and qm to the save, or it lands in the wrong place.
std::optional<PlistValue> CreateEScanSettingsDictionaryFromV10L10(unsigned char overhead, bool qm)
{
    const std::string escan = KeyName(kEScanSettings), qmName = KeyName(kQuickmenuSettings);
    if (escan.empty() || qmName.empty()) {
        QV_CONSOLE((std::string(kCreateFn) + " keyString is nil.").c_str());
        return std::nullopt;
    }
    Prefs().Synchronize();
    std::optional<PlistValue> root;
    if (overhead == 1) {
        root = Prefs().Copy(kOverheadName);
        if (!root || !root->isDictionary()) {
            QV_CONSOLE((std::string(kCreateFn) + " HW400 settings is not exist.").c_str());
            return std::nullopt;
        }
        const PlistValue* e = root->find(escan);
        // e points inside root, so the value is copied into a temporary before root is
        // overwritten.
        root = e ? std::optional<PlistValue>(*e) : std::nullopt;
    } else {
        root = Prefs().Copy(escan);
    }
    if (!root || !root->isDictionary()) {
        QV_CONSOLE((std::string(kCreateFn) + " eScan settings is not exist.").c_str());
        return std::nullopt;
    }
    if (!qm)
        return root;
    const PlistValue* q = root->find(qmName);
    if (!q || !q->isDictionary()) {
        QV_CONSOLE((std::string(kCreateFn) + " eScan QMsettings is not exist.").c_str());
        return std::nullopt;
    }
    return *q;
}

// Replaces the whole dictionary that overhead and qm select, so settings must hold every entry
// that is to survive. The enclosing dictionaries must already exist, else nothing is written; only
// the plain sheet-fed eScan settings can be created from nothing.
QVResult SaveEScanSettingsToV10L10(unsigned char overhead, bool qm, const PlistValue* settings)
{
    if (!settings || !settings->isDictionary()) {
        QV_CONSOLE("SaveEScanSettingsToV10L10:para dictSettings is nil.");
        return kQVErrConfigGeneral;
    }
    const std::string escan = KeyName(kEScanSettings), qmName = KeyName(kQuickmenuSettings);
    if (!Prefs().Synchronize())
        return kQVErrConfigGeneral;
    if (overhead == 1) {
        std::optional<PlistValue> hw = Prefs().Copy(kOverheadName);
        // e points into the copy hw, so changes made through it are stored when hw is written back
        // below.
        PlistValue* e = hw ? hw->find(escan) : nullptr;
        if (!e || !e->isDictionary())
            return kQVErrConfigGeneral;
        if (qm)
            e->set(qmName, *settings);
        else
            *e = *settings;
        Prefs().Set(kOverheadName, std::move(*hw));
    } else if (!qm) {
        Prefs().Set(escan, *settings);
    } else {
        std::optional<PlistValue> e = Prefs().Copy(escan);
        if (!e || !e->isDictionary())
            return kQVErrConfigGeneral;
        e->set(qmName, *settings);
        Prefs().Set(escan, std::move(*e));
    }
    return Prefs().Synchronize() ? kQVSuccess : kQVErrConfigGeneral;
}

// Changes one entry by reading, altering and rewriting the selected dictionary. It fails when that
// dictionary is absent or the key has no name, and the value is narrowed to int.
QVResult SaveConfigForEScan(unsigned char overhead, bool qm, unsigned long key, long value)
{
    std::optional<PlistValue> d = CreateEScanSettingsDictionaryFromV10L10(overhead, qm);
    std::string name = KeyName(static_cast<uint32_t>(key));
    if (!d || name.empty())
        return kQVErrConfigGeneral;
    d->set(name, PlistValue(static_cast<int>(value)));
    return SaveEScanSettingsToV10L10(overhead, qm, &*d);
}

QVResult SaveConfigForEScan(unsigned char overhead, bool qm, unsigned long key, const std::string& value)
{
    std::optional<PlistValue> d = CreateEScanSettingsDictionaryFromV10L10(overhead, qm);
    std::string name = KeyName(static_cast<uint32_t>(key));
    if (!d || name.empty())
        return kQVErrConfigGeneral;
    d->set(name, PlistValue(value));
    return SaveEScanSettingsToV10L10(overhead, qm, &*d);
}

// A missing entry or one that is not a number is an error here, and the output keeps its old
// value.
QVResult GetConfigForEScan(unsigned char overhead, bool qm, unsigned long key, long* value)
{
    std::optional<PlistValue> d = CreateEScanSettingsDictionaryFromV10L10(overhead, qm);
    const PlistValue* v = d ? d->find(KeyName(static_cast<uint32_t>(key))) : nullptr;
    if (!value || !v || !v->isNumber())
        return kQVErrConfigGeneral;
    *value = static_cast<long>(v->integer().value_or(0));
    return kQVSuccess;
}

QVResult GetConfigForEScan(unsigned char overhead, bool qm, unsigned long key, std::optional<std::string>* value)
{
    std::optional<PlistValue> d = CreateEScanSettingsDictionaryFromV10L10(overhead, qm);
    std::string name = KeyName(static_cast<uint32_t>(key));
    if (!d || name.empty() || !value)
        return kQVErrConfigGeneral;
    // Unlike the numeric overload, a missing or non-string entry still returns success and leaves
    // the output as it was, so the caller should reset it beforehand.
    if (const PlistValue* v = d->find(name); v && v->isString())
        *value = *v->string();
    return kQVSuccess;
}

// Takes the OCR language from the open store and writes just that value to the preferences. The
// target is the first that applies: the eScan settings, the Quick Menu settings, the selected
// profile, or the family's own top level.
QVResult SavePDFOcrLag()
{
    if (!NConfigMethods::IsPreferenceFolderAccessible() || !gPropertyList)
        return kQVErrConfigGeneral;
    long lang = 0;
    NConfigMethods::GetConfig(kPDFLagOcr, &lang);
    const PlistValue value(static_cast<int>(lang));
    const std::string key = KeyName(kPDFLagOcr), qmName = KeyName(kQuickmenuSettings),
                      profiles = KeyName(kScanningSettings);
    const bool qmOn = detail::QuickMenuPreset() != 0 && detail::QuickMenuOn();
    const bool overhead = NConfigMethods::IsOverheadCurrent();
    if (gIsEScanMode) {
        std::optional<PlistValue> d = CreateEScanSettingsDictionaryFromV10L10(overhead ? 1 : 0, qmOn);
        if (!d)
            return kQVErrConfigGeneral;
        d->set(key, value);
        return SaveEScanSettingsToV10L10(overhead ? 1 : 0, qmOn, &*d);
    }
    long profile = 0;
    NConfigMethods::GetConfigSettingIndex(&profile);
    if (!Prefs().Synchronize())
        return kQVErrConfigGeneral;
    std::optional<PlistValue> hw;
    // The overhead settings are one stored value, so they are copied whole, edited through the two
    // lambdas below and written back once at the end.
    if (overhead) {
        hw = Prefs().Copy(kOverheadName);
        if (!hw || !hw->isDictionary())
            return kQVErrConfigGeneral;
    }
    // The family's stored dictionary: the overhead copy, or the domain's top level.
    auto copy = [&](const std::string& name) -> std::optional<PlistValue> {
        if (overhead) {
            const PlistValue* v = hw->find(name);
            return v ? std::optional<PlistValue>(*v) : std::nullopt;
        }
        return Prefs().Copy(name);
    };
    auto put = [&](const std::string& name, PlistValue v) {
        if (overhead)
            hw->set(name, std::move(v));
        else
            Prefs().Set(name, std::move(v));
    };
    if (qmOn) {
        std::optional<PlistValue> q = copy(qmName);
        if (!q || !q->isDictionary())
            return kQVErrConfigGeneral;
        q->set(key, value);
        put(qmName, std::move(*q));
    } else if (profile > 0) {
        std::optional<PlistValue> list = copy(profiles);
        // Profiles count from 1: profile 2 is element 1 and needs a list of at least two. A failed
        // set also ends the call before anything is stored.
        if (!list || !list->isArray() || list->array()->size() < static_cast<size_t>(profile) ||
            !(*list->array())[profile - 1].set(key, value))
            return kQVErrConfigGeneral;
        put(profiles, std::move(*list));
    } else {
        put(key, value);
    }
    // For the overhead family put has changed only the local copy; without this step the new
    // language would be lost.
    if (overhead)
        Prefs().Set(kOverheadName, std::move(*hw));
    return Prefs().Synchronize() ? kQVSuccess : kQVErrConfigGeneral;
}

// Fills the caller's dictionary and keeps its unrelated entries; anything that is not a dictionary
// is replaced by an empty one. The PDF counters are set before the store is looked at, so they are
// present even when the call then fails.
QVResult GetManagerSettings(PlistValue* settings, bool qm)
{
    if (!settings)
        return kQVErrConfigGeneral;
    if (!settings->isDictionary())
        *settings = PlistValue::MakeDictionary();
    QVExtAppManagerSettings m;
    bool finishing = false;
    if (g_pScanControllerServices) {
        m = g_pScanControllerServices->extAppManagerSettings();
        finishing = g_pScanControllerServices->finishSearchablePDF();
    }
    // While a searchable PDF is being finished, the cancel count is reported as 0 whatever the
    // manager holds.
    settings->set("CancelPDFs", PlistValue(finishing ? 0 : m.iCancelPDFs));
    settings->set("PDFPages", PlistValue(m.iPDFPages));
    if (!gPropertyList)
        return kQVErrConfigGeneral;

    const PlistValue* source = nullptr;
    if (gIsEScanMode) {
        source = NConfigMethods::GetConfigObject(kEScanSettings, gPropertyList);
        if (source && qm)
            source = NConfigMethods::GetConfigObject(kQuickmenuSettings, source);
    } else if (qm && detail::QuickMenuPreset() != 1) {
        // With a Quick Menu preset other than 1 in use, these fixed values are handed out and
        // nothing is read from the store.
        settings->set("ManagerOCR", PlistValue(0));
        settings->set("PDFPageOCR", PlistValue(1));
        settings->set("PDFLagOCR", PlistValue(10));
        settings->set("Split Page Num", PlistValue(0));
        return kQVSuccess;
    } else if (qm) {
        source = NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyList);
    } else {
        long profile = 0;
        NConfigMethods::GetConfigSettingIndex(&profile);
        source = detail::ProfileDict(gPropertyList, profile);
    }
    if (!source || !source->isDictionary())
        return kQVErrConfigGeneral;
    // An entry that is missing or not a number leaves whatever the caller's dictionary already
    // held under that name.
    auto copy = [&](uint32_t key, const char* to) {
        if (const PlistValue* v = source->find(KeyName(key)); v && v->isNumber())
            settings->set(to, PlistValue(static_cast<int>(v->integer().value_or(0))));
    };
    copy(23, "ManagerOCR");
    copy(24, "PDFPageOCR");
    copy(kPDFLagOcr, "PDFLagOCR");
    // Key 19 acts as a switch for key 20: with 19 at 0 the result is 0 even if 20 holds 5, and
    // with 19 at 1 it is 5. Without a number under key 19 the entry is not touched.
    if (const PlistValue* split = source->find(KeyName(19)); split && split->isNumber()) {
        if (split->integer().value_or(0) == 0)
            settings->set("Split Page Num", PlistValue(0));
        else
            copy(20, "Split Page Num");
    }
    return kQVSuccess;
}

} // namespace qv::settings
