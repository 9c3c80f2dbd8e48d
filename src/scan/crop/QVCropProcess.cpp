/*
 * Turns each processed sheet into a crop-info file in a temporary folder and keeps those files
 * current as the job goes on. resetForScan must run before the first sheet, because the duplicate
 * check and the book page numbers rest on the list and the counter it clears. Each successful
 * write appends its path to m_arrCropPlist, and setPlistByMode later walks that list in order to
 * put in the crop mode or the result file names. Pages are matched to results by running position
 * or book page number, divided by pagesPerFile.
 */
#include "scan/crop/QVCropProcess.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "core/files/DeleteFileMode.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "scan/controller/QVScanController.h"
#include "scan/crop/BookModelData.h"
#include "scan/crop/CropInfoPlist.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCropInfoFolder = "CropInfo";
// Also the page count above which startCombineCropFiles reports an unsplit PDF job as too large,
// so the two values belong together.
constexpr uint32_t kMaxPdfPages = 1000;

std::string PathOf(const fs::path& url) { return url.string(); }

void Log(const char* where, uint32_t code, const std::string& text)
{
    ConsoleLogPrint(0, __FILE__, where, code, text.c_str());
}

// Writes the model's bytes whole or not at all; false leaves no file.
bool WriteBookModel(const fs::path& file, const tagBOOK_MODEL& model)
{
    // An empty result means the model could not be turned into bytes; no file is created then.
    const std::vector<uint8_t> bytes = BookModelData::dataWithBookModel(&model);
    if (bytes.empty())
        return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closed before the test, since buffered bytes may reach the disk only here and a full disk
    // would otherwise go unnoticed. The same test covers a failed open.
    out.close();
    if (out)
        return true;
    std::error_code ec;
    fs::remove(file, ec);
    return false;
}

} // namespace

QVCropProcess::QVCropProcess(QVScanController& controller) : m_c(controller) {}

// A std::thread destroyed while still joinable ends the program, so the join has to come first.
QVCropProcess::~QVCropProcess() { joinCombineThread(); }

// May be called repeatedly: without a started thread, or after an earlier join, it returns at
// once. It must not be called from the combine thread, which would wait for itself.
void QVCropProcess::joinCombineThread()
{
    if (m_combineThread.joinable())
        m_combineThread.join();
}

void QVCropProcess::resetForScan()
{
    m_bCropCombined = false;
    m_bCropCombinedError = false;
    m_iBookPageSaveCnt = 0;
    m_arrCropPlist.clear();
    // Files of the previous job go together with the list that named them; asking for the folder
    // again afterwards creates it empty.
    DeleteTempFolder(kCropInfoFolder);
    std::string folder;
    GetTempFolder(&folder, kCropInfoFolder);
}

// Mode 2 only picks a name and does not create the file. The caller therefore holds m_bookNameLock
// until the file is written, or two sheets could get the same name.
std::optional<fs::path> QVCropProcess::getCropPathByMode(int mode, long index)
{
    std::string folder;
    if (GetTempFolder(&folder, kCropInfoFolder) != 0 || folder.empty())
        return std::nullopt;
    const fs::path dir(folder);
    if (mode == 1)
        return dir / ("CropInfo_" + std::to_string(index) + ".plist");
    if (mode != 2)
        return dir;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form fills a local buffer, as this may run on the image thread.
    localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%d%.2d%.2d%.2d%.2d%.2d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::error_code ec;
    fs::path name = dir / (std::string(stamp) + ".dat");
    // The first name has no suffix; if it is taken, _001, _002 and so on are tried. An error while
    // checking counts as not existing and ends the search.
    for (int counter = 1; fs::exists(name, ec); ++counter) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%.3d", counter);
        name = dir / (std::string(stamp) + suffix + ".dat");
    }
    return name;
}

// Builds the record in memory, writes it once and lists the path only on success. False means a
// null argument, no folder, a repeated sheet index or a failed write.
bool QVCropProcess::writeSheetImgAndImgParamToCropPlist(QV_SHEET_IMG* sheet, const QVSVC_IMAGE_PARAMS* params,
                                                        long sheetIndex, bool face)
{
    if (!sheet || !params)
        return false;
    const auto path = getCropPathByMode(1, sheetIndex);
    if (!path)
        return false;
    // One file per sheet index: a second sheet under the same index would overwrite the
    // first one's file, and reading the files back would then give its pages twice.
    if (std::find(m_arrCropPlist.begin(), m_arrCropPlist.end(), *path) != m_arrCropPlist.end()) {
        Log(__func__, 0xF0000001, "refused: a crop-info file was already written for sheet index " +
                                      std::to_string(sheetIndex) + ": " + path->string());
        return false;
    }
    const QV_SCANNING_SETTING& s = m_c.m_ScanningSettingForQVCrop;
    CropInfoPlist file;
    // Sheet indices count from 0 here and from 1 in the file.
    file.u32ScannedIndex = uint32_t(sheetIndex + 1);
    file.bFace = face ? 1 : 0;
    file.u32DeviceType = sheet->ulHardWareType;
    file.setImageParam(params);
    file.bEditedConfirm = int8_t(face ? sheet->bFaceEditConfirmed : sheet->bBackEditConfirmed);
    file.bIsValid = 1;
    file.u32CropMode = uint32_t(s.iCropModeForPlist);
    const std::string original = PathOf(face ? sheet->urlFaceScanFile : sheet->urlBackScanFile);

    // Paper type 0 writes both the single-page entries and the book entries, 1 only the former and
    // 2 only the latter.
    if (s.iPaperType == 0 || s.iPaperType == 1) {
        if (!sheet->arrFacePageImg.empty()) {
            for (const QV_CROP_IMAGE* crop : sheet->arrFacePageImg)
                if (crop)
                    file.addMutilCropImageInfo(PathOf(crop->urlExtra), PathOf(crop->urlIMFRImage),
                                               PathOf(crop->urlCardImage), original, crop->bBigCard != 0,
                                               crop->pCropPos, crop->ullPaperResultSize);
        } else {
            // Without a page list the sheet's own files for the chosen face make the single entry.
            // The two size values are packed into 64 bits, size[0] in the low half and size[1] in
            // the high half, the form ullPaperResultSize has in a page entry.
            const uint32_t* size = face ? sheet->FacePaperResultSize : sheet->BackPaperResultSize;
            file.addMutilCropImageInfo(PathOf(face ? sheet->urlFaceCropImage : sheet->urlBackCropImage),
                                       PathOf(face ? sheet->urlFaceIMFRImage : sheet->urlBackIMFRImage),
                                       PathOf(face ? sheet->urlFaceCardImage : sheet->urlBackCardImage), original,
                                       (face ? sheet->bFaceBigCard : sheet->bBackBigCard) != 0,
                                       face ? sheet->pFaceCropPos : sheet->pBackCropPos,
                                       uint64_t(size[0]) | (uint64_t(size[1]) << 32));
        }
    }
    if ((s.iPaperType == 0 || s.iPaperType == 2) && !sheet->arrBackPageImg.empty()) {
        auto& pages = sheet->arrBackPageImg;
        std::string bookModel;
        uint32_t position = 0;
        uint32_t index = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            QV_CROP_IMAGE* page = pages[i];
            if (!page)
                continue;
            // Only the first page's model is saved, and its file name then goes into the entry of
            // every page of the sheet.
            if (i == 0 && page->pBookModel) {
                // Held over both choosing the name and writing the file, because the name is taken
                // only once the file exists.
                std::lock_guard lock(m_bookNameLock);
                const auto name = getCropPathByMode(2, 0);
                if (name && WriteBookModel(*name, *page->pBookModel))
                    bookModel = name->string();
                else
                    Log(__func__, 0, "the book model was not saved");
                // Freed whether or not it was saved; the name stays empty after a failure, and the
                // entries are still written.
                page->pBookModel.reset();
            }
            // The position is 0 for an undivided spread, 1 for the first page of a divided one and
            // 2 for the second.
            if (i == 0)
                position = s.iBookDivideType != 0 ? 1 : 0;
            else if (i == 1)
                position = 2;
            // The counter has already moved on by one when the second page is reached. With 4
            // pages saved before, the first page gets 4 + 2 = 6 and the second, at counter 5, gets
            // 5, so the second sorts ahead. A lone page gets 5.
            if (s.iBookDivideType == 2) {
                // The right page comes first in the output.
                if (i == 0)
                    index = uint32_t(m_iBookPageSaveCnt + (pages.size() > 1 ? 2 : 1));
                else if (i == 1)
                    index = uint32_t(m_iBookPageSaveCnt);
            } else if (i <= 1) {
                // Without the swap the numbers follow the counter: after 4 saved pages the two
                // pages get 5 and 6.
                index = uint32_t(m_iBookPageSaveCnt + 1);
            }
            file.addBookImageInfo(PathOf(page->urlExtra), PathOf(page->urlIMFRImage), PathOf(page->urlCardImage),
                                  page->bBigCard != 0, position, original, bookModel, std::string(), index);
            ++m_iBookPageSaveCnt;
        }
    }
    if (!file.writeToPath(*path))
        return false;
    // Listed only after a good write, so a sheet whose write failed can be tried again under the
    // same index.
    m_arrCropPlist.push_back(*path);
    return true;
}

// Judges a list by its first page alone: it needs a cropped file or must be marked white. Crop
// mode 0 looks at the sheet's own face instead, and modes above 3 are invalid.
bool QVCropProcess::getSheetImgIsValid(const QV_SHEET_IMG* sheet)
{
    if (!sheet || sheet->ucCropMode > 3)
        return false;
    if (sheet->ucCropMode == 0)
        return !sheet->urlFaceCropImage.empty() || sheet->bFaceBlank;
    const auto& list = sheet->ucCropMode == 2 ? sheet->arrBackPageImg : sheet->arrFacePageImg;
    const QV_CROP_IMAGE* first = list.empty() ? nullptr : list.front();
    return first && (!first->urlExtra.empty() || first->bIsWhite);
}

uint32_t QVCropProcess::getCorrectSplitCnt(int fileFormat, bool split, int splitCount)
{
    if (fileFormat != 1)
        return 1;
    if (!split)
        return 9999;
    return splitCount > 0 ? uint32_t(splitCount) : 1;
}

// Never returns 0, which the callers rely on when they divide by it or take a remainder.
uint32_t QVCropProcess::pagesPerFile() const
{
    const QV_SCANNING_SETTING& s = m_c.m_ScanningSettingForQVCrop;
    if (s.iFileFormat != 1)
        return 1;
    if (s.iPageCntSplit != 0)
        return s.iPageSplitCnt > 0 ? uint32_t(s.iPageSplitCnt) : 1;
    return kMaxPdfPages;
}

bool QVCropProcess::setPlistByMode(int mode)
{
    const QV_SCANNING_SETTING& s = m_c.m_ScanningSettingForQVCrop;
    // Without result files there is no name to enter, so the files stay untouched and this counts
    // as success.
    if (mode == 2 && m_c.m_ArrayFilesURL.empty())
        return true;
    const std::vector<fs::path>& results = m_c.m_ArrayFilesURL;
    const uint32_t n = pagesPerFile();
    size_t before = 0; // document and cut entries of the files before this one
    bool written = true;
    for (const fs::path& path : m_arrCropPlist) {
        auto file = CropInfoPlist::ReadFile(path);
        if (!file) {
            Log(__func__, 0, "a crop-info file did not read: " + path.string());
            written = false;
            continue;
        }
        if (mode == 0)
            file->u32CropMode = uint32_t(s.iCropModeForPlist);
        if (mode == 2) {
            // Entries are numbered across the files. With 2 pages per file, entries 0 and 1 get
            // results[0], and entries 2 and 3 get results[1]. An entry past the last result keeps
            // its old path.
            auto assign = [&](auto& entries) {
                for (size_t j = 0; j < entries.size(); ++j)
                    if (const size_t r = (j + before) / n; r < results.size())
                        entries[j]->strResultFilePath = results[r].string();
                before += entries.size();
            };
            if (file->u32CropMode <= 1)
                assign(file->arrCropImageInfo);
            else if (file->u32CropMode == 5)
                assign(file->arrCutImageInfo);
            else
                for (auto& e : file->arrBookImageInfo)
                    if (e->u32ImageIndex != 0)
                        if (const size_t r = (size_t(e->u32ImageIndex) - 1) / n; r < results.size())
                            e->strResultFilePath = results[r].string();
        }
        written = file->writeToPath(path);
    }
    return written;
}

// Clears the card-mode result and its flags on the sheet's last face page, in document-unite mode
// only. The path is cleared even when the file may not be deleted, so later steps no longer use
// it.
void QVCropProcess::invalidateFirstDocUniteSheetIMG(int32_t index)
{
    if (m_c.m_ScanningSettingForQVCrop.iDocuniteMode != 1 || index < 0)
        return;
    std::shared_ptr<QV_SHEET_IMG> sheet = m_c.m_arrSheetImage.At(size_t(index));
    if (!sheet || sheet->arrFacePageImg.empty() || !sheet->arrFacePageImg.back())
        return;
    QV_CROP_IMAGE* last = sheet->arrFacePageImg.back();
    if (!last->urlCardImage.empty() && ScanFilesMayBeDeleted()) {
        std::error_code ec;
        fs::remove(last->urlCardImage, ec);
    }
    last->urlCardImage.clear();
    last->bCropFailed = 0;
    last->bBigCard = 0;
}

} // namespace qv
