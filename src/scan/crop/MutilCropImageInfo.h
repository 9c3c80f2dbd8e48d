// A document cropped from a face: its four corners in the scanned page, the size value
// of the result and its skew, beside the files of an image entry.
#pragma once

#include "scan/crop/ImageInfo.h"

namespace qv {

class MutilCropImageInfo : public ImageInfo {
public:
    // A "Rect" dictionary whose corners are not all numbers fails the entry; an absent
    // "Rect", or one that is no dictionary, leaves the corners 0.
    bool readDictionary(const platform::PlistDictionary& dict) override;
    platform::PlistDictionary dictImageInfo() const override;
    // copyWithZone: — every field but the result-file path.
    std::unique_ptr<ImageInfo> clone() const override;

    uint32_t u32LeftUpperX = 0, u32LeftUpperY = 0;
    uint32_t u32RightUpperX = 0, u32RightUpperY = 0;
    uint32_t u32RightBottomX = 0, u32RightBottomY = 0;
    uint32_t u32LeftBottomX = 0, u32LeftBottomY = 0;
    uint64_t u64PaperResultSize = 0;
    double dblSkew = 0;

protected:
    void copyInto(MutilCropImageInfo& to) const;

private:
    platform::PlistDictionary dictRect() const;
};

} // namespace qv
