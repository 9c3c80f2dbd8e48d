// A book page of a face: which part of the spread it is, the book-model file of the sheet
// and its place in the job's output order. Archives itself (keyed archive) for the deep
// copy that dividing a page makes.
#pragma once

#include <optional>

#include "scan/crop/ImageInfo.h"

namespace qv {

class BookImageInfo : public ImageInfo {
public:
    bool readDictionary(const platform::PlistDictionary& dict) override;
    platform::PlistDictionary dictImageInfo() const override;
    // copyWithZone: — all nine fields.
    std::unique_ptr<ImageInfo> clone() const override;

    // compareUseImageIndex: — the sort order of book pages.
    static bool LessByImageIndex(const BookImageInfo& a, const BookImageInfo& b)
    {
        return a.u32ImageIndex < b.u32ImageIndex;
    }

    // encodeWithCoder: / initWithCoder: through the keyed archive; the card-mode image
    // path is not archived.
    platform::PlistData archive() const;
    static std::optional<BookImageInfo> Unarchive(const platform::PlistData& bytes);

    uint8_t u8ImagePositionType = 0; // 0 the spread, 1 the left page, 2 the right page
    std::string strBookModelInfoPath;
    uint32_t u32ImageIndex = 0;
};

} // namespace qv
