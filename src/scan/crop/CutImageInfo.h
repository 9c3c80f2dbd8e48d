// A piece cut from a face: a document entry with its place in the job's output.
#pragma once

#include "scan/crop/MutilCropImageInfo.h"

namespace qv {

class CutImageInfo : public MutilCropImageInfo {
public:
    // "Image Index" when it is a number, else 0xFFFFFFFF.
    bool readDictionary(const platform::PlistDictionary& dict) override;
    platform::PlistDictionary dictImageInfo() const override;
    std::unique_ptr<ImageInfo> clone() const override;

    uint32_t u32ImageIndex = 0;
};

} // namespace qv
