// Helpers shared by the list operations of the settings store; not for other layers.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "platform/plist/PlistValue.h"
#include "settings/NConfigInternal.h"
#include "settings/NConfigMethods.h"
#include "settings/PreferencesDomain.h"

namespace qv::settings::lists {

inline constexpr const char* kOverheadName = "Settings For HW400";
inline constexpr uint32_t kCustomAppIndex = 85;

inline PreferencesDomain& Prefs() { return PreferencesDomain::Application(); }

// The array under key in the sheet-fed dictionary; nullptr when the store is closed or
// the key holds no array.
inline platform::PlistArray* SheetFedArray(uint32_t key)
{
    PlistValue* v = gPropertyListJ2XXX ? NConfigMethods::GetConfigObject(key, gPropertyListJ2XXX) : nullptr;
    return v ? v->array() : nullptr;
}

// Record n (1-based) of that array when it is a dictionary.
inline const PlistValue* SheetFedRecord(uint32_t key, long n)
{
    platform::PlistArray* a = SheetFedArray(key);
    if (!a || n < 1 || n > static_cast<long>(a->size()) || !(*a)[n - 1].isDictionary())
        return nullptr;
    return &(*a)[n - 1];
}

// Replaces element index of list, or appends value when index is the list's size.
inline void PutAt(platform::PlistArray& list, long index, PlistValue value)
{
    if (index < static_cast<long>(list.size()))
        list[static_cast<size_t>(index)] = std::move(value);
    else
        list.push_back(std::move(value));
}

// A stored location names something on disk; an empty one never does.
inline bool PathExists(const std::filesystem::path& p)
{
    std::error_code ec;
    return !p.empty() && std::filesystem::exists(p, ec);
}

// A number that fits 32 bits; nullopt for anything else.
inline std::optional<int32_t> Int32Of(const PlistValue* v)
{
    if (!v || !v->isNumber())
        return std::nullopt;
    auto i = v->integer();
    if (!i || *i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*i);
}

// The value times 1000, truncated, lies in [lo, hi]; a value too large to scale never does.
inline bool WithinThousandths(double value, int64_t lo, int64_t hi)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e12)
        return false;
    int64_t t = static_cast<int64_t>(value * 1000.0);
    return t >= lo && t <= hi;
}

// The keys of one stored custom paper size.
inline constexpr const char* kCustomPageNameKey = "Custom Pagesize Name";
inline constexpr const char* kCustomPageWidthKey = "Width";
inline constexpr const char* kCustomPageHeightKey = "Height";
inline constexpr const char* kCustomPageUnitKey = "Unit";
inline constexpr const char* kCustomPageIdKey = "Custom Pagesize ID";

// Copies the fields of one stored custom paper size to the outputs given, in the order
// name, width, height, unit; stops at the first one missing or of the wrong type, with a
// line naming it under function.
void ReadCustomPageEntry(const char* function, const PlistValue& entry, std::string* name, double* width,
                         double* height, int8_t* unit);
// Gives each custom paper size without an id one: 100 plus its position, or one above the
// highest id in use when that is taken, so that no id repeats. True when any was given.
bool SupplyCustomPageIds(platform::PlistArray& pages);
// Puts a custom paper size at index of pages (0-based; the size of pages appends) and
// answers its id: a replaced size keeps its id (nullopt, nothing changed, when it has
// none); a new one gets 100 in an empty list, else one above every id of the list and
// above latest, the highest id handed out.
std::optional<int32_t> PutCustomPageEntry(platform::PlistArray& pages, long index, int32_t latest,
                                          const std::string* name, double width, double height, int8_t unit);

inline std::optional<int32_t> Int32Field(const PlistValue* record, const std::string& key)
{
    const PlistValue* v = record ? record->find(key) : nullptr;
    if (!v || !v->isNumber())
        return std::nullopt;
    return static_cast<int32_t>(v->integer().value_or(0));
}

inline std::optional<std::string> StringField(const PlistValue* record, const std::string& key)
{
    const PlistValue* v = record ? record->find(key) : nullptr;
    if (!v || !v->isString())
        return std::nullopt;
    return *v->string();
}

} // namespace qv::settings::lists
