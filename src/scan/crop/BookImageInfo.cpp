/*
 * Converts a book page to and from two stored forms. The dictionary form adds the page's own keys
 * to those of ImageInfo, while the archive form writes eight fields into a keyed object. Each
 * writer and its reader must use the same key names, because a key that is not found is replaced
 * by a default and raises no error.
 */
#include "scan/crop/BookImageInfo.h"

#include "platform/plist/KeyedArchive.h"

namespace qv {

using platform::PlistValue;

bool BookImageInfo::readDictionary(const platform::PlistDictionary& dict)
{
    ImageInfo::readDictionary(dict);
    // A missing position type keeps the value the object already has, 0 in a new one.
    if (auto v = NumberOf(dict, "Image Position Type"))
        u8ImagePositionType = uint8_t(*v);
    if (auto it = dict.find("Book Model Info"); it != dict.end() && it->second.isString())
        strBookModelInfoPath = *it->second.string();
    // A missing index becomes the largest 32-bit value, so LessByImageIndex sorts such a page
    // behind those with lower indexes.
    u32ImageIndex = uint32_t(NumberOf(dict, "Image Index").value_or(0xFFFFFFFF));
    return true;
}

platform::PlistDictionary BookImageInfo::dictImageInfo() const
{
    platform::PlistDictionary d = ImageInfo::dictImageInfo();
    d["Image Position Type"] = PlistValue(int64_t(u8ImagePositionType));
    if (!strBookModelInfoPath.empty())
        d["Book Model Info"] = PlistValue(strBookModelInfoPath);
    // Widening to 64 bits keeps 0xFFFFFFFF positive, as 4294967295, and it reads back unchanged.
    d["Image Index"] = PlistValue(int64_t(u32ImageIndex));
    return d;
}

std::unique_ptr<ImageInfo> BookImageInfo::clone() const { return std::make_unique<BookImageInfo>(*this); }

platform::PlistData BookImageInfo::archive() const
{
    platform::KeyedObject o;
    o.classChain = {"BookImageInfo", "ImageInfo", "NSObject"};
    // An empty string is recorded as a nil key; Unarchive turns an absent or non-text value back
    // into an empty string.
    auto object = [&](const char* key, const std::string& value) {
        if (value.empty())
            o.nilKeys.emplace_back(key);
        else
            o.fields[key] = PlistValue(value);
    };
    object("strOrgImagePath", strOrgImagePath);
    object("strCropImagePath", strCropImagePath);
    object("strPreviewImagePath", strPreviewImagePath);
    o.fields["bHasTallovexBigPage"] = PlistValue(int64_t(bHasTallovexBigPage));
    o.fields["u8ImagePositionType"] = PlistValue(int64_t(u8ImagePositionType));
    object("strBookModelInfoPath", strBookModelInfoPath);
    object("strResultFilePath", strResultFilePath);
    o.fields["u32ImageIndex"] = PlistValue(int64_t(u32ImageIndex));
    return platform::ArchiveKeyedObject(o);
}

std::optional<BookImageInfo> BookImageInfo::Unarchive(const platform::PlistData& bytes)
{
    const auto o = platform::UnarchiveKeyedObject(bytes);
    // The object's own class must match: an archived plain ImageInfo is refused although it is in
    // the class chain.
    if (!o || o->classChain.front() != "BookImageInfo")
        return std::nullopt;
    BookImageInfo b;
    auto text = [&](const char* key) {
        auto it = o->fields.find(key);
        return it != o->fields.end() && it->second.isString() ? *it->second.string() : std::string();
    };
    auto number = [&](const char* key) {
        auto it = o->fields.find(key);
        return it != o->fields.end() ? it->second.integer().value_or(0) : 0;
    };
    b.strOrgImagePath = text("strOrgImagePath");
    b.strCropImagePath = text("strCropImagePath");
    b.strPreviewImagePath = text("strPreviewImagePath");
    b.bHasTallovexBigPage = int8_t(number("bHasTallovexBigPage"));
    b.u8ImagePositionType = uint8_t(number("u8ImagePositionType"));
    b.strBookModelInfoPath = text("strBookModelInfoPath");
    b.strResultFilePath = text("strResultFilePath");
    b.u32ImageIndex = uint32_t(number("u32ImageIndex"));
    return b;
}

} // namespace qv
