// One crop-info file ("CropInfo_<n>.plist"): what the image processing made of one face of
// one scanned sheet, the documents, book pages or cut pieces cropped from it with their
// files, and the parameters it was processed with. The image-confirmation helper edits
// these files and writes them back, so reading is strict and all-or-nothing. Plain
// object; one thread at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/QvSvcTypes.h"
#include "scan/crop/BookImageInfo.h"
#include "scan/crop/CutImageInfo.h"
#include "scan/crop/ImageParam.h"
#include "scan/crop/MutilCropImageInfo.h"

namespace qv {

class CropInfoPlist {
public:
    CropInfoPlist() = default;
    // copyWithZone: — the same scalars and path, copies of every entry.
    CropInfoPlist(const CropInfoPlist& other);
    CropInfoPlist& operator=(const CropInfoPlist&) = delete;
    CropInfoPlist(CropInfoPlist&&) = default;
    CropInfoPlist& operator=(CropInfoPlist&&) = default;

    // initWithContentOfFile: — nullopt when the file does not read whole.
    static std::optional<CropInfoPlist> ReadFile(const std::filesystem::path& path);
    // The same from a root dictionary already parsed (the fuzz target enters here too).
    static std::optional<CropInfoPlist> FromRoot(const platform::PlistValue& root);
    // writeToPath: — XML, atomically; false for an empty path or a failed write.
    bool writeToPath(const std::filesystem::path& path) const;
    platform::PlistValue rootDictionary() const;

    void setImageParam(const QVSVC_IMAGE_PARAMS* block);
    QVSVC_IMAGE_PARAMS imageParam() const { return imageStruct.toBlock(); }

    // rect: corners left-upper, right-upper, left-bottom, right-bottom (x then y); null
    // leaves them 0.
    void addMutilCropImageInfo(const std::string& cropPath, const std::string& previewPath,
                               const std::string& cardModePath, const std::string& orgPath, bool bigPage,
                               const QV_DOC_POS* rect, uint64_t paperResultSize);
    void addBookImageInfo(const std::string& cropPath, const std::string& previewPath,
                          const std::string& cardModePath, bool bigPage, uint32_t positionType,
                          const std::string& orgPath, const std::string& bookModelPath,
                          const std::string& resultPath, uint32_t imageIndex);

    // The book-page edits of the image confirmation. Each side's dictionary supplies
    // "Crop Image Path" and "Preview Image Path".
    void mergeToOneBookImageInfo(const std::string& cropPath, const platform::PlistDictionary& merged);
    void detachBookImageInfo(const std::string& cropPath, const platform::PlistDictionary& left,
                             const platform::PlistDictionary& right);
    void removeBookImageInfo(const std::string& cropPath);

    // cleanFilesByPath: — deletes the files the crop-info file names and then the file.
    // Only files inside the user's temporary folder are deleted: the file comes back from
    // another program, and a path outside is logged and left. False when the file does
    // not read or a deletion fails (nothing after it is deleted).
    static bool CleanFilesByPath(const std::filesystem::path& path);

    uint32_t u32DeviceType = 0;
    uint32_t u32ScannedIndex = 0;
    ImageParam imageStruct;
    std::vector<std::unique_ptr<MutilCropImageInfo>> arrCropImageInfo;
    std::vector<std::unique_ptr<BookImageInfo>> arrBookImageInfo;
    std::vector<std::unique_ptr<CutImageInfo>> arrCutImageInfo;
    uint32_t u32CropMode = 0;
    int8_t bEditedConfirm = 0;
    int8_t bFace = 0;
    int8_t bIsValid = 0;
    std::filesystem::path strPlistFilePath;
};

// Whether a file named in a crop-info file may be deleted: it lies inside the user's
// temporary folder once links and ".." are resolved. Logs the refusal.
bool CropFileMayBeDeleted(const std::filesystem::path& file);

} // namespace qv
