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

const char* const kKeys[] = {"Custom Pagesize Name", "Width", "Height", "Unit", "Custom Pagesize ID"};
constexpr int kName = 0, kWidth = 1, kHeight = 2, kUnit = 3, kId = 4;
constexpr int kMaxPages = 10;

struct Bounds {
    int64_t minW, maxW, minH, maxH;
};

struct Family {
    bool overhead;
    uint32_t key;
    Bounds inch, mm; // the value times 1000, truncated
};

const Family kPlain{false, kCustomPagesizes, {999, 8501, 999, 14171}, {25399, 216001, 25399, 360001}};
const Family kOverhead{true, kCustomPagesizesW730, {999, 11811, 999, 17001}, {25399, 300001, 25399, 432001}};

// Without a UI coordinator the highest id handed out is kept here.
int32_t gLatestFallback[2] = {0, 0};

int32_t LatestId(const Family& f)
{
    return g_pUIController ? g_pUIController->latestCustomPageID(f.overhead) : gLatestFallback[f.overhead];
}

void RaiseLatestId(const Family& f, int32_t id)
{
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

std::optional<int32_t> Int32Of(const PlistValue* v)
{
    if (!v || !v->isNumber())
        return std::nullopt;
    auto i = v->integer();
    if (!i || *i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*i);
}

std::optional<int32_t> IdOf(const PlistValue& entry) { return Int32Of(entry.find(kKeys[kId])); }

bool Within(double v, int64_t lo, int64_t hi)
{
    if (!std::isfinite(v) || std::fabs(v) > 1e12)
        return false;
    int64_t t = static_cast<int64_t>(v * 1000.0);
    return t >= lo && t <= hi;
}

bool IsValidEntry(const Family& f, const PlistValue& e)
{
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
    if (!u || (*u != 0 && *u != 1) || (id && !Int32Of(id)))
        return false;
    const Bounds& b = *u == 1 ? f.mm : f.inch;
    return Within(*w->real(), b.minW, b.maxW) && Within(*h->real(), b.minH, b.maxH);
}

void Set(const Family& f, long n, const std::string* name, double width, double height, int8_t unit)
{
    PlistValue* d = Dict(f);
    if (!d)
        return;
    const PlistArray* current = Pages(f);
    PlistArray pages = current ? *current : PlistArray{};
    long index = n - 1, count = static_cast<long>(pages.size());
    if (index < 0 || index > count || index > kMaxPages - 1) {
        ListsTextLog("NConfigMethods::SetCustomPageConfig", "Out of custom pages array range");
        return;
    }
    int32_t id = 100;
    if (index < count) {
        std::optional<int32_t> old = IdOf(pages[index]);
        if (!old)
            return;
        id = *old;
    } else if (!pages.empty()) {
        // Above every id of the list and every id handed out, so that no two sizes share one.
        int32_t highest = LatestId(f);
        for (const PlistValue& e : pages)
            highest = std::max(highest, IdOf(e).value_or(0));
        id = highest + 1;
    }
    PlistValue entry = PlistValue::MakeDictionary();
    if (name)
        entry.set(kKeys[kName], PlistValue(*name));
    entry.set(kKeys[kWidth], PlistValue(width));
    entry.set(kKeys[kHeight], PlistValue(height));
    entry.set(kKeys[kUnit], PlistValue(static_cast<int>(unit)));
    entry.set(kKeys[kId], PlistValue(static_cast<int>(id)));
    if (index < count)
        pages[index] = std::move(entry);
    else
        pages.push_back(std::move(entry));
    NConfigMethods::SetConfigObject(f.key, PlistValue(std::move(pages)), d);
    RaiseLatestId(f, id);
}

void Get(const Family& f, long n, std::string* name, double* width, double* height, int8_t* unit)
{
    const PlistArray* pages = Pages(f);
    if (!pages)
        return;
    const char* fn = "NConfigMethods::GetCustomPageConfig";
    if (n < 1 || n > static_cast<long>(pages->size())) {
        ListsTextLog(fn, "Out of custom pages array range");
        return;
    }
    const PlistValue& e = (*pages)[n - 1];
    if (!e.isDictionary()) {
        ListsTextLog(fn, "dict can't be got");
        return;
    }
    const PlistValue* v = e.find(kKeys[kName]);
    if (!v || !v->isString()) {
        ListsTextLog(fn, "strPageName can't be got");
        return;
    }
    if (name)
        *name = *v->string();
    v = e.find(kKeys[kWidth]);
    if (!v || !v->isNumber()) {
        ListsTextLog(fn, "numPageHorizontal can't be got");
        return;
    }
    if (width)
        *width = *v->real();
    v = e.find(kKeys[kHeight]);
    if (!v || !v->isNumber()) {
        ListsTextLog(fn, "numPageVertical can't be got");
        return;
    }
    if (height)
        *height = *v->real();
    v = e.find(kKeys[kUnit]);
    if (!v || !v->isNumber()) {
        ListsTextLog(fn, "numPageSizeUnit can't be got");
        return;
    }
    if (unit)
        *unit = static_cast<int8_t>(v->integer().value_or(0));
}

int IndexById(const Family& f, long id)
{
    const PlistArray* pages = Pages(f);
    if (id < 100 || !pages)
        return 0;
    for (size_t i = 0; i < pages->size(); ++i) {
        std::optional<int32_t> e = IdOf((*pages)[i]);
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
    bool changed = false, dropped = false;
    for (const PlistValue& e : *v->array()) {
        if (static_cast<int>(kept.size()) < kMaxPages && IsValidEntry(f, e))
            kept.push_back(e);
        else
            dropped = true;
    }
    std::set<int32_t> used;
    for (const PlistValue& e : kept)
        if (auto id = IdOf(e))
            used.insert(*id);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].find(kKeys[kId]))
            continue;
        int32_t id = static_cast<int32_t>(i + 100);
        if (used.count(id))
            id = *used.rbegin() + 1;
        used.insert(id);
        kept[i].set(kKeys[kId], PlistValue(static_cast<int>(id)));
        changed = true;
    }
    if (!changed && !dropped)
        return kQVSuccess;
    *v = PlistValue(std::move(kept));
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

} // namespace qv::settings
