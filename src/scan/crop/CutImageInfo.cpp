/*
 * Adds one index to the inherited entry and extends its reading, writing and cloning; a failed
 * base read fails this one before the index is touched.
 */
#include "scan/crop/CutImageInfo.h"

namespace qv {

bool CutImageInfo::readDictionary(const platform::PlistDictionary& dict)
{
    if (!MutilCropImageInfo::readDictionary(dict))
        return false;
    u32ImageIndex = uint32_t(NumberOf(dict, "Image Index").value_or(0xFFFFFFFF));
    return true;
}

platform::PlistDictionary CutImageInfo::dictImageInfo() const
{
    platform::PlistDictionary d = MutilCropImageInfo::dictImageInfo();
    d["Image Index"] = platform::PlistValue(int64_t(u32ImageIndex));
    return d;
}

std::unique_ptr<ImageInfo> CutImageInfo::clone() const
{
    // The inherited clone would create the base type and drop the index.
    auto copy = std::make_unique<CutImageInfo>();
    copyInto(*copy);
    copy->u32ImageIndex = u32ImageIndex;
    return copy;
}

} // namespace qv
