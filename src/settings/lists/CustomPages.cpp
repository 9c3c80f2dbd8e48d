/*
 * Keeps two separate lists of up to ten custom page sizes. Each public function comes in a plain
 * and a W730 form, and both pass a Family to the same helper, which takes the dictionary, key and
 * size limits from it. A size is addressed by its 1-based position but also carries an id,
 * starting at 100, that survives edits and the removal of other sizes. The functions in the lists
 * namespace work on a bare array or entry, so their caller supplies the highest id handed out and
 * stores the result.
 */
#include "settings/lists/CustomPages.h"

#include <cmath>
#include <limits>
#include <set>

#include "core/services/UIControllerServices.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/lists/ListsInternal.h"
#include "settings/lists/ListsLog.h"

namespace qv::settings {

using platform::PlistArray;
using platform::PlistValue;

namespace {

// The order must match the index constants below, which are also the kind numbers that KeyString
// accepts.
const char* const kKeys[] = {lists::kCustomPageNameKey, lists::kCustomPageWidthKey, lists::kCustomPageHeightKey,
                             lists::kCustomPageUnitKey, lists::kCustomPageIdKey};
constexpr int kName = 0, kWidth = 1, kHeight = 2, kUnit = 3, kId = 4;
constexpr int kMaxPages = 10;

struct Bounds {
    int64_t minW, maxW, minH, maxH;
};

// Everything that differs between the two lists is held here, so the helpers need no branches of
// their own for the limits or the key.
struct Family {
    bool overhead;
    uint32_t key;
    Bounds inch, mm; // the value times 1000, truncated
};

// Each set reads minimum width, maximum width, minimum height, maximum height: 8501 stands for
// 8.501 inches and 216001 for 216.001 millimetres.
const Family kPlain{false, kCustomPagesizes, {999, 8501, 999, 14171}, {25399, 216001, 25399, 360001}};
const Family kOverhead{true, kCustomPagesizesW730, {999, 11811, 999, 17001}, {25399, 300001, 25399, 432001}};

// Without a UI coordinator the highest id handed out is kept here.
int32_t gLatestFallback[2] = {0, 0};

int32_t LatestId(const Family& f)
{
    // The overhead flag serves as the array index, false for 0 and true for 1.
    return g_pUIController ? g_pUIController->latestCustomPageID(f.overhead) : gLatestFallback[f.overhead];
}

void RaiseLatestId(const Family& f, int32_t id)
{
    // The mark only rises, so replacing an older size with a low id does not bring it down.
    if (id <= LatestId(f))
        return;
    if (g_pUIController)
        g_pUIController->setLatestCustomPageID(f.overhead, id);
    else
        gLatestFallback[f.overhead] = id;
}

PlistValue* Dict(const Family& f) { return f.overhead ? gPropertyListW730 : gPropertyList; }

PlistArray* Pages(const Family& f)
{
    PlistValue* d = Dict(f);
    PlistValue* v = d ? NConfigMethods::GetConfigObject(f.key, d) : nullptr;
    return v ? v->array() : nullptr;
}

using lists::Int32Of;
using lists::WithinThousandths;

std::optional<int32_t> IdOf(const PlistValue& entry) { return Int32Of(entry.find(kKeys[kId])); }

bool IsValidEntry(const Family& f, const PlistValue& e)
{
    // Four entries are enough because the id may be missing; name, width, height and unit are each
    // required below.
    if (!e.isDictionary() || e.dictionary()->size() < 4)
        return false;
    const PlistValue* name = e.find(kKeys[kName]);
    const PlistValue* w = e.find(kKeys[kWidth]);
    const PlistValue* h = e.find(kKeys[kHeight]);
    const PlistValue* unit = e.find(kKeys[kUnit]);
    const PlistValue* id = e.find(kKeys[kId]);
    if (!name || !name->isString() || Utf8Length(*name->string()) > 62)
        return false;
    if (!w || !h || !w->isNumber() || !h->isNumber())
        return false;
    std::optional<int32_t> u = Int32Of(unit);
    // The unit must be 0 or 1. A missing id passes, since SupplyCustomPageIds fills it in later,
    // but one that is present and unreadable fails the entry.
    if (!u || (*u != 0 && *u != 1) || (id && !Int32Of(id)))
        return false;
    // Unit 1 is checked against the millimetre limits and unit 0 against the inch limits.
    const Bounds& b = *u == 1 ? f.mm : f.inch;
    return WithinThousandths(*w->real(), b.minW, b.maxW) && WithinThousandths(*h->real(), b.minH, b.maxH);
}

void Set(const Family& f, long n, const std::string* name, double width, double height, int8_t unit)
{
    PlistValue* d = Dict(f);
    if (!d)
        return;
    const PlistArray* current = Pages(f);
    // A copy is edited, so a refused position or a failed put leaves the stored list unchanged.
    PlistArray pages = current ? *current : PlistArray{};
    long index = n - 1, count = static_cast<long>(pages.size());
    // A position one past the end adds a size: with three sizes, n may be 1 to 4, and never more
    // than 10.
    if (index < 0 || index > count || index > kMaxPages - 1) {
        ListsTextLog("NConfigMethods::SetCustomPageConfig", "Out of custom pages array range");
        return;
    }
    const std::optional<int32_t> id = lists::PutCustomPageEntry(pages, index, LatestId(f), name, width, height, unit);
    // No id comes back when the size being replaced has no readable id of its own; nothing is
    // stored then.
    if (!id)
        return;
    NConfigMethods::SetConfigObject(f.key, PlistValue(std::move(pages)), d);
    // Recorded after storing, so that the next new size gets a higher id even if this one is
    // deleted meanwhile.
    RaiseLatestId(f, *id);
}

void Get(const Family& f, long n, std::string* name, double* width, double* height, int8_t* unit)
{
    const PlistArray* pages = Pages(f);
    if (!pages)
        return;
    const char* fn = "NConfigMethods::GetCustomPageConfig";
    // A position outside the list is logged and the outputs keep their values; a missing list
    // returns without a log line.
    if (n < 1 || n > static_cast<long>(pages->size())) {
        ListsTextLog(fn, "Out of custom pages array range");
        return;
    }
    lists::ReadCustomPageEntry(fn, (*pages)[n - 1], name, width, height, unit);
}

int IndexById(const Family& f, long id)
{
    const PlistArray* pages = Pages(f);
    // Custom ids start at 100, so a smaller one cannot match. 0 means not found, as positions
    // start at 1.
    if (id < 100 || !pages)
        return 0;
    for (size_t i = 0; i < pages->size(); ++i) {
        std::optional<int32_t> e = IdOf((*pages)[i]);
        // An entry without a readable id ends the search, even if a later entry would match.
        if (!e)
            return 0;
        if (*e == id)
            return static_cast<int>(i + 1);
    }
    return 0;
}

int IdByIndex(const Family& f, long n)
{
    const PlistArray* pages = Pages(f);
    if (!pages || n < 1 || n > static_cast<long>(pages->size()))
        return 0;
    return IdOf((*pages)[n - 1]).value_or(0);
}

void Delete(const Family& f, long n)
{
    PlistArray* pages = Pages(f);
    // Later sizes move down one position but keep their ids. The highest id is not lowered: after
    // 102 is deleted from 100, 101 and 102, the next new size gets 103.
    if (pages && n >= 1 && n <= static_cast<long>(pages->size()))
        pages->erase(pages->begin() + (n - 1));
}

QVResult Verify(const Family& f)
{
    PlistValue* d = Dict(f);
    PlistValue* v = d ? NConfigMethods::GetConfigObject(f.key, d) : nullptr;
    if (!v || !v->isArray())
        return kQVSuccess;
    // A damaged size costs only that size; the user's other sizes stay.
    PlistArray kept;
    bool dropped = false;
    for (const PlistValue& e : *v->array()) {
        // The limit counts the sizes kept so far, so a damaged one does not use up a place.
        if (static_cast<int>(kept.size()) < kMaxPages && IsValidEntry(f, e))
            kept.push_back(e);
        else
            dropped = true;
    }
    // Ids are supplied after the damaged sizes are gone, as a new id is derived from the position
    // in the remaining list.
    const bool changed = lists::SupplyCustomPageIds(kept);
    if (!changed && !dropped)
        return kQVSuccess;
    *v = PlistValue(std::move(kept));
    // Only newly supplied ids are saved at once; a list that merely lost entries is replaced in
    // memory.
    if (changed) {
        // The save takes the current family's list: make it this family's for the moment.
        detail::CurrentFamilyGuard guard;
        gPropertyList = d;
        NConfigMethods::SaveConfig(f.key);
    }
    return kQVSuccess;
}

std::optional<std::string> KeyString(short kind)
{
    return kind >= 0 && kind <= kId ? std::optional<std::string>(kKeys[kind]) : std::nullopt;
}

} // namespace

std::optional<std::string> GetCustomPageKeyString(short kind) { return KeyString(kind); }
std::optional<std::string> GetCustomPageKeyStringW730(short kind) { return KeyString(kind); }

void SetCustomPageConfig(long n, const std::string* name, double w, double h, int8_t unit)
{
    Set(kPlain, n, name, w, h, unit);
}
void SetCustomPageConfigW730(long n, const std::string* name, double w, double h, int8_t unit)
{
    Set(kOverhead, n, name, w, h, unit);
}
void GetCustomPageConfig(long n, std::string* name, double* w, double* h, int8_t* unit)
{
    Get(kPlain, n, name, w, h, unit);
}
void GetCustomPageConfigW730(long n, std::string* name, double* w, double* h, int8_t* unit)
{
    Get(kOverhead, n, name, w, h, unit);
}
int GetCustomPagesCount()
{
    const PlistArray* p = Pages(kPlain);
    return p ? static_cast<int>(p->size()) : 0;
}
int GetCustomPagesCountW730()
{
    const PlistArray* p = Pages(kOverhead);
    return p ? static_cast<int>(p->size()) : 0;
}
int GetCustomPageSizeIndexByID(long id) { return IndexById(kPlain, id); }
int GetCustomPageSizeIndexByIDW730(long id) { return IndexById(kOverhead, id); }
int GetCustomPageSizeIDByIndex(long n) { return IdByIndex(kPlain, n); }
int GetCustomPageSizeIDByIndexW730(long n) { return IdByIndex(kOverhead, n); }
void DeleteCustomPage(long n) { Delete(kPlain, n); }
void DeleteCustomPageW730(long n) { Delete(kOverhead, n); }
QVResult VerifyValidateCustomPages() { return Verify(kPlain); }
QVResult VerifyValidateCustomPagesW730() { return Verify(kOverhead); }

namespace lists {

// Outputs are filled in order and reading stops at the first missing item, so an entry without a
// height still delivers its name and width. A null output is skipped, but its item is checked all
// the same.
void ReadCustomPageEntry(const char* function, const PlistValue& entry, std::string* name, double* width,
                         double* height, int8_t* unit)
{
    if (!entry.isDictionary()) {
        ListsTextLog(function, "dict can't be got");
        return;
    }
    const PlistValue* v = entry.find(kCustomPageNameKey);
    if (!v || !v->isString()) {
        ListsTextLog(function, "strPageName can't be got");
        return;
    }
    if (name)
        *name = *v->string();
    // The numbers: the key, the output and the name the line gives when it is missing.
    struct Number {
        const char* key;
        double* out;
        const char* missing;
    };
    const Number numbers[] = {{kCustomPageWidthKey, width, "numPageHorizontal can't be got"},
                              {kCustomPageHeightKey, height, "numPageVertical can't be got"}};
    for (const Number& n : numbers) {
        v = entry.find(n.key);
        if (!v || !v->isNumber()) {
            ListsTextLog(function, n.missing);
            return;
        }
        if (n.out)
            *n.out = *v->real();
    }
    v = entry.find(kCustomPageUnitKey);
    if (!v || !v->isNumber()) {
        ListsTextLog(function, "numPageSizeUnit can't be got");
        return;
    }
    // A number with no integer value is read as unit 0.
    if (unit)
        *unit = static_cast<int8_t>(v->integer().value_or(0));
}

bool SupplyCustomPageIds(PlistArray& pages)
{
    // All ids present are gathered before the first is handed out, so that an early entry cannot
    // take the id of a later one.
    std::set<int32_t> used;
    for (const PlistValue& e : pages)
        if (auto id = Int32Of(e.find(kCustomPageIdKey)))
            used.insert(*id);
    bool supplied = false;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Any value under the id key counts as present, readable or not.
        if (pages[i].find(kCustomPageIdKey))
            continue;
        // The first choice is the position plus 100. If the first of two sizes has id 101 and the
        // second none, the second would get 101 as well, so it takes the highest used id plus one,
        // 102.
        int32_t id = static_cast<int32_t>(i + 100);
        if (used.count(id))
            id = *used.rbegin() + 1;
        // Added at once, so that the next entry without an id avoids this one too.
        used.insert(id);
        pages[i].set(kCustomPageIdKey, PlistValue(static_cast<int>(id)));
        supplied = true;
    }
    return supplied;
}

// Expects an index from 0 to the list size, which the caller checks. Returns the id the size now
// has, so that the caller can raise its highest id.
std::optional<int32_t> PutCustomPageEntry(PlistArray& pages, long index, int32_t latest, const std::string* name,
                                          double width, double height, int8_t unit)
{
    const long count = static_cast<long>(pages.size());
    // The first size of an empty list gets 100 whatever ids were handed out before.
    int32_t id = 100;
    if (index < count) {
        // A replaced size keeps its id, so references to it by id go on working. Without a
        // readable id the array is left untouched.
        std::optional<int32_t> old = Int32Of(pages[index].find(kCustomPageIdKey));
        if (!old)
            return std::nullopt;
        id = *old;
    } else if (!pages.empty()) {
        // Above every id of the list and every id handed out, so that no two sizes share one.
        int32_t highest = latest;
        for (const PlistValue& e : pages)
            highest = std::max(highest, Int32Of(e.find(kCustomPageIdKey)).value_or(0));
        // With 100 and 103 in the list and 105 handed out earlier, the new size gets 106.
        id = highest + 1;
    }
    PlistValue entry = PlistValue::MakeDictionary();
    // A null name leaves the key out altogether; it does not store an empty string.
    if (name)
        entry.set(kCustomPageNameKey, PlistValue(*name));
    entry.set(kCustomPageWidthKey, PlistValue(width));
    entry.set(kCustomPageHeightKey, PlistValue(height));
    entry.set(kCustomPageUnitKey, PlistValue(static_cast<int>(unit)));
    entry.set(kCustomPageIdKey, PlistValue(static_cast<int>(id)));
    PutAt(pages, index, std::move(entry));
    return id;
}

} // namespace lists

} // namespace qv::settings
