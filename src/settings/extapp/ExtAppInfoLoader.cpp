/*
 * Turns the information plist of an outside application into one flat dictionary of settings and
 * reads single values back out of such a dictionary. LoadExtAppInfoFile gathers the top-level
 * entries, then "Application", "Launch" and "Scanning", and last the older layout. Most steps add
 * a key only when it is still unset, so their order decides which source wins; the checked
 * "Scanning" values instead replace what is there. Results are built in a local dictionary and
 * handed over only on success, so a refused file leaves the caller's dictionary untouched.
 */
#include "settings/extapp/ExtAppInfoLoader.h"

#include <strings.h>
#include <sys/stat.h>

#include "platform/folders/Folders.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/lists/ListsLog.h"

namespace qv::settings {

using platform::PlistDictionary;
using platform::PlistValue;
namespace fs = std::filesystem;

namespace {

// In bytes, 1048576: a file of exactly this size is still read, one byte more is refused.
constexpr off_t kMaxOutsideFile = 1 << 20;

// emplace leaves an existing entry alone, so the earliest caller for a key wins. An empty key
// means the number has no name and is skipped.
void AddIfAbsent(PlistDictionary& d, const std::string& key, const PlistValue& v)
{
    if (!key.empty())
        d.emplace(key, v);
}

// 0 and 1 kept; any other number stored as 0.
void LoadFlag(PlistDictionary& d, const PlistValue& root, const char* key)
{
    const PlistValue* v = root.find(key);
    // An absent or non-numeric flag adds no key, which keeps it distinct from a stored 0.
    if (!v || !v->isNumber())
        return;
    int64_t n = v->integer().value_or(0);
    AddIfAbsent(d, key, PlistValue(n == 0 || n == 1 ? static_cast<int>(n) : 0));
}

bool IsCardFilingLabel(const PlistValue* label)
{
    return label && label->isString() && (*label->string() == "Cardvio" || *label->string() == "Tallovex");
}

// The older layout of the file, taken where the current layout left a key unset.
QVResult LoadOlderFormat(const PlistValue& root, bool objectReader, PlistDictionary& d)
{
    // This comparison is case-sensitive and looks at the label at the top of the file, not the one
    // inside "Launch".
    const PlistValue* label = root.find("Label");
    if (label && label->isString() && *label->string() == "Cardvio")
        AddIfAbsent(d, "AutoConnect", PlistValue(1));
    if (const PlistValue* app = root.find("Application"); app && app->isDictionary()) {
        const PlistValue* ac = app->find(ExtAppOldKeyString(0));
        if (ac && ac->isNumber()) {
            // A bad value here refuses the whole file, while the keys read through take below are
            // just left out when their check fails.
            if (ExtAppVerifyValidateOldConfig(0, ac, objectReader) != kQVSuccess)
                return kExtAppConfigFailed;
            AddIfAbsent(d, ExtAppKeyStringForOldType(0), *ac);
        }
    }
    // Only the first element of the array is used; a missing, empty or differently typed entry
    // gives nullptr, which take accepts.
    const PlistValue* settings = root.find(ExtAppOldKeyString(2));
    const PlistValue* first =
        settings && settings->isArray() && !settings->array()->empty() ? &settings->array()->front() : nullptr;
    auto take = [&](const PlistValue* from, int oldKey) {
        if (!from || !from->isDictionary())
            return;
        const PlistValue* v = from->find(ExtAppOldKeyString(oldKey));
        if (v && ExtAppVerifyValidateOldConfig(oldKey, v, objectReader) == kQVSuccess)
            AddIfAbsent(d, ExtAppKeyStringForOldType(oldKey), *v);
    };
    // Old keys 3 to 10 live in that first element, 12 to 14 at the top of the file.
    for (int k = 3; k <= 10; ++k)
        take(first, k);
    for (int k = 12; k <= 14; ++k)
        take(&root, k);
    return kQVSuccess;
}

} // namespace

// The file's kind and size are looked at before it is opened: reading a pipe or device could block
// or not end, and a huge file would be loaded whole. stat follows symbolic links, so a link to a
// regular file passes.
QVResult ReadOutsidePlist(const fs::path& file, PlistValue& out)
{
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxOutsideFile)
        return kExtAppConfigFailed;
    return platform::ReadPlistFile(file, out) == platform::PlistFileError::None ? kQVSuccess : kExtAppConfigFailed;
}

// Compares whole path components without regard to case:
// "/Applications/searchablepdfconverter.app/Contents/x.plist" matches, a folder named
// "MySearchablePDFConverter.app" does not.
bool IsSearchablePdfConverterPath(const fs::path& file)
{
    for (const auto& part : file)
        if (strcasecmp(part.c_str(), "SearchablePDFConverter.app") == 0)
            return true;
    return false;
}

// options.objectReader selects the set of key names and lets "LaunchBundle" be a count; without it
// the entry is a plain flag.
QVResult LoadExtAppInfoFile(const fs::path& file, const ExtAppLoadOptions& options, PlistDictionary& out)
{
    const bool object = options.objectReader;
    PlistValue root;
    if (ReadOutsidePlist(file, root) != kQVSuccess || !root.isDictionary())
        return kExtAppConfigFailed;
    PlistDictionary d;

    LoadFlag(d, root, "OCRValidity");
    if (const PlistValue* lb = root.find("LaunchBundle"); lb && lb->isNumber()) {
        int64_t n = lb->integer().value_or(0);
        // A stored 5 stays 5 for the object reader and becomes 0 otherwise; -3 becomes 0 in both
        // cases.
        if (object)
            n = n < 0 ? 0 : n;
        else
            n = (n == 0 || n == 1) ? n : 0;
        // The bound comes before the cast to int, which would otherwise turn a larger count into
        // an unrelated number.
        AddIfAbsent(d, "LaunchBundle", PlistValue(static_cast<int>(std::min<int64_t>(n, INT32_MAX))));
    }
    auto copyString = [&](const std::string& key) {
        const PlistValue* v = root.find(key);
        if (v && v->isString())
            AddIfAbsent(d, key, *v);
    };
    if (object) {
        auto it = d.find("LaunchBundle");
        int64_t n = it == d.end() ? 0 : it->second.integer().value_or(0);
        // A count from outside: only as many keys as the file can hold.
        n = std::min<int64_t>(n, static_cast<int64_t>(root.dictionary()->size()));
        // The first bundle has no number in its key: a count of 3 looks up LaunchBundleID3 and
        // LaunchBundleID2 here, then LaunchBundleID below. With a count of 5000000 in a file of
        // ten entries the loop starts at 10.
        for (int64_t i = n; i >= 2; --i)
            copyString("LaunchBundleID" + std::to_string(i));
        copyString("LaunchBundleID");
        LoadFlag(d, root, "NeedManagerPlist");
        LoadFlag(d, root, "NeedAddProfile");
        LoadFlag(d, root, "NeedUpdateProfile");
    } else {
        copyString("LaunchBundleID");
    }

    const PlistValue* launch = root.find("Launch");
    // Needs both a "Launch" dictionary and a matching label at the top of the file. Such a file is
    // in the current layout, so the older one is not tried at the end.
    const bool cardFiling = launch && launch->isDictionary() && IsCardFilingLabel(root.find("Label"));

    if (const PlistValue* app = root.find("Application"); app && app->isDictionary()) {
        // These values are taken with whatever type they have; only the settings file name is
        // checked, just below.
        for (int k = 56; k <= 61; ++k)
            if (const PlistValue* v = app->find(ExtAppKeyString(k, object)))
                AddIfAbsent(d, ExtAppKeyString(k, object), *v);
    }
    // The settings file is joined to the Preferences folder later: only a plain name
    // of a file directly inside it is accepted.
    if (auto it = d.find(ExtAppKeyString(kExtSettingFile, object)); it != d.end()) {
        if (!it->second.isString() || !IsPlainFileName(*it->second.string())) {
            QV_CONSOLE(("Refused SettingFile of " + file.string()).c_str());
            return kExtAppConfigFailed;
        }
    }
    if (launch && launch->isDictionary()) {
        for (int k = 64; k <= 73; ++k) {
            std::string key = ExtAppKeyString(k, object);
            const PlistValue* v = key.empty() ? nullptr : launch->find(key);
            if (v)
                AddIfAbsent(d, key, *v);
            // Here the label inside "Launch" counts, in any letter case. An AutoConnect value
            // already loaded is kept.
            if (k == kExtLabel && v && v->isString() && strcasecmp(v->string()->c_str(), "Cardvio") == 0)
                AddIfAbsent(d, "AutoConnect", PlistValue(1));
        }
    }

    // A file without "Scanning" is accepted, but one whose "Scanning" is not a dictionary is
    // passed on as nullptr and fails the whole load with kExtAppNoScanning.
    if (const PlistValue* scanning = root.find("Scanning")) {
        PlistDictionary settings;
        QVResult r = CreateScanningKey(scanning->isDictionary() ? scanning : nullptr, &settings, false,
                                       IsSearchablePdfConverterPath(file), options.eScan, options.applicationType);
        if (r != kQVSuccess) {
            QV_CONSOLE("Failed to CreateScanningKey(tempDict, &tempScanningDict)");
            return r;
        }
        // Assigned rather than added if absent: the checked scan settings take precedence over
        // entries of the same name loaded above.
        for (auto& [k, v] : settings)
            d[k] = std::move(v);
    }

    // Has to come last, since it fills only the keys that the current layout left unset.
    if (!cardFiling) {
        if (QVResult r = LoadOlderFormat(root, object, d); r != kQVSuccess)
            return r;
    }
    out = std::move(d);
    return kQVSuccess;
}

// Walks the keys in ascending number and drops a bad value without failing the rest.
// fileNameFormat and colorModeThree carry what was accepted earlier in the walk, so they affect
// only keys with higher numbers; renumbering the keys can change the result.
QVResult CreateScanningKey(const PlistValue* scanning, PlistDictionary* out, bool /*createFolder*/,
                           bool skipSaveFolderCheck, bool eScan, int applicationType)
{
    if (!scanning || !scanning->isDictionary())
        return kExtAppNoScanning;
    if (!out)
        return kExtAppConfigFailed;
    PlistDictionary r;
    long fileNameFormat = 0;
    bool colorModeThree = false;
    for (int key = 0; key <= kExtLastScanKey; ++key) {
        const std::string name = ExtAppKeyString(key, false);
        // The W730 paper size is not read under its own name; it is derived from the ordinary
        // paper size below.
        if (name.empty() || key == kExtPaperSizeW730)
            continue;
        const PlistValue* v = scanning->find(name);
        if (!v)
            continue;
        if (key == kExtSaveFolder) {
            if (!v->isString())
                continue;
            // The tilde is expanded before the check, and the expanded path is what gets stored. A
            // folder that fails the check is left out, except for the converter, whose folder is
            // taken unchecked.
            std::string path = ExpandTilde(*v->string());
            if (skipSaveFolderCheck || checkSaveFolderIsValide(path, applicationType) == kQVSuccess)
                r[name] = PlistValue(path);
            continue;
        }
        if (key == kExtScanSettingFile) {
            // Joined to the Preferences folder when read: a plain file name or nothing.
            if (v->isString() && IsPlainFileName(*v->string()))
                r[ExtAppLoadedKey(key, false)] = *v;
            continue;
        }
        if (key == kExtFileName) {
            // A file name is kept only when format 3 was accepted before it; with another format,
            // or none, it is left out.
            if (fileNameFormat == 3 && ExtAppVerifyValidateConfig(key, v, applicationType) == kQVSuccess)
                r[name] = *v;
            continue;
        }
        // One entry yields two settings: the W730 size is stored here, then the same value goes on
        // through the general conversion below. If the W730 conversion fails, both are left out.
        if (key == kExtPaperSize) {
            long w730 = 0;
            if (ExtAppConvertConfigValue(kExtPaperSizeW730, v, &w730) != kQVSuccess)
                continue;
            r[ExtAppKeyString(kExtPaperSizeW730, false)] =
                PlistValue(static_cast<int>(ExtAppServices().paperSizeForW730(w730)));
        }
        // One index is split into two settings: 0 gives OCR 0 and no mode, 1 gives OCR 1 with mode
        // 1, and another accepted index such as 2 gives OCR 1 with mode 0. The index itself is not
        // stored.
        if (key == kExtMarkerIndex) {
            if (ExtAppVerifyValidateConfig(key, v, applicationType) != kQVSuccess)
                continue;
            int64_t m = *v->integer();
            r[ExtAppKeyString(kExtMarkerOCR, false)] = PlistValue(m == 0 ? 0 : 1);
            if (m != 0)
                r[ExtAppKeyString(kExtMarkerMode, false)] = PlistValue(m == 1 ? 1 : 0);
            continue;
        }
        long converted = 0;
        if (ExtAppConvertConfigValue(key, v, &converted) != kQVSuccess)
            continue;
        PlistValue cv(static_cast<int>(converted));
        // The check sees the converted number, not the value as written in the file.
        QVResult check = eScan ? ExtAppVerifyValidateConfigForEScan(key, &cv, applicationType)
                               : ExtAppVerifyValidateConfig(key, &cv, applicationType);
        if (check != kQVSuccess)
            continue;
        if (key == kExtFileNameFormat)
            fileNameFormat = converted;
        if (key == kExtFileCounterDigits && fileNameFormat != 3)
            continue;
        if (key == kExtColorMode)
            colorModeThree = converted == 3;
        // Format 2 cannot stand beside color mode 3: the color mode stored earlier is taken out
        // again, and the format is kept.
        if (key == kExtFormat && converted == 2 && colorModeThree)
            r.erase(ExtAppKeyString(kExtColorMode, false));
        r[name] = std::move(cv);
    }
    *out = std::move(r);
    return kQVSuccess;
}

// The result is set to 0 before the lookup, so a caller that ignores the error reads 0 and not an
// old value. A null dictionary, an unnamed key and a non-numeric entry all fail.
QVResult ExtAppGetIntConfig(const PlistDictionary* dict, int key, bool objectReader, long* out)
{
    if (!out)
        return kExtAppConfigFailed;
    *out = 0;
    if (!dict)
        return kExtAppConfigFailed;
    std::string name = ExtAppLoadedKey(key, objectReader);
    auto it = name.empty() ? dict->end() : dict->find(name);
    if (it == dict->end() || !it->second.isNumber())
        return kExtAppConfigFailed;
    // Keeps the low 32 bits, so a stored 4294967297 reads as 1.
    long v = static_cast<long>(static_cast<int32_t>(it->second.integer().value_or(0)));
    auto& s = ExtAppServices();
    // The paper sizes come back as popup indexes and the carrier sheet sizes as converted by the
    // services, so these results must not be written back as stored values. Other keys are
    // returned as they are.
    switch (key) {
    case kExtPaperSize:
        v = s.paperSizeToPopupIndex(v);
        break;
    case kExtPaperSizeW730:
        v = s.paperSizeToPopupIndexW730(v);
        break;
    case kExtCarrierSpreadSize:
        v = s.carrierSheetPaperSize(1, v);
        break;
    case kExtCarrierSeparateSize:
        v = s.carrierSheetPaperSize(2, v);
        break;
    default:
        break;
    }
    *out = v;
    return kQVSuccess;
}

// For the save folder with isBGOCR set, the folder in the converter's own settings file comes
// first and the dictionary's value is the fallback; this path also creates the folder. Other
// requests are plain lookups, with nullopt for an absent or non-string entry.
std::optional<std::string> ExtAppGetStringConfig(const PlistDictionary* dict, int key, bool objectReader,
                                                 bool isBGOCR)
{
    if (!dict)
        return std::nullopt;
    std::string name = ExtAppLoadedKey(key, objectReader);
    auto it = name.empty() ? dict->end() : dict->find(name);
    std::optional<std::string> value;
    if (it != dict->end() && it->second.isString())
        value = *it->second.string();
    if (key != kExtSaveFolder || !isBGOCR)
        return value;

    // The converter keeps its save folder in its own settings file.
    auto sf = dict->find(ExtAppLoadedKey(kExtScanSettingFile, objectReader));
    // The name is joined to the Preferences folder, so it is checked again here: the dictionary
    // comes from the caller and need not have been through the loader.
    if (sf != dict->end() && sf->second.isString() && IsPlainFileName(*sf->second.string())) {
        PlistValue own;
        if (ReadOutsidePlist(platform::PreferencesFolder() / *sf->second.string(), own) == kQVSuccess) {
            const PlistValue* scanning = own.find("Scanning");
            const PlistValue* folder = scanning ? scanning->find("SaveFolder") : nullptr;
            if (folder && folder->isString()) {
                std::string path = ExpandTilde(*folder->string());
                // A folder of nothing but white space counts as unset and leads to the fallback
                // below.
                if (!TrimWhiteSpace(path).empty()) {
                    platform::EnsureFolder(path);
                    return path;
                }
            }
        }
    }
    // A folder that cannot be made is only logged; the path is still returned.
    if (value && !platform::EnsureFolder(*value))
        QV_CONSOLE(("generate folder as path faild, path = [" + *value + "]").c_str());
    return value;
}

} // namespace qv::settings
