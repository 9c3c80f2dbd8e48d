/*
 * Checks event codes and keywords, derives a receiver's object path from its bus name, and reads
 * typed parameters out of a dictionary. The readers report an absent key, a wrong type and a value
 * out of bounds alike, as an empty result.
 */
#include "platform/events/AppEvent.h"

#include <limits>

namespace qv::platform {

EventTarget EventTargetForName(std::string_view busName)
{
    std::string path = "/";
    for (char c : busName)
        path += c == '.' ? '/' : c;
    return {std::string(busName), path};
}

bool IsEventCode(std::string_view code)
{
    if (code.size() != 4 || (code[0] >= '0' && code[0] <= '9'))
        return false;
    for (char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool IsEventKeyword(std::string_view keyword)
{
    if (keyword.size() != 4)
        return false;
    // Bytes above 0x7F fail whether char is signed or not: they compare as negative or as greater
    // than 0x7E.
    for (char c : keyword)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

std::optional<int32_t> EventInt32(const PlistDictionary& params, std::string_view keyword)
{
    auto it = params.find(keyword);
    if (it == params.end() || !it->second.isInteger())
        return std::nullopt;
    int64_t v = *it->second.integer();
    // Tested on the 64-bit value, before the cast can change it: 2147483647 passes, 2147483648
    // gives nullopt.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

const std::string* EventText(const PlistDictionary& params, std::string_view keyword, size_t maxBytes)
{
    auto it = params.find(keyword);
    if (it == params.end())
        return nullptr;
    const std::string* s = it->second.string();
    // The limit is inclusive and counts bytes, so text with multi-byte characters reaches it
    // sooner.
    return s && s->size() <= maxBytes ? s : nullptr;
}

const PlistData* EventRecord(const PlistDictionary& params, std::string_view keyword, size_t size)
{
    auto it = params.find(keyword);
    if (it == params.end())
        return nullptr;
    const PlistData* d = it->second.data();
    return d && d->size() == size ? d : nullptr;
}

} // namespace qv::platform
