// Routed reads and writes by key number, and the primitives on one dictionary.
#include "settings/NConfigInternal.h"
#include "settings/PageSizeCodes.h"

namespace qv::settings {

using namespace detail;

namespace {

// The dictionary a routed read of a profile key goes to; nullptr: no read.
PlistValue* ReadTarget(uint32_t key, bool stringRead)
{
    PlistValue* cur = gPropertyList;
    // Quick Menu counts for a read only with a nonzero preset; with preset 0 the read goes on to
    // the selected profile or the eScan settings.
    const bool qmOn = QuickMenuPreset() != 0 && QuickMenuOn();
    if (gIsEScanMode) {
        PlistValue* es = cur->find(KeyName(kEScanSettings));
        if (!es || !es->isDictionary()) {
            QV_CONFIG_CONSOLE(kQVErrConfigGeneral, "NConfigMethods::GetConfig dictRef is NULL.");
            return nullptr;
        }
        // In eScan mode the preset number makes no further difference: the nested Quick Menu
        // dictionary serves them all.
        if (!qmOn)
            return es;
        PlistValue* qm = es->find(KeyName(kQuickmenuSettings));
        return qm && qm->isDictionary() ? qm : nullptr;
    }
    if (qmOn) {
        int preset = QuickMenuPreset();
        // Presets 2 to 4 stand for entries 0 to 2 of the list, so preset 4 needs at least three
        // entries. A numeric read of kApplicationID skips this branch and takes the Quick Menu
        // settings below, while a string read of it stays with the preset.
        if (preset >= 2 && preset <= 4 && (stringRead || key != kApplicationID)) {
            PlistValue* pre = cur->find(KeyName(kQMPreSettings));
            if (!pre || !pre->array() || pre->array()->size() <= static_cast<size_t>(preset - 2))
                return nullptr;
            PlistValue& p = (*pre->array())[static_cast<size_t>(preset - 2)];
            return p.isDictionary() ? &p : nullptr;
        }
        // Reached by preset 1, and by presets 2 to 4 only for the numeric application id. A preset
        // outside 1 to 4 gives no dictionary.
        if (preset == 1 || (preset >= 2 && preset <= 4)) {
            PlistValue* qm = cur->find(KeyName(kQuickmenuSettings));
            return qm && qm->isDictionary() ? qm : nullptr;
        }
        return nullptr;
    }
    long n = 0;
    NConfigMethods::GetConfigSettingIndex(&n);
    return ProfileDict(cur, n);
}

// The dictionary a routed write of a profile key goes to; nullptr: no write.
PlistValue* WriteTarget()
{
    // The preset plays no part in a write: with preset 3 a read uses entry 1 of the pre-settings,
    // while a write goes to the Quick Menu settings.
    PlistValue* cur = gPropertyList;
    if (gIsEScanMode) {
        PlistValue* es = cur->find(KeyName(kEScanSettings));
        if (!es || !es->isDictionary()) {
            QV_CONFIG_CONSOLE(kQVErrConfigGeneral, "dictRef is NULL in NConfigMethods::SetConfig.");
            return nullptr;
        }
        if (!QuickMenuOn())
            return es;
        PlistValue* qm = es->find(KeyName(kQuickmenuSettings));
        if (!qm || !qm->isDictionary()) {
            QV_CONFIG_CONSOLE(kQVErrConfigGeneral, "dictQMRef is NULL in NConfigMethods::SetConfig.");
            return nullptr;
        }
        return qm;
    }
    if (QuickMenuOn()) {
        PlistValue* qm = cur->find(KeyName(kQuickmenuSettings));
        return qm && qm->isDictionary() ? qm : nullptr;
    }
    long n = 0;
    NConfigMethods::GetConfigSettingIndex(&n);
    return ProfileDict(cur, n);
}

// Runs f on the dictionary a routed access of key goes to, with gPropertyList restored after.
template <typename F>
void Route(uint32_t key, F&& f, bool write, bool stringRead)
{
    // The guard must exist before gPropertyList is switched for a shared key, or the switch would
    // outlast the call.
    CurrentFamilyGuard guard;
    if (IsSharedKey(key))
        gPropertyList = gPropertyListJ2XXX;
    if (!gPropertyList)
        return;
    // Keys from 57 on live at the top level of the family dictionary; lower ones belong to a
    // profile, Quick Menu or eScan dictionary chosen by the mode. When no dictionary is found, f
    // is not run and the access silently does nothing.
    PlistValue* target = key >= 57 ? gPropertyList : (write ? WriteTarget() : ReadTarget(key, stringRead));
    if (target)
        f(target);
}

} // namespace

void NConfigMethods::GetConfig(uint32_t key, long* out)
{
    // Without a target, out keeps the caller's value, so callers should initialise it; with a
    // target but no number under the key it becomes 0.
    Route(key, [&](PlistValue* d) { GetConfig(key, out, d); }, false, false);
}

void NConfigMethods::GetConfig(uint32_t key, std::optional<std::string>* out)
{
    // The last argument marks a string read, which ReadTarget needs for its exception on
    // kApplicationID.
    Route(key, [&](PlistValue* d) { GetConfig(key, out, d); }, false, true);
}

void NConfigMethods::SetConfig(uint32_t key, long value)
{
    Route(key, [&](PlistValue* d) { SetConfig(key, value, d); }, true, false);
}

void NConfigMethods::SetConfig(uint32_t key, std::string_view value)
{
    Route(key, [&](PlistValue* d) { SetConfig(key, value, d); }, true, true);
}

void NConfigMethods::SetConfigWithDevice(uint32_t key, long value, uint8_t deviceType)
{
    if (!gPropertyListJ2XXX)
        return;
    // No guard here: the chosen family stays current after the return. A shared key is still
    // written to gPropertyListJ2XXX, because Route switches to it.
    gPropertyList = deviceType >= kDeviceTypeW730 ? gPropertyListW730 : gPropertyListJ2XXX;
    SetConfig(key, value);
}

void NConfigMethods::SetConfigWithDevice(uint32_t key, std::string_view value, uint8_t deviceType)
{
    if (!gPropertyListJ2XXX)
        return;
    // Set before the write so that Route picks the dictionary of this device;
    // ChangeConfigWithDevice follows once the value is in place.
    gPropertyList = deviceType >= kDeviceTypeW730 ? gPropertyListW730 : gPropertyListJ2XXX;
    SetConfig(key, value);
    ChangeConfigWithDevice(deviceType);
}

void NConfigMethods::GetProfileSettingSpecificKeyValue(uint32_t key, long* out, int)
{
    if (!gPropertyListJ2XXX)
        return;
    long n = 0;
    if (!RegisteredByExtApp()) {
        // An index past the end falls back to the first profile: with three profiles, a stored 3
        // becomes 0. The Quick Menu and eScan modes are not considered.
        n = RawInt(gPropertyListJ2XXX, kSettingIndex).value_or(0);
        if (n >= ProfileCount(gPropertyListJ2XXX))
            n = 0;
    }
    if (PlistValue* p = ProfileDict(gPropertyListJ2XXX, n))
        GetConfig(key, out, p);
}

void NConfigMethods::GetFileFormatConfig(long* out)
{
    if (!gPropertyList || !out)
        return;
    PlistValue* cur = gPropertyList;
    const int preset = QuickMenuPreset();
    // Once Quick Menu applies outside eScan mode, the function ends in this block, even if no
    // dictionary was found and out is unchanged.
    if (preset != 0 && QuickMenuOn() && !gIsEScanMode) {
        if (preset == 1) {
            GetConfig(kFileFormat, out, cur->find(KeyName(kQuickmenuSettings)));
        } else if (PlistValue* pre = cur->find(KeyName(kQMPreSettings)); pre && pre->array() && preset >= 2 &&
                                                                            static_cast<size_t>(preset - 2) < pre->array()->size()) {
            GetConfig(kFileFormat, out, &(*pre->array())[static_cast<size_t>(preset - 2)]);
        }
        return;
    }
    long app = 0;
    GetConfig(kApplicationID, &app);
    // For ids 100 to 199 a supported format of 1 or 2 overrides the stored one; another answer
    // falls through to the stored format. app starts at 0, so a read without a target stays
    // outside the range.
    if (app >= 100 && app <= 199) {
        long format = ConfigEnv().listedAppSupportFormat(app);
        if (format == 1 || format == 2) {
            *out = format;
            return;
        }
    }
    PlistValue* src = nullptr;
    if (gIsEScanMode) {
        src = cur->find(KeyName(kEScanSettings));
        // The nested dictionary replaces src, so if it is missing src becomes null and out is left
        // alone.
        if (src && QuickMenuOn())
            src = src->find(KeyName(kQuickmenuSettings));
    } else {
        long n = 0;
        GetConfigSettingIndex(&n);
        src = ProfileDict(cur, n);
    }
    if (src)
        GetConfig(kFileFormat, out, src);
}

void NConfigMethods::GetConfig(uint32_t key, long* out, const PlistValue* d)
{
    if (!out || !d)
        return;
    *out = 0;
    auto v = RawInt(d, key);
    if (!v)
        return;
    *out = *v;
    // Page sizes are stored as codes but handed out as popup positions for the current language.
    // RawInt gives the stored code when the position is not wanted.
    if (key == kPageSizeCode)
        *out = convertPaperSizeFromPlistValueToPopupButtonIndex(*out, CurrentLangId());
    else if (key == kPageSizeCodeW730)
        *out = convertPaperSizeFromPlistValueToPopupButtonIndexForW730(*out, CurrentLangId());
}

void NConfigMethods::GetConfig(uint32_t key, std::optional<std::string>* out, const PlistValue* d)
{
    if (!out || !d)
        return;
    // Cleared first, so a missing or non-string value gives an empty optional instead of what the
    // caller had in it.
    out->reset();
    const PlistValue* v = d->find(KeyName(key));
    if (v && v->string())
        *out = *v->string();
}

void NConfigMethods::SetConfig(uint32_t key, long value, PlistValue* d)
{
    std::string name = KeyName(key);
    if (!d || name.empty())
        return;
    // The inverse of the conversion in GetConfig: callers pass a popup position. A caller that
    // already holds a stored code must not write it through here, or it would be converted again.
    if (key == kPageSizeCode)
        value = convertPaperSizeFromPopupButtonIndexToPlistValue(value, CurrentLangId());
    else if (key == kPageSizeCodeW730)
        value = convertPaperSizeFromPopupButtonIndexToPlistValueForW730(value, CurrentLangId());
    // Cut to 32 bits before storing: where long has 64 bits, 4294967297 is stored as 1.
    d->set(name, PlistValue(static_cast<int64_t>(static_cast<int32_t>(value))));
    // Keys above 56 in gPropertyListJ2XXX go with the share snapshot, which would be out of date
    // without this.
    if (d == gPropertyListJ2XXX && key > 56)
        RefreshShareSnapshot();
}

void NConfigMethods::SetConfig(uint32_t key, std::string_view value, PlistValue* d)
{
    std::string name = KeyName(key);
    if (d && !name.empty())
        d->set(name, PlistValue(std::string(value)));
}

const PlistValue* NConfigMethods::GetConfigObject(uint32_t key, const PlistValue* d)
{
    std::string name = KeyName(key);
    return d && !name.empty() ? d->find(name) : nullptr;
}

PlistValue* NConfigMethods::GetConfigObject(uint32_t key, PlistValue* d)
{
    std::string name = KeyName(key);
    // The pointer leads into d, so changes made through it take effect at once but bypass the
    // snapshot refresh in SetConfigObject.
    return d && !name.empty() ? d->find(name) : nullptr;
}

void NConfigMethods::SetConfigObject(uint32_t key, PlistValue value, PlistValue* d)
{
    std::string name = KeyName(key);
    if (!d || name.empty())
        return;
    // value is the function's own copy and can be moved in; a caller that passes std::move gives
    // up its object.
    d->set(name, std::move(value));
    if (d == gPropertyListJ2XXX && key > 56)
        RefreshShareSnapshot();
}

void NConfigMethods::RemoveConfig(uint32_t key, PlistValue* d)
{
    std::string name = KeyName(key);
    if (!d || name.empty())
        return;
    // Removing also needs the refresh below, or the snapshot would not follow the removal.
    d->erase(name);
    if (d == gPropertyListJ2XXX && key > 56)
        RefreshShareSnapshot();
}

} // namespace qv::settings
