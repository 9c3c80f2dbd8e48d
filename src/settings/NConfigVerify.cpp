// Verification of the family dictionaries when the store opens: every value is compared
// with the accepted values of its key and corrected in memory. A missing value or a
// container the family needs is rebuilt from its default, so that one damaged entry never
// costs the user the rest of the family; a stored profile that cannot be repaired (no
// name) is dropped on its own.
#include "core/Localization.h"
#include "settings/NConfigInternal.h"
#include "settings/extapp/ExtAppKeys.h"

namespace qv::settings {

using namespace detail;

namespace {

// The int under key, with a value of another type removed and taken as -50.
int32_t IntOrBad(PlistValue* d, uint32_t key)
{
    // RawInt also refuses a number that does not fit in 32 bits, so such an entry is erased too. A
    // missing entry gives the same result with nothing to erase.
    const PlistValue* v = d->find(KeyName(key));
    if (auto i = RawInt(d, key))
        return *i;
    if (v)
        d->erase(KeyName(key));
    return kParamErr;
}

const PlistValue* ListOf(uint32_t key)
{
    // Reads the sheet-fed dictionary even while the overhead family is being verified. A value
    // that is no array counts as missing, so callers only need the null test.
    const PlistValue* v = NConfigMethods::GetConfigObject(key, gPropertyListJ2XXX);
    return v && v->array() ? v : nullptr;
}

size_t CountOf(const PlistValue* list)
{
    return list ? list->array()->size() : 0;
}

// "Application Command" of element i of an application list; 0 when it has none.
int32_t CommandOf(const PlistValue* list, size_t i)
{
    // i must be below CountOf(list); there is no bounds check here.
    const PlistValue* cmd = (*list->array())[i].find("Application Command");
    return cmd && cmd->isNumber() ? static_cast<int32_t>(cmd->integer().value_or(0)) : 0;
}

// Key 1: an older popup position (1..49) is turned into a command id.
void VerifyAppId(PlistValue* d, bool topLevel)
{
    int32_t v = IntOrBad(d, kApplicationID);
    // An id outside 0 to 299, which includes a missing or damaged value, becomes 0 with the
    // non-viewer flag set.
    if (v < 0 || v > 299) {
        SetRawInt(d, kApplicationID, 0);
        SetRawInt(d, kNonViewer, 1);
        return;
    }
    // 0 and 50 to 299 are already in the present form and stay as they are.
    if (v < 1 || v > 49)
        return;
    const PlistValue* viewers = ListOf(kPredefineAppList);
    const PlistValue* ext = ListOf(kExtensionAppList);
    const PlistValue* listed = ListOf(kApplicationList);
    // Old positions count from 1 through three lists in a row: viewers, extension applications,
    // then the application list. With 4 viewers and 3 extension applications, position 6 gives
    // index 6 - 4 - 1 = 1, the second extension application.
    size_t pos = static_cast<size_t>(v), nv = CountOf(viewers), ne = CountOf(ext), nl = CountOf(listed);
    int32_t id = 0;
    if (pos <= nv)
        id = CommandOf(viewers, pos - 1);
    else if (pos <= nv + ne)
        id = CommandOf(ext, pos - nv - 1);
    else if (pos <= nv + ne + nl)
        id = CommandOf(listed, pos - nv - ne - 1);
    else
        SetRawInt(d, kNonViewer, 1);
    SetRawInt(d, kApplicationID, id);
    // The converted id is saved for the family dictionary only. In a profile or another nested
    // dictionary it changes in memory alone, since SaveConfig writes top-level values.
    if (topLevel)
        NConfigMethods::SaveConfig(kApplicationID);
}

// Keys 28/29: 0 or the id of an existing custom size of the family.
void VerifyCustomSize(PlistValue* d, uint32_t key, bool topLevel)
{
    // The key decides which family's list of sizes counts, so the caller must pass only the key
    // that belongs to the current family.
    const bool overhead = key == kCustomPagesizeCodeW730;
    const PlistValue* sizes = overhead ? NConfigMethods::GetConfigObject(kCustomPagesizesW730, gPropertyListW730)
                                       : ListOf(kCustomPagesizes);
    // A missing list counts as empty, so a custom size code above 0 then falls through to the
    // reset.
    const size_t count = sizes && sizes->array() ? sizes->array()->size() : 0;
    int32_t v = IntOrBad(d, key);
    bool ok = false;
    // From 100 upwards the value is an id and must match an entry in the list; being in range is
    // not enough.
    if (v >= 100) {
        for (size_t i = 0; i < count && !ok; ++i) {
            const PlistValue* id = (*sizes->array())[i].find("Custom Pagesize ID");
            ok = id && id->isNumber() && id->integer() == v;
        }
    } else if (v >= 1 && static_cast<size_t>(v) <= count) {
        // A small value is a position from 1 within the list and becomes an id by adding 99:
        // position 3 becomes 102.
        SetRawInt(d, key, v + 99);
        if (topLevel)
            NConfigMethods::SaveConfig(key);
        else if (d == NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyList))
            ConfigEnv().saveQMConfig(key, *d);
        return;
    }
    if (ok)
        return;
    // A stored 0 also arrives here, because ok is still false. That matters for the next step: a
    // page size code saying "custom" (15 for overhead, 11 for sheet-fed) without a custom size is
    // set to 1.
    SetRawInt(d, key, 0);
    const uint32_t pageKey = overhead ? kPageSizeCodeW730 : kPageSizeCode;
    const int32_t customCode = overhead ? 15 : 11;
    if (RawInt(d, pageKey) == customCode)
        SetRawInt(d, pageKey, 1);
}

bool Accepted(const QVConfigKindInfo& info, int32_t v)
{
    return v >= info.min && v <= info.max;
}

// One key of a settings dictionary; false when the dictionary cannot be kept.
bool VerifyProfileKey(PlistValue* d, uint32_t k, uint8_t t, bool topLevel, bool inList)
{
    // Strings, dictionaries and the special keys are settled in the first switch and return; the
    // rules left over are about ints and are handled in the second one.
    const QVConfigKindInfo& info = ConfigKindInfo(k);
    const std::string name = KeyName(k);
    const PlistValue* v = d->find(name);
    // Tells which family is current, not which dictionary d is: a profile is judged by the family
    // it belongs to.
    const bool overhead = NConfigMethods::IsOverheadCurrent();
    if (!v) {
        if (info.mayBeAbsent)
            return true;
        // A missing value is filled from the defaults. Without a default the whole dictionary is
        // refused, which drops a profile and makes OpenConfig reset a family.
        auto def = DefaultProfileValue(k, t);
        if (!def)
            return false;
        if (k == kSettingName && inList)
            return false; // a stored profile without a name is dropped
        d->set(name, std::move(*def));
        return true;
    }
    switch (info.rule) {
    case QVKeyRule::Str:
        if (v->string())
            return true;
        if (k == kSettingName && inList)
            return false;
        if (auto def = DefaultProfileValue(k, t)) {
            d->set(name, std::move(*def));
            return true;
        }
        return false;
    case QVKeyRule::ShortString:
        // Text of exactly 50 characters is kept; a longer one is replaced as a whole by the
        // localized default name, not cut.
        if (!v->string() || Utf8Length(*v->string()) > 50)
            d->set(name, PlistValue(FindLocalizedString("FileNameNoTitle").value_or("")));
        return true;
    case QVKeyRule::Dict:
        // A value of the wrong type is only erased here; no default is put in its place.
        if (!v->isDictionary())
            d->erase(name);
        return true;
    case QVKeyRule::Unchecked:
    case QVKeyRule::Any:
        return true;
    case QVKeyRule::AppId:
        VerifyAppId(d, topLevel);
        return true;
    case QVKeyRule::CustomSize:
        // The custom size key of the other family is left unchecked, as its list of sizes is not
        // the one in use.
        if ((k == kCustomPagesizeCode && !overhead) || (k == kCustomPagesizeCodeW730 && overhead))
            VerifyCustomSize(d, k, topLevel);
        return true;
    default:
        break;
    }
    if ((k == kPageSizeCode && overhead) || (k == kPageSizeCodeW730 && !overhead))
        return true;
    if (gIsEScanMode && k >= kCSProcessMode && k <= kCSCustomPagesizeCode)
        return true;
    // IntOrBad may erase the entry that v points to, so v must not be used from here on.
    const int32_t x = IntOrBad(d, k);
    int32_t fixed = x;
    switch (info.rule) {
    case QVKeyRule::LanguageId:
        // Any value from 0 upwards is kept; a negative one, such as the result for a missing
        // number, takes the id that matches the current language.
        if (x < 0)
            fixed = ConfigEnv().resourceLanguageID(CurrentLangId());
        break;
    case QVKeyRule::CSPageSize:
        if (x != 1 && (x < 18 || x > 20))
            fixed = 1;
        break;
    case QVKeyRule::CSSepaPageSize:
        // This rule lists the values that are refused, unlike its neighbours. 12 becomes 1 under
        // most languages but stays when the language id is 11; 18 to 20 become 1 under every
        // language.
        if ((x >= 18 && x <= 20) || (CurrentLangId() != 11 && x >= 10 && x <= 15) || x == kParamErr)
            fixed = 1;
        break;
    case QVKeyRule::CSCustomSize:
        if (!((x >= 0 && x <= 5) || x >= 100))
            fixed = 0;
        break;
    default:
        if (!Accepted(info, x))
            fixed = info.replacement;
        break;
    }
    if (fixed != x || !d->find(name))
        SetRawInt(d, k, fixed);
    return true;
}

QVResult VerifySettings(PlistValue* d, bool inList)
{
    if (!d || !d->isDictionary())
        return kQVErrConfigGeneral;
    // Without a home folder verification fails before any value is touched.
    if (!ConfigEnv().homeFolder())
        return kQVErrConfigGeneral;
    // Recognised by pointer, so gPropertyList must be set to the family before its dictionary is
    // verified. OpenConfig does this for both families in turn.
    const bool topLevel = d == gPropertyList;
    const uint8_t t = FamilyDeviceType(gPropertyList);
    for (uint32_t k = 0; k <= kLastProfileKey; ++k)
        if (!VerifyProfileKey(d, k, t, topLevel, inList))
            return kQVErrConfigGeneral;
    // Profiles and nested settings dictionaries end here; the keys below belong to the family
    // dictionary only.
    if (!topLevel)
        return 0;
    for (uint32_t k = 57; k <= 90; ++k) {
        const QVConfigKindInfo& info = ConfigKindInfo(k);
        if (!info.name || k == 62 || (k >= 77 && k <= 84))
            continue;
        const PlistValue* v = d->find(KeyName(k));
        // A damaged required value takes the replacement of its key, while a missing one further
        // down takes the top-level default for the device type. An optional damaged value is
        // simply erased.
        if (v && info.type == QVKeyType::Int && !RawInt(d, k)) {
            d->erase(KeyName(k)); // not a number
            v = nullptr;
            if (info.required && info.rule != QVKeyRule::Any) {
                SetRawInt(d, k, info.replacement);
                continue;
            }
        }
        if (!v) {
            if (info.required)
                SetRawInt(d, k, DefaultTopLevelValue(k, t));
            continue;
        }
        if (info.rule != QVKeyRule::Range)
            continue;
        // For an int key the steps above have already dealt with a missing or unreadable value, so
        // the optional holds a number here.
        const int32_t x = *RawInt(d, k);
        // ProfileCount includes the family's own settings as number 0, so with 2 stored profiles
        // it gives 3 and the index may run from 0 to 2.
        const int32_t hi = k == kSettingIndex ? static_cast<int32_t>(ProfileCount(d) - 1) : info.max;
        if (x < info.min || x > hi)
            SetRawInt(d, k, info.replacement);
    }
    ConfigEnv().verifyFamilyLists(d == gPropertyListW730);
    return 0;
}

} // namespace

QVResult NConfigMethods::VerifyValidateConfig(PlistValue* d)
{
    // With inList false, a dictionary without a setting name gets the default name instead of
    // being refused.
    return VerifySettings(d, false);
}

QVResult NConfigMethods::VerifyValidateConfigForEScan(PlistValue* d)
{
    // The general check runs first, so the narrower eScan limits below are applied to values that
    // are already repaired.
    if (!d || VerifyValidateConfig(d) != 0) {
        QV_CONFIG_CONSOLE(kQVErrConfigGeneral, "VerifyValidateConfig failed in NConfigMethods::VerifyValidateConfigForEScan.");
        return kQVErrConfigGeneral;
    }
    auto fix = [&](uint32_t k, bool ok, int32_t repl) {
        if (!ok)
            SetRawInt(d, k, repl);
    };
    for (uint32_t k = 0; k <= kLastProfileKey; ++k) {
        auto v = RawInt(d, k);
        // Keys that hold no int are passed over; their type was settled by the general check.
        if (!v)
            continue;
        const int32_t x = *v;
        switch (k) {
        case 1:
            // A refused command falls back to no application with the non-viewer flag set.
            // EScanAppAccepted accepts any command when there is no UI controller.
            if (!EScanAppAccepted(x)) {
                SetRawInt(d, kApplicationID, 0);
                SetRawInt(d, kNonViewer, 1);
            }
            break;
        // Values outside the eScan range take the last argument: 5 under key 7 becomes 2, while 3
        // is kept.
        case 7: fix(k, x >= 2 && x <= 3, 2); break;
        case 8: fix(k, x == 2 || x == 4, 2); break;
        case 11: case 16: case 17: fix(k, x != 1, 0); break;
        case 36: fix(k, x >= 1 && x <= 3, 3); break;
        case 39: fix(k, x >= 1 && x <= 2, 2); break;
        case 40: fix(k, x >= 18 && x <= 20, 18); break;
        case 41: fix(k, x == 2, 2); break;
        // The condition is fixed to false, so a custom size present under this key is set to 0 in
        // eScan mode.
        case 42: fix(k, false, 0); break;
        default: break;
        }
    }
    return 0;
}

QVResult NConfigMethods::VerifyValidateConfigList()
{
    PlistValue* list = GetConfigObject(kScanningSettings, gPropertyList);
    if (!list)
        return 0;
    if (!list->array()) {
        // The failure returned here travels through VerifyValidateConfig to OpenConfig, which then
        // resets the family, so a broken list is not treated like a missing one.
        RemoveConfig(kScanningSettings, gPropertyList);
        return kQVErrConfigGeneral;
    }
    PlistArray kept;
    for (const PlistValue& p : *list->array()) {
        if (!p.isDictionary())
            continue;
        // The copy is repaired and moved into a new list; the stored one is replaced only after
        // the loop. Dropping a profile moves later ones up: if the second of three has no name,
        // the third becomes number 2.
        PlistValue copy = p;
        if (VerifySettings(&copy, true) == 0)
            kept.push_back(std::move(copy));
    }
    SetConfigObject(kScanningSettings, PlistValue(std::move(kept)), gPropertyList);
    return 0;
}

QVResult NConfigMethods::VerifyValidateConfig()
{
    PlistValue* cur = gPropertyList;
    if (!cur)
        return kQVErrConfigGeneral;
    // Must come before the modes are read below, so that the decisions rest on corrected values.
    if (QVResult r = VerifyValidateConfig(cur); r != 0)
        return r;
    const uint8_t t = FamilyDeviceType(cur);
    // Starting at 0 means that a mode GetConfig does not fill in counts as off.
    long mode = 0, index = 0, escanMode = 0;
    GetConfig(kQuickmenuMode, &mode);
    GetConfig(kQuickmenuModeIndex, &index);
    GetConfig(kEScanQuickmenuMode, &escanMode);
    // A container the family needs and does not have is rebuilt from the defaults.
    auto ensure = [&](PlistValue* parent, bool escan) -> PlistValue* {
        PlistValue* qm = GetConfigObject(kQuickmenuSettings, parent);
        if (qm && qm->isDictionary())
            return qm;
        PlistValue q;
        // The two resets fill different defaults, so escan has to match the parent: false for the
        // family, true for its eScan dictionary.
        if ((escan ? ResetConfigForEScan(t, &q) : ResetConfig(t, &q)) != 0)
            return nullptr;
        SetRawInt(&q, kApplicationID, static_cast<int32_t>(ConfigEnv().getPredefApps().defaultViewerId));
        SetConfigObject(kQuickmenuSettings, std::move(q), parent);
        // q has been moved into the parent, so the dictionary is looked up again and the caller
        // verifies the stored object, not the local one.
        return GetConfigObject(kQuickmenuSettings, parent);
    };
    // The quick menu settings are needed only when both values are 1; otherwise a missing
    // dictionary is not rebuilt here.
    if (mode == 1 && index == 1) {
        PlistValue* qm = ensure(cur, false);
        if (!qm || VerifyValidateConfig(qm) != 0)
            return kQVErrConfigGeneral;
    }
    if (gIsEScanMode) {
        PlistValue* es = GetConfigObject(kEScanSettings, cur);
        if (!es || !es->isDictionary()) {
            QV_CONFIG_CONSOLE(kQVErrConfigGeneral, "dictRef is NULL in NConfigMethods::VerifyValidateConfig.");
            PlistValue e;
            // The rebuilt eScan dictionary still goes through VerifyValidateConfigForEScan below,
            // just like a stored one.
            if (ResetConfigForEScan(t, &e) != 0)
                return kQVErrConfigGeneral;
            SetConfigObject(kEScanSettings, std::move(e), cur);
            es = GetConfigObject(kEScanSettings, cur);
        }
        if (VerifyValidateConfigForEScan(es) != 0)
            return kQVErrConfigGeneral;
        if (escanMode == 1) {
            // Here the quick menu settings are those nested in the eScan dictionary, separate from
            // the family's own, and they get the eScan limits as well.
            PlistValue* qm = ensure(es, true);
            if (!qm || VerifyValidateConfigForEScan(qm) != 0)
                return kQVErrConfigGeneral;
        }
    }
    return VerifyValidateConfigList();
}

} // namespace qv::settings
