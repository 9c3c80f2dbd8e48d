/*
 * Extends an image entry with corners, result size and skew, converting them to and from a
 * dictionary after the base class has handled its own part. One corner table serves reading,
 * writing and copying, so the three stay in step. dictImageInfo writes a full Rect each time,
 * which meets readDictionary's demand for all eight corners.
 */
#include "scan/crop/MutilCropImageInfo.h"

namespace qv {
namespace {

struct CornerKey {
    const char* key;
    uint32_t MutilCropImageInfo::*field;
};
constexpr CornerKey kCorners[] = {
    {"left upperX", &MutilCropImageInfo::u32LeftUpperX},     {"left upperY", &MutilCropImageInfo::u32LeftUpperY},
    {"left bottomX", &MutilCropImageInfo::u32LeftBottomX},   {"left bottomY", &MutilCropImageInfo::u32LeftBottomY},
    {"right upperX", &MutilCropImageInfo::u32RightUpperX},   {"right upperY", &MutilCropImageInfo::u32RightUpperY},
    {"right bottomX", &MutilCropImageInfo::u32RightBottomX}, {"right bottomY", &MutilCropImageInfo::u32RightBottomY},
};

} // namespace

bool MutilCropImageInfo::readDictionary(const platform::PlistDictionary& dict)
{
    ImageInfo::readDictionary(dict);
    if (auto it = dict.find("Rect"); it != dict.end() && it->second.isDictionary()) {
        for (const CornerKey& c : kCorners) {
            auto v = NumberOf(*it->second.dictionary(), c.key);
            // Corners stored before the failure stay set, so the caller has to discard an entry
            // that returned false.
            if (!v)
                return false;
            this->*c.field = uint32_t(*v);
        }
    }
    if (auto v = NumberOf(dict, "Paper Result Size"))
        u64PaperResultSize = uint64_t(*v);
    if (auto it = dict.find("Skew"); it != dict.end() && it->second.isNumber())
        dblSkew = *it->second.real();
    return true;
}

platform::PlistDictionary MutilCropImageInfo::dictRect() const
{
    platform::PlistDictionary rect;
    // Written as signed 32-bit values: 0xFFFFFFF6 becomes -10, and the cast in readDictionary
    // turns -10 back into 0xFFFFFFF6.
    for (const CornerKey& c : kCorners)
        rect[c.key] = platform::PlistValue(int64_t(int32_t(this->*c.field)));
    return rect;
}

platform::PlistDictionary MutilCropImageInfo::dictImageInfo() const
{
    platform::PlistDictionary d = ImageInfo::dictImageInfo();
    d["Rect"] = platform::PlistValue(dictRect());
    d["Paper Result Size"] = platform::PlistValue(int64_t(u64PaperResultSize));
    d["Skew"] = platform::PlistValue(dblSkew);
    return d;
}

// Shared by this clone and CutImageInfo's, which each create their own type first. A field added
// outside the corner table needs a line here, or clones lose it.
void MutilCropImageInfo::copyInto(MutilCropImageInfo& to) const
{
    for (const CornerKey& c : kCorners)
        to.*c.field = this->*c.field;
    to.u64PaperResultSize = u64PaperResultSize;
    to.dblSkew = dblSkew;
    to.strOrgImagePath = strOrgImagePath;
    to.strCropImagePath = strCropImagePath;
    to.strPreviewImagePath = strPreviewImagePath;
    to.strCardModeImagePath = strCardModeImagePath;
    to.bHasTallovexBigPage = bHasTallovexBigPage;
}

std::unique_ptr<ImageInfo> MutilCropImageInfo::clone() const
{
    auto copy = std::make_unique<MutilCropImageInfo>();
    copyInto(*copy);
    return copy;
}

} // namespace qv
