/*
 * Holds the settings in gUnitPropertyList, with gDomain as the way to the stored preferences;
 * OpenConfig fills both and CloseConfig empties both. Opening lays defaults down, overlays what
 * ReadConfig finds and lets VerifyValidateConfig repair the result. Setters change the dictionary
 * alone, and a change reaches the domain when one of the SaveConfig overloads copies it there and
 * synchronises. The custom sizes are one array in that dictionary, addressed from outside by
 * 1-based position or by an id of 100 and up.
 */
#include "settings/unit/UnitConfig.h"

#include <cmath>
#include <limits>
#include <set>
#include <unistd.h>

#include "platform/folders/Folders.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/lists/ListsInternal.h"
#include "settings/lists/ListsLog.h"
#include "settings/lists/MainBundleInfo.h"
#include "core/Localization.h"
#include "settings/ConfigEnvironment.h"
#include "settings/PreferencesDomain.h"

namespace qv::settings {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

namespace {

constexpr int kMaxCustomPages = 5;

// gUnitPropertyList and BNDL_PREF_NAME: null (nullopt) while the store is closed.
std::optional<PlistDictionary> gUnitPropertyList;
std::optional<PreferencesDomain> gDomain;
// Outlives CloseConfig and ResetConfig, so an id counted here is not forgotten when the store is
// reopened.
int32_t gLastestCustomPageID = 0;

// Indexed by Unite_ConfigKinds, so the order must follow the enum: kUniteCustomPagesizes is 5 and
// picks "Custom Pagesizes".
const char* const kKeys[] = {"Process Mode",       "Position X",       "Position Y",          "Page Size Code",
                             "Sepa Page Size Code", "Custom Pagesizes", "Custom Pagesize Code"};
const char* const kPageKeys[] = {lists::kCustomPageNameKey, lists::kCustomPageWidthKey, lists::kCustomPageHeightKey,
                                 lists::kCustomPageIdKey, lists::kCustomPageUnitKey};
constexpr int kPageName = 0, kPageWidth = 1, kPageHeight = 2, kPageId = 3, kPageUnit = 4;
constexpr int kUnitMillimetre = 0;

struct Bounds {
    int64_t minWidth, maxWidth, minHeight, maxHeight;
};
// The value times 1000, truncated; the inch bounds are the millimetre limits in whole
// hundredths of an inch, one thousandth of slack on each side.
constexpr Bounds kMillimetreBounds{25399, 216001, 25399, 297001};
// 216 mm is 8.504 in, held as 8.50, which gives 8500 and with the slack 8501; 297 mm is 11.693 in
// and gives 11691 the same way.
constexpr Bounds kInchBounds{999, 8501, 999, 11691};

const char* Key(int kind) { return kKeys[kind]; }

std::optional<int32_t> AsInt32(const PlistValue& v) { return lists::Int32Of(&v); }

using lists::WithinThousandths;

// One stored custom size is usable as it stands (an id may be missing).
bool IsValidCustomPage(const PlistValue& entry)
{
    const PlistDictionary* d = entry.dictionary();
    // Name, width, height and unit are required, so fewer than four keys cannot be a full entry;
    // the id would be the fifth.
    if (!d || d->size() < 4)
        return false;
    const PlistValue* name = entry.find(kPageKeys[kPageName]);
    if (!name || !name->isString() || Utf8Length(*name->string()) > 62)
        return false;
    const PlistValue* w = entry.find(kPageKeys[kPageWidth]);
    const PlistValue* h = entry.find(kPageKeys[kPageHeight]);
    if (!w || !h || !w->isNumber() || !h->isNumber())
        return false;
    const PlistValue* id = entry.find(kPageKeys[kPageId]);
    if (id && !AsInt32(*id))
        return false;
    const PlistValue* unit = entry.find(kPageKeys[kPageUnit]);
    std::optional<int32_t> u = unit ? AsInt32(*unit) : std::nullopt;
    // A missing unit and one that is not an integer both end up as nullopt and are refused,
    // because the choice of bounds below depends on it.
    if (!u || (*u != 0 && *u != 1))
        return false;
    const Bounds& b = *u == kUnitMillimetre ? kMillimetreBounds : kInchBounds;
    return WithinThousandths(*w->real(), b.minWidth, b.maxWidth) &&
           WithinThousandths(*h->real(), b.minHeight, b.maxHeight);
}

// The pointer leads into gUnitPropertyList itself, so writing through it changes the open store,
// and it must not be kept across CloseConfig or ResetConfig.
PlistArray* CustomPages()
{
    if (!gUnitPropertyList)
        return nullptr;
    auto it = gUnitPropertyList->find(Key(kUniteCustomPagesizes));
    return it == gUnitPropertyList->end() ? nullptr : it->second.array();
}

std::optional<int32_t> EntryId(const PlistValue& entry)
{
    const PlistValue* id = entry.find(kPageKeys[kPageId]);
    return id ? AsInt32(*id) : std::nullopt;
}

void LogPageRange(const char* function) { ListsTextLog(function, "Out of custom pages array range"); }

// Copies one kind from the open copy into the domain; false when a kind that must be
// there is missing (only the custom sizes may be absent, and are then removed).
bool CopyToDomain(int kind)
{
    auto it = gUnitPropertyList->find(Key(kind));
    if (it == gUnitPropertyList->end()) {
        if (kind != kUniteCustomPagesizes)
            return false;
        // An absent list means no custom sizes; without the removal the list saved earlier would
        // stay in the domain and return at the next open.
        gDomain->Remove(Key(kind));
    } else {
        gDomain->Set(Key(kind), it->second);
    }
    return true;
}

} // namespace

bool UnitConfig::IsOpen() { return gUnitPropertyList.has_value(); }

bool UnitConfig::IsPreferenceFolderAccessible()
{
    std::filesystem::path folder = platform::PreferencesFolder();
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && access(folder.c_str(), R_OK | W_OK) == 0;
}

std::optional<std::string> UnitConfig::GetKeyString(short kind)
{
    if (kind < 0 || kind > kUniteCustomPagesizeCode)
        return std::nullopt;
    return std::string(kKeys[kind]);
}

std::optional<std::string> UnitConfig::GetCustomPageKeyString(short kind)
{
    if (kind < 0 || kind > kPageUnit)
        return std::nullopt;
    return std::string(kPageKeys[kind]);
}

QVResult UnitConfig::OpenConfig()
{
    CloseConfig();
    if (auto lang = FindLocalizedString("AppLanguage"))
        ConfigEnv().setLangId(std::atoi(lang->c_str()));
    // A fresh home has no Preferences folder yet; elsewhere it always exists.
    platform::EnsureFolder(platform::PreferencesFolder());
    if (!IsPreferenceFolderAccessible())
        return kUnitPrefsNotAccessible;
    std::optional<std::string> domain = MainBundleInfoString("CFBundleUniteID");
    if (!domain || domain->empty())
        return kQVErrConfigGeneral;
    gDomain.emplace(*domain);
    gUnitPropertyList.emplace();
    // Defaults go in first because ReadConfig overwrites just the kinds the domain holds; the rest
    // keep these values.
    ResetConfig();
    QVResult r = ReadConfig();
    if (r == kQVSuccess)
        r = VerifyValidateConfig();
    // A failed read or check is not reported: the store stays open on plain defaults in memory,
    // and the caller sees success.
    if (r != kQVSuccess)
        ResetConfig();
    return kQVSuccess;
}

void UnitConfig::CloseConfig()
{
    gUnitPropertyList.reset();
    gDomain.reset();
}

QVResult UnitConfig::ResetConfig()
{
    if (!gUnitPropertyList)
        return kQVSuccess;
    // The clear also removes the custom sizes, which get no default below: an absent list stands
    // for none.
    gUnitPropertyList->clear();
    auto put = [](int kind, int v) { (*gUnitPropertyList)[Key(kind)] = PlistValue(v); };
    put(kUniteProcessMode, 1);
    put(kUnitePositionX, -1);
    put(kUnitePositionY, -1);
    put(kUnitePageSizeCode, 1);
    put(kUniteSepaPageSizeCode, 1);
    put(kUniteCustomPagesizeCode, 0);
    return kQVSuccess;
}

QVResult UnitConfig::ReadConfig()
{
    // Synchronize comes before the copying, and if it fails the dictionary is left as it was.
    if (!gUnitPropertyList || !gDomain || !gDomain->Synchronize())
        return kQVErrConfigGeneral;
    for (int kind = kUniteProcessMode; kind <= kUniteCustomPagesizeCode; ++kind) {
        if (auto v = gDomain->Copy(Key(kind)))
            (*gUnitPropertyList)[Key(kind)] = std::move(*v);
    }
    return kQVSuccess;
}

// Checks the kinds in enum order, which the last one relies on: by the time
// kUniteCustomPagesizeCode is handled, kUniteSepaPageSizeCode has passed its own check and can be
// adjusted. A missing kind, other than the custom sizes, ends the check with an error.
QVResult UnitConfig::VerifyValidateConfig()
{
    if (!gUnitPropertyList)
        return kQVErrConfigGeneral;
    PlistDictionary& dict = *gUnitPropertyList;
    QVResult pagesResult = kQVSuccess;
    for (int kind = kUniteProcessMode; kind <= kUniteCustomPagesizeCode; ++kind) {
        auto it = dict.find(Key(kind));
        if (it == dict.end()) {
            if (kind == kUniteCustomPagesizes)
                continue;
            return kQVErrConfigGeneral;
        }
        if (kind == kUniteCustomPagesizes) {
            if (!it->second.isArray())
                return kQVErrConfigGeneral;
            // Only the type is tested here; the entries wait for the kUniteCustomPagesizeCode
            // case.
            continue;
        }
        // -50 lies outside the ranges below, so for the mode and the size codes a value that is
        // not an integer ends in the replacement.
        int32_t v = -50;
        if (auto n = AsInt32(it->second))
            v = *n;
        else
            dict.erase(it);
        // Looks the key up again, since the iterator is no longer valid if the entry was erased
        // above.
        auto store = [&](int32_t value) { dict[Key(kind)] = PlistValue(static_cast<int>(value)); };
        switch (kind) {
        case kUniteProcessMode:
            if (v != 1 && v != 2)
                store(1);
            break;
        case kUnitePageSizeCode:
            if (v < 18 || v > 20)
                store(1);
            break;
        case kUniteSepaPageSizeCode:
            if (!((v >= 1 && v <= 17) || v == 21))
                store(1);
            break;
        case kUniteCustomPagesizeCode:
            // The sizes are checked (and missing ids supplied) first, so that the chosen
            // size is looked up in the repaired list.
            pagesResult = VerifyValidateCustomPages();
            if (v >= 100 && GetCustomPageSizeIndexByID(v) > 0)
                break;
            // A code of 1 to 5 is turned into an id from 100 to 104, so 3 becomes 102, and is
            // saved at once.
            if (v >= 1 && v <= 5) {
                store(v + 99);
                SaveConfig(kUniteCustomPagesizeCode);
                break;
            }
            // No custom size is chosen from here on, so kUniteSepaPageSizeCode may not stay at 21
            // and goes back to 1.
            store(0);
            if (auto sepa = dict.find(Key(kUniteSepaPageSizeCode));
                sepa != dict.end() && AsInt32(sepa->second) == 21)
                sepa->second = PlistValue(1);
            break;
        default:
            break;
        }
    }
    return pagesResult;
}

QVResult UnitConfig::VerifyValidateCustomPages()
{
    PlistArray* stored = CustomPages();
    if (!stored)
        return kQVSuccess;
    // A damaged entry costs only that entry; the rest of the user's sizes stay.
    PlistArray pages;
    bool changed = false;
    for (const PlistValue& entry : *stored) {
        // The limit counts entries already kept, so of seven sizes with the second damaged, the
        // first, third, fourth, fifth and sixth remain.
        if (static_cast<int>(pages.size()) >= kMaxCustomPages || !IsValidCustomPage(entry)) {
            changed = true;
            continue;
        }
        pages.push_back(entry);
    }
    // A supplied id never repeats one that another size already holds.
    if (lists::SupplyCustomPageIds(pages))
        changed = true;
    // The repaired list goes into the open dictionary first, because SaveConfig copies from there;
    // an intact list causes no save.
    if (changed) {
        *stored = std::move(pages);
        SaveConfig(kUniteCustomPagesizes);
    }
    return kQVSuccess;
}

QVResult UnitConfig::SaveConfig()
{
    if (!IsPreferenceFolderAccessible())
        return kUnitPrefsNotAccessible;
    if (!gUnitPropertyList || !gDomain)
        return kQVErrConfigGeneral;
    for (int kind = kUniteProcessMode; kind <= kUniteCustomPagesizeCode; ++kind)
        if (!CopyToDomain(kind))
            return kQVErrConfigGeneral;
    return gDomain->Synchronize() ? kQVSuccess : kQVErrConfigGeneral;
}

// Copies one kind alone, so unsaved changes to the others stay in memory.
QVResult UnitConfig::SaveConfig(Unite_ConfigKinds kind)
{
    if (!IsPreferenceFolderAccessible())
        return kUnitPrefsNotAccessible;
    if (!gUnitPropertyList || !gDomain || kind < kUniteProcessMode || kind > kUniteCustomPagesizeCode)
        return kQVErrConfigGeneral;
    if (!CopyToDomain(kind))
        return kQVErrConfigGeneral;
    return gDomain->Synchronize() ? kQVSuccess : kQVErrConfigGeneral;
}

void UnitConfig::GetConfig(Unite_ConfigKinds kind, long* out)
{
    if (!out || !gUnitPropertyList || kind < kUniteProcessMode || kind > kUniteCustomPagesizeCode)
        return;
    auto it = gUnitPropertyList->find(Key(kind));
    std::optional<int32_t> v = it == gUnitPropertyList->end() ? std::nullopt : AsInt32(it->second);
    *out = v.value_or(0);
}

// Unlike the overload above, *out receives the default even when the store is closed, the kind is
// out of range or the value is no integer.
void UnitConfig::GetConfig(Unite_ConfigKinds kind, int* out, int defaultValue)
{
    if (!out)
        return;
    *out = defaultValue;
    if (!gUnitPropertyList || kind < kUniteProcessMode || kind > kUniteCustomPagesizeCode)
        return;
    auto it = gUnitPropertyList->find(Key(kind));
    if (it != gUnitPropertyList->end())
        if (auto v = AsInt32(it->second))
            *out = *v;
}

void UnitConfig::SetConfig(Unite_ConfigKinds kind, long value)
{
    // The custom sizes are refused because an integer would replace the whole array.
    if (!gUnitPropertyList || kind < kUniteProcessMode || kind > kUniteCustomPagesizeCode ||
        kind == kUniteCustomPagesizes)
        return;
    (*gUnitPropertyList)[Key(kind)] = PlistValue(static_cast<int>(static_cast<int32_t>(value)));
}

std::optional<PlistArray> UnitConfig::copyArrayForKey(Unite_ConfigKinds kind)
{
    if (!gUnitPropertyList || kind < kUniteProcessMode || kind > kUniteCustomPagesizeCode)
        return std::nullopt;
    auto it = gUnitPropertyList->find(Key(kind));
    if (it == gUnitPropertyList->end() || !it->second.isArray())
        return std::nullopt;
    return *it->second.array();
}

int UnitConfig::GetCustomPagesCount()
{
    const PlistArray* pages = CustomPages();
    return pages ? static_cast<int>(pages->size()) : 0;
}

int UnitConfig::GetCustomPageSizeIndexByID(long id)
{
    const PlistArray* pages = CustomPages();
    if (id < 100 || !pages)
        return 0;
    for (size_t i = 0; i < pages->size(); ++i) {
        std::optional<int32_t> entryId = EntryId((*pages)[i]);
        // An entry without an id ends the search even if a later one would match, so ids must have
        // been supplied beforehand, as VerifyValidateCustomPages does.
        if (!entryId)
            return 0;
        if (*entryId == id)
            return static_cast<int>(i + 1);
    }
    return 0;
}

int UnitConfig::GetCustomPageSizeIDByIndex(long n)
{
    const PlistArray* pages = CustomPages();
    if (!pages || n < 1 || n > static_cast<long>(pages->size()))
        return 0;
    return EntryId((*pages)[n - 1]).value_or(0);
}

void UnitConfig::DeleteCustomPage(long n)
{
    PlistArray* pages = CustomPages();
    if (!pages || n < 1 || n > static_cast<long>(pages->size()))
        return;
    // Sizes after it move down one position and keep their ids: with three sizes, deleting 2 makes
    // the old 3 the new 2. The chosen size code is not changed.
    pages->erase(pages->begin() + (n - 1));
}

void UnitConfig::SetCustomPageConfig(long n, const std::string* name, double width, double height, int8_t unit)
{
    if (!gUnitPropertyList)
        return;
    const PlistArray* current = CustomPages();
    // Works on a copy, so a refused entry leaves the stored list as it was.
    PlistArray pages = current ? *current : PlistArray{};
    long index = n - 1;
    long count = static_cast<long>(pages.size());
    // An index equal to count is the slot after the last size: with three sizes, n may be 1 to 4,
    // and with five sizes 5 is the highest.
    if (index < 0 || index > count || index > kMaxCustomPages - 1) {
        LogPageRange("UnitConfig::SetCustomPageConfig");
        return;
    }
    // A fresh process never hands out an id that a stored size already holds.
    const std::optional<int32_t> id =
        lists::PutCustomPageEntry(pages, index, gLastestCustomPageID, name, width, height, unit);
    if (!id)
        return;
    (*gUnitPropertyList)[Key(kUniteCustomPagesizes)] = PlistValue(std::move(pages));
    RaiseLastestCustomPageID(*id);
}

void UnitConfig::GetCustomPageConfig(long n, std::string* name, double* width, double* height, int8_t* unit)
{
    const PlistArray* pages = CustomPages();
    if (!pages)
        return;
    const char* fn = "UnitConfig::GetCustomPageConfig";
    if (n < 1 || n > static_cast<long>(pages->size())) {
        LogPageRange(fn);
        return;
    }
    lists::ReadCustomPageEntry(fn, (*pages)[n - 1], name, width, height, unit);
}

int32_t UnitConfig::LastestCustomPageID() { return gLastestCustomPageID; }

void UnitConfig::RaiseLastestCustomPageID(int32_t id)
{
    if (id > gLastestCustomPageID)
        gLastestCustomPageID = id;
}

} // namespace qv::settings
