/*
 * Moves an entry's paths and flag between its fields and a dictionary, with kPaths deciding in
 * both directions which key belongs to which field. Reading overwrites only what the dictionary
 * supplies, so a reused object keeps its older values for the rest.
 */
#include "scan/crop/ImageInfo.h"

namespace qv {
namespace {

struct PathKey {
    const char* key;
    std::string ImageInfo::*field;
};
constexpr PathKey kPaths[] = {
    {"Original Image Path", &ImageInfo::strOrgImagePath},
    {"Crop Image Path", &ImageInfo::strCropImagePath},
    {"Preview Image Path", &ImageInfo::strPreviewImagePath},
    {"Result File Path", &ImageInfo::strResultFilePath},
    {"Card Mode Image Path", &ImageInfo::strCardModeImagePath},
};

} // namespace

std::optional<int64_t> NumberOf(const platform::PlistDictionary& dict, const char* key)
{
    auto it = dict.find(key);
    if (it == dict.end())
        return std::nullopt;
    // The flag is written as a boolean, so booleans must count as numbers here for it to be read
    // back: true gives 1.
    if (it->second.isBoolean())
        return *it->second.boolean() ? 1 : 0;
    return it->second.integer();
}

bool ImageInfo::readDictionary(const platform::PlistDictionary& dict)
{
    for (const PathKey& p : kPaths)
        if (auto it = dict.find(p.key); it != dict.end() && it->second.isString())
            this->*p.field = *it->second.string();
    if (auto flag = NumberOf(dict, "Has Tallovex Big Page"))
        bHasTallovexBigPage = int8_t(*flag);
    return true;
}

platform::PlistDictionary ImageInfo::dictImageInfo() const
{
    platform::PlistDictionary d;
    for (const PathKey& p : kPaths)
        if (!(this->*p.field).empty())
            d[p.key] = platform::PlistValue(this->*p.field);
    d["Has Tallovex Big Page"] = platform::PlistValue(bHasTallovexBigPage != 0);
    return d;
}

} // namespace qv
