// Helpers shared by the list operations of the settings store; not for other layers.
#pragma once

#include <optional>
#include <string>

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
