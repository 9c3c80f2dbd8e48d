// One cropped image of a crop-info file: the files that belong to it. The base of the
// document, cut-piece and book-page entries, each of which adds its keys to the image
// dictionary. Plain objects; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/plist/PlistValue.h"

namespace qv {

class ImageInfo {
public:
    virtual ~ImageInfo() = default;

    // initWithDictionary: — paths only when they are strings, the flag only when a number;
    // never fails.
    virtual bool readDictionary(const platform::PlistDictionary& dict);
    // dictImageInfo — empty paths are not written; the flag always is.
    virtual platform::PlistDictionary dictImageInfo() const;
    virtual std::unique_ptr<ImageInfo> clone() const = 0;

    std::string strOrgImagePath;
    std::string strCropImagePath;
    std::string strPreviewImagePath;
    std::string strResultFilePath;
    std::string strCardModeImagePath;
    int8_t bHasTallovexBigPage = 0;
};

// Number fields of image dictionaries: a number (integer or real) or nothing.
std::optional<int64_t> NumberOf(const platform::PlistDictionary& dict, const char* key);

} // namespace qv
