/*
 * Keeps the crop record of a scanned face, three lists of image entries with a few numbers and
 * flags, and moves it between memory and a plist file. Reading goes from ReadFile to FromRoot,
 * which refuses incomplete data; writing goes from writeToPath to rootDictionary, which uses the
 * same keys. The edit methods find a book page by its crop path and its other half by their common
 * original path, and they change memory only until writeToPath is called. CleanFilesByPath reads a
 * record back and deletes the files it names. Nothing here locks, so threads sharing a record must
 * coordinate themselves.
 */
#include "scan/crop/CropInfoPlist.h"

#include <algorithm>

#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"

namespace qv {
namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

// A missing key or a value that is not an array counts as an empty list, and empty elements are
// skipped. An element that is no dictionary, or that its entry refuses, fails the call; entries
// read before it stay in out, so the caller must discard them.
template <class Entry>
bool ReadEntries(const PlistValue& root, const char* key, std::vector<std::unique_ptr<Entry>>& out)
{
    const PlistValue* list = root.find(key);
    if (!list || !list->isArray())
        return true;
    for (const PlistValue& element : *list->array()) {
        if (element.isNone())
            continue;
        auto entry = std::make_unique<Entry>();
        if (!element.isDictionary() || !entry->readDictionary(*element.dictionary()))
            return false;
        out.push_back(std::move(entry));
    }
    return true;
}

template <class Entry>
PlistValue DictArray(const std::vector<std::unique_ptr<Entry>>& entries)
{
    PlistArray a;
    for (const auto& e : entries)
        a.emplace_back(e->dictImageInfo());
    return PlistValue(std::move(a));
}

// The cast is valid only if clone returns an Entry, as BookImageInfo's does; a new entry type must
// override clone, or the cast would be wrong. Ownership passes from the released pointer to the
// new list.
template <class Entry>
void CopyEntries(const std::vector<std::unique_ptr<Entry>>& from, std::vector<std::unique_ptr<Entry>>& to)
{
    for (const auto& e : from)
        to.emplace_back(static_cast<Entry*>(e->clone().release()));
}

// Accepts booleans as 1 or 0 beside integers, so a flag reads the same whichever way a file stores
// it.
std::optional<int64_t> RootNumber(const PlistValue& root, const char* key)
{
    const PlistValue* v = root.find(key);
    if (!v)
        return std::nullopt;
    if (v->isBoolean())
        return *v->boolean() ? 1 : 0;
    return v->integer();
}

// A missing key gives an empty string, so merging or detaching with an incomplete dictionary
// clears that path in the entry.
std::string TextOf(const PlistDictionary& d, const char* key)
{
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? *it->second.string() : std::string();
}

void Log(const char* where, uint32_t code, const std::string& text)
{
    ConsoleLogPrint(0, __FILE__, where, code, text.c_str());
}

} // namespace

// The lists hold unique pointers, which cannot be copied, so each entry is cloned and the copy can
// be edited on its own. A field added to the class must be added here too, or copies lose it.
CropInfoPlist::CropInfoPlist(const CropInfoPlist& o)
    : u32DeviceType(o.u32DeviceType), u32ScannedIndex(o.u32ScannedIndex), imageStruct(o.imageStruct),
      u32CropMode(o.u32CropMode), bEditedConfirm(o.bEditedConfirm), bFace(o.bFace), bIsValid(o.bIsValid),
      strPlistFilePath(o.strPlistFilePath)
{
    CopyEntries(o.arrCropImageInfo, arrCropImageInfo);
    CopyEntries(o.arrBookImageInfo, arrBookImageInfo);
    CopyEntries(o.arrCutImageInfo, arrCutImageInfo);
}

// Gives nothing for an empty path, an unreadable file or a refused root. The path is remembered
// only on success.
std::optional<CropInfoPlist> CropInfoPlist::ReadFile(const std::filesystem::path& path)
{
    if (path.empty())
        return std::nullopt;
    PlistValue root;
    if (platform::ReadPlistFile(path, root) != platform::PlistFileError::None)
        return std::nullopt;
    auto file = FromRoot(root);
    if (file)
        file->strPlistFilePath = path;
    return file;
}

// Device type, scanned index and crop mode are required. The settings block may be absent, but one
// that is present as data must unarchive. The three flags default to 0.
std::optional<CropInfoPlist> CropInfoPlist::FromRoot(const PlistValue& root)
{
    if (!root.isDictionary())
        return std::nullopt;
    CropInfoPlist f;
    const auto device = RootNumber(root, "Device Type");
    const auto index = RootNumber(root, "Scanned Index");
    if (!device || !index)
        return std::nullopt;
    f.u32DeviceType = uint32_t(*device);
    f.u32ScannedIndex = uint32_t(*index);
    if (const PlistValue* settings = root.find("Scanned Settings"); settings && settings->data()) {
        auto param = ImageParam::Unarchive(*settings->data());
        if (!param)
            return std::nullopt;
        f.imageStruct = *param;
    }
    const auto mode = RootNumber(root, "Crop Mode");
    // One refused entry in any list rejects the whole record, so a caller never gets part of one.
    if (!mode || !ReadEntries(root, "Crop Image Info", f.arrCropImageInfo) ||
        !ReadEntries(root, "Book Image Info", f.arrBookImageInfo) ||
        !ReadEntries(root, "Cut Image Info", f.arrCutImageInfo))
        return std::nullopt;
    f.u32CropMode = uint32_t(*mode);
    f.bEditedConfirm = int8_t(RootNumber(root, "Edited Confirm").value_or(0));
    f.bFace = int8_t(RootNumber(root, "Face").value_or(0));
    f.bIsValid = int8_t(RootNumber(root, "IsValid").value_or(0));
    return f;
}

// Flags are stored as booleans, so a bFace of 5 is written as true and comes back as 1. Numbers
// are widened to 64 bits so that large unsigned values stay positive.
PlistValue CropInfoPlist::rootDictionary() const
{
    PlistDictionary d;
    d["Device Type"] = PlistValue(int64_t(u32DeviceType));
    d["Scanned Index"] = PlistValue(int64_t(u32ScannedIndex));
    d["Scanned Settings"] = PlistValue(imageStruct.archive());
    d["Crop Image Info"] = DictArray(arrCropImageInfo);
    d["Book Image Info"] = DictArray(arrBookImageInfo);
    d["Cut Image Info"] = DictArray(arrCutImageInfo);
    d["Crop Mode"] = PlistValue(int64_t(u32CropMode));
    d["Edited Confirm"] = PlistValue(bEditedConfirm != 0);
    d["Face"] = PlistValue(bFace != 0);
    d["IsValid"] = PlistValue(bIsValid != 0);
    return PlistValue(std::move(d));
}

// The target comes from the argument alone; strPlistFilePath is neither used nor updated.
bool CropInfoPlist::writeToPath(const std::filesystem::path& path) const
{
    if (path.empty())
        return false;
    return platform::WritePlistFileAtomic(path, rootDictionary()) == platform::PlistFileError::None;
}

// A null block keeps the settings already held.
void CropInfoPlist::setImageParam(const QVSVC_IMAGE_PARAMS* block)
{
    if (block)
        imageStruct = ImageParam::FromBlock(*block);
}

// Without a rectangle the corner fields keep their defaults. The entry goes to the end of the
// list, and bIsValid is left to the caller.
void CropInfoPlist::addMutilCropImageInfo(const std::string& cropPath, const std::string& previewPath,
                                          const std::string& cardModePath, const std::string& orgPath, bool bigPage,
                                          const QV_DOC_POS* rect, uint64_t paperResultSize)
{
    auto e = std::make_unique<MutilCropImageInfo>();
    e->strCropImagePath = cropPath;
    e->strPreviewImagePath = previewPath;
    e->strCardModeImagePath = cardModePath;
    e->strOrgImagePath = orgPath;
    e->bHasTallovexBigPage = bigPage ? 1 : 0;
    if (rect) {
        // Corners clockwise from the top left: left-upper, right-upper, right-bottom, left-bottom.
        e->u32LeftUpperX = uint32_t(rect->x[0]);
        e->u32LeftUpperY = uint32_t(rect->y[0]);
        e->u32RightUpperX = uint32_t(rect->x[1]);
        e->u32RightUpperY = uint32_t(rect->y[1]);
        e->u32RightBottomX = uint32_t(rect->x[2]);
        e->u32RightBottomY = uint32_t(rect->y[2]);
        e->u32LeftBottomX = uint32_t(rect->x[3]);
        e->u32LeftBottomY = uint32_t(rect->y[3]);
    }
    e->u64PaperResultSize = paperResultSize;
    arrCropImageInfo.push_back(std::move(e));
}

void CropInfoPlist::addBookImageInfo(const std::string& cropPath, const std::string& previewPath,
                                     const std::string& cardModePath, bool bigPage, uint32_t positionType,
                                     const std::string& orgPath, const std::string& bookModelPath,
                                     const std::string& resultPath, uint32_t imageIndex)
{
    auto e = std::make_unique<BookImageInfo>();
    e->strCropImagePath = cropPath;
    e->strPreviewImagePath = previewPath;
    e->strCardModeImagePath = cardModePath;
    e->bHasTallovexBigPage = bigPage ? 1 : 0;
    // Cut to 8 bits; the merge and detach methods understand 0 for the spread, 1 for left and 2
    // for right.
    e->u8ImagePositionType = uint8_t(positionType);
    e->strOrgImagePath = orgPath;
    e->strBookModelInfoPath = bookModelPath;
    e->strResultFilePath = resultPath;
    e->u32ImageIndex = imageIndex;
    arrBookImageInfo.push_back(std::move(e));
}

// Turns the two halves of a spread back into one entry. The matched page keeps its place in the
// list, takes the merged paths and becomes type 0, and the other entries with its original path
// go. With left A, right A and page B, a match on right A leaves spread A and page B. An unknown
// crop path changes nothing.
void CropInfoPlist::mergeToOneBookImageInfo(const std::string& cropPath, const PlistDictionary& merged)
{
    auto found = std::find_if(arrBookImageInfo.begin(), arrBookImageInfo.end(),
                              [&](const auto& e) { return e->strCropImagePath == cropPath; });
    if (found == arrBookImageInfo.end())
        return;
    // A plain pointer stays good through the erase below, since that moves the owning pointers and
    // not the entries. The kept entry has to be excluded by address because it matches its own
    // original path.
    BookImageInfo* keep = found->get();
    keep->strCropImagePath = TextOf(merged, "Crop Image Path");
    keep->strPreviewImagePath = TextOf(merged, "Preview Image Path");
    keep->u8ImagePositionType = 0;
    std::erase_if(arrBookImageInfo,
                  [&](const auto& e) { return e.get() != keep && e->strOrgImagePath == keep->strOrgImagePath; });
}

// Works in two ways, by the type of the matched page. A spread, type 0, is split into a left and a
// right entry; a page that is already a half gets new paths, and so does its other half. An
// unknown crop path changes nothing.
void CropInfoPlist::detachBookImageInfo(const std::string& cropPath, const PlistDictionary& left,
                                        const PlistDictionary& right)
{
    auto give = [](BookImageInfo& e, const PlistDictionary& side) {
        e.strCropImagePath = TextOf(side, "Crop Image Path");
        e.strPreviewImagePath = TextOf(side, "Preview Image Path");
    };
    BookImageInfo* found = nullptr;
    for (size_t i = 0; i < arrBookImageInfo.size(); ++i) {
        BookImageInfo& e = *arrBookImageInfo[i];
        if (e.strCropImagePath != cropPath)
            continue;
        if (e.u8ImagePositionType == 0) {
            // The copy goes through the archive, as the stored entry would: no card-mode path.
            auto copy = BookImageInfo::Unarchive(e.archive());
            // On failure the list is still untouched, because the entry is changed only after the
            // copy exists.
            if (!copy) {
                Log("detachBookImageInfo", 0, "archiving the book page failed");
                return;
            }
            // The copy already holds the original path, model path and index, so both halves share
            // them; only the crop and preview paths and the type differ.
            give(e, left);
            e.u8ImagePositionType = 1;
            auto right2 = std::make_unique<BookImageInfo>(*copy);
            give(*right2, right);
            right2->u8ImagePositionType = 2;
            // The right half goes directly behind the left: spread A, page B becomes left A, right
            // A, page B. Returning at once keeps the loop from visiting the new entry.
            arrBookImageInfo.insert(arrBookImageInfo.begin() + long(i) + 1, std::move(right2));
            return;
        }
        if (e.u8ImagePositionType == 1 || e.u8ImagePositionType == 2) {
            // The entry's own type picks the side, so the caller may pass the crop path of either
            // half.
            give(e, e.u8ImagePositionType == 1 ? left : right);
            found = &e;
            break;
        }
    }
    if (!found)
        return;
    // Looks for the other half by the common original path and stops after the first one. If there
    // is none, only the matched page has changed.
    for (auto& other : arrBookImageInfo) {
        if (other.get() == found || other->strOrgImagePath != found->strOrgImagePath)
            continue;
        if (other->u8ImagePositionType == 1 || other->u8ImagePositionType == 2) {
            give(*other, other->u8ImagePositionType == 1 ? left : right);
            return;
        }
    }
}

// Removes the first match from the list and leaves its image files on disk. When the last book
// page goes, the record is marked invalid; the crop and cut lists are not consulted.
void CropInfoPlist::removeBookImageInfo(const std::string& cropPath)
{
    auto found = std::find_if(arrBookImageInfo.begin(), arrBookImageInfo.end(),
                              [&](const auto& e) { return e->strCropImagePath == cropPath; });
    if (found == arrBookImageInfo.end())
        return;
    arrBookImageInfo.erase(found);
    if (arrBookImageInfo.empty())
        bIsValid = 0;
}

// True only for a path strictly below the temporary folder. Any failure on the way, such as no
// temporary folder or a path that cannot be resolved, ends in the log line and false.
bool CropFileMayBeDeleted(const std::filesystem::path& file)
{
    std::string temp;
    std::error_code ec;
    if (GetTempFolder(&temp, nullptr) == 0 && !temp.empty()) {
        // Resolving both paths removes links and dot-dot parts, which could otherwise make an
        // outside file look like an inside one. The second call overwrites ec, so a failure of the
        // first shows up as an empty root.
        const auto root = std::filesystem::weakly_canonical(temp, ec);
        const auto target = std::filesystem::weakly_canonical(file, ec);
        if (!ec && !root.empty()) {
            // Compares whole path elements: with root /tmp/qv, the file /tmp/qv2/a differs at the
            // second name and is refused, though its text begins the same. The test on t refuses
            // the folder itself.
            auto [r, t] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
            if (r == root.end() && t != target.end())
                return true;
        }
    }
    Log("CropFileMayBeDeleted", 0, "not deleted, outside the temporary folder: " + file.string());
    return false;
}

// Deletes the listed files first and the plist last, so after a failed deletion the list still
// exists and the call can be repeated. An absent or unreadable plist gives false.
bool CropInfoPlist::CleanFilesByPath(const std::filesystem::path& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec))
        return false;
    const auto file = ReadFile(path);
    if (!file)
        return false;
    // These point into the strings of the record read above, which must stay unchanged until the
    // deleting loop ends.
    std::vector<const std::string*> paths;
    for (const auto& e : file->arrBookImageInfo)
        for (const std::string* p : {&e->strOrgImagePath, &e->strCropImagePath, &e->strPreviewImagePath,
                                     &e->strBookModelInfoPath, &e->strResultFilePath})
            paths.push_back(p);
    for (const auto& e : file->arrCutImageInfo)
        for (const std::string* p : {&e->strOrgImagePath, &e->strCropImagePath, &e->strPreviewImagePath,
                                     &e->strResultFilePath})
            paths.push_back(p);
    for (const auto& e : file->arrCropImageInfo)
        for (const std::string* p : {&e->strOrgImagePath, &e->strCropImagePath, &e->strPreviewImagePath})
            paths.push_back(p);
    for (const std::string* p : paths) {
        // Skipped files do not count as failures. That matters for two halves of a spread, which
        // name the same original: the first deletes it, and the second finds no regular file and
        // moves on.
        if (p->empty() || !std::filesystem::is_regular_file(*p, ec) || !CropFileMayBeDeleted(*p))
            continue;
        if (!std::filesystem::remove(*p, ec))
            return false;
    }
    return std::filesystem::remove(path, ec);
}

} // namespace qv
