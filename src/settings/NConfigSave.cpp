// Saving the store into the preferences domain, and the values kept outside the dictionaries.
// A save first checks everything it will write, then hands it over and synchronises once, so
// a save that fails leaves the stored domain as it was.
#include "settings/NConfigInternal.h"

namespace qv::settings {

using namespace detail;

namespace {

// No reference is cached here: a helper or method that touches the stored domain asks for the
// application's domain again through this function.
PreferencesDomain& Prefs()
{
    return PreferencesDomain::Application();
}

// One stored entry holds the overhead family as a dictionary, so changing a single key inside it
// means copying the entry, editing the copy and setting it back whole.
const std::string kOverheadName = "Settings For HW400";

// Keys whose absence removes the stored entry in a full save.
bool RemovedWhenAbsent(uint32_t key)
{
    // A key outside this list that is missing from the sheet-fed dictionary makes SaveWholeStore
    // fail in its first pass, so the Remove in its writing loop is reached just for these keys.
    switch (key) {
    case 44: case 46: case 62: case 78: case 79: case 80: case 82: case 84: case 85: case 86:
        return true;
    default:
        return false;
    }
}

// The stored "Settings For HW400" with every device key of the overhead dictionary set in
// it; nullopt when nothing is stored under that name yet.
std::optional<PlistValue> MergedOverhead(bool create = false)
{
    Prefs().Reload(); // merge into the stored dictionary as it is now; the caller writes once
    auto stored = Prefs().Copy(kOverheadName);
    // With create set, a missing entry or one of another type is replaced by an empty dictionary;
    // without it, both cases end in nullopt.
    if ((!stored || !stored->isDictionary()) && create)
        stored = PlistValue::MakeDictionary();
    if (!stored || !stored->isDictionary())
        return std::nullopt;
    // Only device keys present in memory are laid over the stored copy. A device key missing from
    // memory keeps its stored value, and so does anything else the dictionary holds.
    for (uint32_t k = 0; k <= 90; ++k) {
        if (!IsInDeviceSettingsDictionary(k))
            continue;
        if (const PlistValue* v = NConfigMethods::GetConfigObject(k, gPropertyListW730))
            stored->set(KeyName(k), *v);
    }
    return stored;
}

QVResult Sync()
{
    return Prefs().Synchronize() ? 0 : kQVErrConfigGeneral;
}

} // namespace

// Passing false means a plain save does not create the overhead entry. OpenConfig passes true
// after a reset, which is how that entry first comes into being.
QVResult NConfigMethods::SaveConfig()
{
    TraceScope trace("NConfigMethods::SaveConfig()");
    return detail::SaveWholeStore(false);
}

// Works in two passes over keys 0 to 90: the first only checks, the second sets or removes. Both
// must skip the same keys, otherwise a key could be removed or written without having been
// checked.
QVResult detail::SaveWholeStore(bool createOverhead)
{
    using M = NConfigMethods;
    if (!gPropertyListJ2XXX)
        return kQVErrConfigGeneral;
    // PreferencesFailure also notifies the environment and flags an exit error on the UI
    // controller, so this path has effects beyond the returned code.
    if (!M::IsPreferenceFolderAccessible())
        return PreferencesFailure();
    const PlistValue* sheet = gPropertyListJ2XXX;
    // Check before anything is handed over.
    for (uint32_t k = 0; k <= 90; ++k) {
        if (k == 56 || k == 77 || k == 81 || k == 83)
            continue;
        // While an external application has registered, the setting index is neither checked nor
        // written, so the stored index stays as it is.
        if (k == kSettingIndex && RegisteredByExtApp())
            continue;
        if (!M::GetConfigObject(k, sheet) && !RemovedWhenAbsent(k))
            return kQVErrConfigGeneral;
    }
    // The overhead family goes along only once its stored dictionary exists.
    auto overhead = MergedOverhead(createOverhead);
    // The version in memory is raised together with the stored one, so both name the current
    // format once the dictionaries are handed over.
    V1010_PLIST_VERSION = kCurrentPlistVersion;
    Prefs().Set("Plist Version", PlistValue(static_cast<int64_t>(kCurrentPlistVersion)));
    for (uint32_t k = 0; k <= 90; ++k) {
        if (k == 56 || k == 77 || k == 81 || k == 83 || (k == kSettingIndex && RegisteredByExtApp()))
            continue;
        if (const PlistValue* v = M::GetConfigObject(k, sheet))
            Prefs().Set(KeyName(k), *v);
        else
            Prefs().Remove(KeyName(k));
    }
    // Empty when no overhead dictionary is stored and none was to be created; the sheet-fed keys
    // are still saved then.
    if (overhead)
        Prefs().Set(kOverheadName, std::move(*overhead));
    // Outside eScan mode this block leaves the stored entry alone, so an ordinary save does not
    // remove the eScan settings just because they were not loaded.
    if (gIsEScanMode) {
        if (const PlistValue* es = M::GetConfigObject(kEScanSettings, sheet))
            Prefs().Set(KeyName(kEScanSettings), *es);
        else
            Prefs().Remove(KeyName(kEScanSettings));
    }
    return Sync();
}

QVResult NConfigMethods::SaveConfigWithDevice(uint8_t deviceType)
{
    TraceScope trace("NConfigMethods::SaveConfigWithDevice(UInt8 deviceType)");
    if (!gPropertyListW730)
        return kQVErrConfigGeneral;
    (void)deviceType; // only the overhead family has a stored dictionary of its own
    // Called without create, so a domain that has no overhead dictionary yet makes this save fail
    // instead of starting one.
    auto overhead = MergedOverhead();
    if (!overhead)
        return kQVErrConfigGeneral;
    Prefs().Set(kOverheadName, std::move(*overhead));
    return Sync();
}

QVResult NConfigMethods::SaveConfigWithDevice(uint32_t key, uint32_t inDictionary, uint8_t deviceType)
{
    TraceScope trace("NConfigMethods::SaveConfigWithDevice(QV_ConfigKind keyKind, QV_ConfigKind inDictionary, UInt8 deviceType)");
    // The value comes from the current family, whatever deviceType says; deviceType only helps to
    // choose the name of the container.
    const PlistValue* v = GetConfigObject(key, gPropertyList);
    auto container = settings::GetKeyString(static_cast<short>(inDictionary), deviceType);
    if (!v || !container || !Prefs().Synchronize())
        return kQVErrConfigGeneral;
    // A missing container, or one of another type, starts as an empty dictionary. Otherwise only
    // this key changes and its neighbours are written back as they were.
    PlistValue stored = Prefs().Copy(*container).value_or(PlistValue::MakeDictionary());
    if (!stored.isDictionary())
        stored = PlistValue::MakeDictionary();
    stored.set(KeyName(key), *v);
    Prefs().Set(*container, std::move(stored));
    return Sync();
}

QVResult NConfigMethods::SaveConfig(uint32_t key)
{
    TraceScope trace("NConfigMethods::SaveConfig(QV_ConfigKind keyKind)");
    if (!gPropertyList)
        return kQVErrConfigGeneral;
    // With the overhead family current, a device key belongs inside that family's container.
    // Writing it at the top level would overwrite the sheet-fed value of the same name.
    if (IsInDeviceSettingsDictionary(key) && IsOverheadCurrent())
        return SaveConfigWithDevice(key, kSettingsFor, kDeviceTypeW730);
    if (!IsPreferenceFolderAccessible())
        return PreferencesFailure();
    // Shared keys live in the sheet-fed dictionary even while the overhead family is current.
    const PlistValue* d = IsSharedKey(key) ? gPropertyListJ2XXX : gPropertyList;
    std::string name = KeyName(key);
    if (name.empty())
        return kQVErrConfigGeneral;
    // In eScan mode the open store holds the eScan registry, which must not replace the full one.
    const std::string stored = key == kExtensionAppList && gIsEScanMode ? "Extension App List For Escan" : name;
    // For the three lists below, absence is a valid state and clears the stored entry; another
    // absent key is an error and leaves the stored value in place.
    if (const PlistValue* v = d->find(name))
        Prefs().Set(stored, *v);
    else if (key == kApplicationList || key == kCustomPagesizes || key == kCustomPagesizesW730)
        Prefs().Remove(stored);
    else
        return kQVErrConfigGeneral;
    return Sync();
}

QVResult NConfigMethods::SaveStatusWndConfig()
{
    TraceScope trace("NConfigMethods::SaveStatusWndConfig()");
    // Both coordinates are fetched before either is set, so a missing one cannot leave a new left
    // beside an old top.
    const PlistValue* l = GetConfigObject(kStatusWindowLeft, gPropertyListJ2XXX);
    const PlistValue* t = GetConfigObject(kStatusWindowTop, gPropertyListJ2XXX);
    if (!l || !t)
        return kQVErrConfigGeneral;
    Prefs().Set(KeyName(kStatusWindowLeft), *l);
    Prefs().Set(KeyName(kStatusWindowTop), *t);
    return Sync();
}

QVResult NConfigMethods::SaveConfigSettingWithDevice(std::string_view key, std::string_view container,
                                                     const PlistValue& value)
{
    // For the sheet-fed family the container is a top-level entry and is created when missing. For
    // the overhead family it is nested in the overhead dictionary and must already exist there.
    if (!IsOverheadCurrent()) {
        if (!Prefs().Synchronize())
            return kQVErrConfigGeneral;
        PlistValue c = Prefs().Copy(container).value_or(PlistValue::MakeDictionary());
        if (!c.isDictionary())
            c = PlistValue::MakeDictionary();
        c.set(key, value);
        Prefs().Set(container, std::move(c));
        return Sync();
    }
    Prefs().Synchronize();
    auto overhead = Prefs().Copy(kOverheadName);
    // c points into the local copy, so the edit below lands in overhead, which then goes back
    // whole; c must not be used after that move.
    PlistValue* c = overhead ? overhead->find(container) : nullptr;
    if (!c || !c->isDictionary())
        return kQVErrConfigGeneral;
    c->set(key, value);
    Prefs().Set(kOverheadName, std::move(*overhead));
    return Sync();
}

QVResult NConfigMethods::SaveConfigSettingWithDevice(std::string_view key, std::string_view container, int index,
                                                     const PlistValue& value)
{
    // root owns the copied entry and list points into it, so root has to outlive the edit and is
    // what gets written back.
    std::optional<PlistValue> root;
    PlistValue* list = nullptr;
    if (!IsOverheadCurrent()) {
        if (!Prefs().Synchronize())
            return kQVErrConfigGeneral;
        root = Prefs().Copy(container);
        list = root ? &*root : nullptr;
    } else {
        Prefs().Synchronize();
        root = Prefs().Copy(kOverheadName);
        list = root ? root->find(container) : nullptr;
    }
    // An array of 3 elements accepts index 0 to 2. This call edits an existing element and does
    // not append.
    if (!list || !list->array() || index < 0 || static_cast<size_t>(index) >= list->array()->size())
        return kQVErrConfigGeneral;
    PlistValue& element = (*list->array())[static_cast<size_t>(index)];
    if (!element.set(key, value))
        return kQVErrConfigGeneral;
    // The entry name must match the branch that filled root: the overhead dictionary with the list
    // nested in it, or the list itself under its own name.
    Prefs().Set(IsOverheadCurrent() ? std::string_view(kOverheadName) : container, std::move(*root));
    return Sync();
}

int32_t NConfigMethods::WriteGPropertyListToFile(const std::filesystem::path& file)
{
    // Only the current family is exported. A closed store or an empty path gives kParamErr, a
    // failed write gives -1, so callers can tell them apart.
    if (!gPropertyList || file.empty())
        return kParamErr;
    if (platform::WritePlistFileAtomic(file, *gPropertyList) != platform::PlistFileError::None) {
        QV_CONFIG_CONSOLE(kQVErrConfigGeneral, "Failed to write data to special file!");
        return -1;
    }
    return 0;
}

QVResult NConfigMethods::SetDeviceType(uint8_t type)
{
    // Goes straight to the domain, so it works without an open store and does not change the
    // dictionaries in memory.
    Prefs().Set(KeyName(kDeviceType), PlistValue(static_cast<int64_t>(type)));
    return Sync();
}

QVResult NConfigMethods::GetDeviceType(uint8_t* type)
{
    if (!type)
        return kQVErrConfigGeneral;
    Prefs().Synchronize();
    auto v = Prefs().Copy(KeyName(kDeviceType));
    // A missing entry, a value that is no number and a number outside the known types all end in
    // the default: a stored 12 is returned, a stored 15 is replaced by the default type.
    auto i = v && v->isNumber() ? v->integer() : std::nullopt;
    auto known = [](int64_t t) {
        return (t >= 0 && t <= 2) || (t >= 10 && t <= 14) || t == 16 || (t >= 20 && t <= 23) ||
               (t >= 30 && t <= 32) || t == 40 || t == 151 || t == 153 || t == 154 || t == 156 ||
               (t >= 160 && t <= 163) || (t >= 170 && t <= 172);
    };
    *type = i && known(*i) ? static_cast<uint8_t>(*i) : ConfigEnv().defaultDeviceType();
    return 0;
}

QVResult NConfigMethods::SetCropReport(long value)
{
    if (!IsPreferenceFolderAccessible())
        return PreferencesFailure();
    Prefs().Set(KeyName(kCropReport), PlistValue(static_cast<int64_t>(value)));
    return Sync();
}

QVResult NConfigMethods::GetCropReport(long* value)
{
    if (!value)
        return kQVErrConfigGeneral;
    Prefs().Synchronize();
    auto v = Prefs().Copy(KeyName(kCropReport));
    // With nothing stored the report counts as on. A stored number is reduced to 0 or 1, so 5
    // written by SetCropReport reads back as 1.
    if (!v)
        *value = 1;
    else if (v->isNumber())
        *value = v->integer().value_or(0) != 0 ? 1 : 0;
    return 0;
}

} // namespace qv::settings
