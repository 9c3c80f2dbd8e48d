/*
 * Frees the sheet records of a scan job and answers questions about what those sheets contain. The
 * freeing functions share the small helpers at the top, which empty each field they release, so a
 * later pass over the same sheet finds nothing left in it. Whether files leave the disk is decided
 * by the callers through ScanFilesMayBeDeleted and passed down as a flag. Most of the questions
 * read the array through SheetsOf, which leaves out null entries. Nothing here takes a lock.
 */
#include "scan/output/SheetBookkeeping.h"

#include <system_error>

#include "core/files/BackgroundDelete.h"
#include "core/files/DeleteFileMode.h"
#include "core/files/FileDelete.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"

namespace qv {
namespace {

// Off the calling thread (the main loop's at a job's end): the name is free at once.
void Drop(std::filesystem::path& url, bool deleteFile)
{
    if (deleteFile)
        DeleteFileInBackground(url);
    url.clear();
}

void FreeCrops(std::vector<QV_CROP_IMAGE*>& list, bool deleteFiles)
{
    // Goes from the last crop to the first, and the list is emptied afterwards so that no released
    // pointer stays in the sheet.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        ReleasePageImage(*it, deleteFiles);
    list.clear();
}

void FreeCropPositions(QV_SHEET_IMG& sheet)
{
    // Deleting a null pointer does nothing, and both are set to null afterwards, so a second call
    // on the same sheet is harmless.
    delete sheet.pFaceCropPos;
    delete sheet.pBackCropPos;
    sheet.pFaceCropPos = sheet.pBackCropPos = nullptr;
}

bool Exists(const std::filesystem::path& p)
{
    // With the error code, a failing query does not throw; the file then counts as not there.
    std::error_code ec;
    return !p.empty() && std::filesystem::exists(p, ec);
}

std::filesystem::path Absolute(const std::filesystem::path& p)
{
    std::error_code ec;
    std::filesystem::path a = std::filesystem::absolute(p, ec);
    return ec ? p : a;
}

} // namespace

bool SheetHasBack(const QV_SHEET_IMG& sheet)
{
    // A blank back counts although it may have no file. The back's crop image path is not
    // consulted.
    return !sheet.urlBackScanFile.empty() || !sheet.urlBackCardImage.empty() || !sheet.urlBackIMFRImage.empty() ||
           !sheet.arrBackPageImg.empty() || sheet.bBackBlank;
}

bool IsEmptySheet(const QV_SHEET_IMG& sheet)
{
    // Scan files and card images do not count here: a sheet holding only urlFaceScanFile is empty,
    // and CleanSheetArray drops it.
    return sheet.urlFaceIMFRImage.empty() && sheet.urlBackIMFRImage.empty() && !sheet.bFaceBlank &&
           !sheet.bBackBlank && sheet.arrFacePageImg.empty() && sheet.arrBackPageImg.empty();
}

void FreeSheetFiles(QV_SHEET_IMG& sheet, bool deleteFiles)
{
    for (auto* url : {&sheet.urlFaceScanFile, &sheet.urlBackScanFile, &sheet.urlFaceIMFRImage, &sheet.urlBackIMFRImage,
                      &sheet.urlFaceCardImage, &sheet.urlBackCardImage, &sheet.urlFaceCropImage,
                      &sheet.urlBackCropImage})
        Drop(*url, deleteFiles);
    FreeCropPositions(sheet);
    FreeCrops(sheet.arrFacePageImg, deleteFiles);
    FreeCrops(sheet.arrBackPageImg, deleteFiles);
}

void CleanSheetArray(QVSheetImageArray& sheets)
{
    // The index moves on only past a kept sheet, because a removal shifts the next one into the
    // same place. With A, empty, B, index 1 is removed and B is then examined at index 1. Null
    // entries are removed too.
    for (size_t i = 0; i < sheets.Count();) {
        std::shared_ptr<QV_SHEET_IMG> sheet = sheets.At(i);
        if (sheet && !IsEmptySheet(*sheet)) {
            ++i;
            continue;
        }
        if (sheet)
            FreeSheetFiles(*sheet, ScanFilesMayBeDeleted());
        sheets.Remove(i);
    }
}

void ReleaseSheetArray(QVSheetImageArray& sheets, bool removeFolders, bool keptForOrganizer)
{
    while (std::shared_ptr<QV_SHEET_IMG> sheet = sheets.Remove(0))
        FreeSheetFiles(*sheet, ScanFilesMayBeDeleted(keptForOrganizer));
    // The organiser's files live in these folders too.
    if (removeFolders && ScanFilesMayBeDeleted(keptForOrganizer))
        for (const char* folder : kJobTempFolders)
            DeleteTempFolderInBackground(folder);
}

void RemoveSheetImageWithIndex(QVSheetImageArray& sheets, size_t index, bool keptForOrganizer)
{
    std::shared_ptr<QV_SHEET_IMG> sheet = sheets.Remove(index);
    if (!sheet)
        return;
    // These paths are forgotten without touching their files, as are the crops' files below.
    for (auto* url : {&sheet->urlFaceScanFile, &sheet->urlBackScanFile, &sheet->urlFaceIMFRImage,
                      &sheet->urlBackIMFRImage, &sheet->urlFaceCropImage, &sheet->urlBackCropImage})
        url->clear();
    Drop(sheet->urlFaceCardImage, ScanFilesMayBeDeleted());
    Drop(sheet->urlBackCardImage, ScanFilesMayBeDeleted(keptForOrganizer));
    FreeCropPositions(*sheet);
    FreeCrops(sheet->arrFacePageImg, false);
    FreeCrops(sheet->arrBackPageImg, false);
}

void SetSheetIMGStatusWhenContinueScan(QVSheetImageArray& sheets)
{
    // The earlier status is overwritten whatever it was, so CountIMFROccurPages no longer counts
    // these sheets.
    for (size_t i = 0; i < sheets.Count(); ++i)
        if (auto sheet = sheets.At(i))
            sheet->ulStatus = kSheetKept;
}

void CountIMFROccurPages(const QVSheetImageArray& sheets, uint32_t* multiFeed, uint32_t* continued,
                         uint32_t* repeated, uint32_t scanCount)
{
    const auto all = SheetsOf(sheets);
    if (all.empty())
        return;
    uint32_t m = 0, c = 0, r = 0;
    for (const auto& sheet : all) {
        // Only the continued and repeated counts look at the scan count. Status 2 in scan 1,
        // status 3 in scan 1 and status 3 in scan 2, asked for scan 2, give 1 multi-feed, 1
        // continued and 0 repeated.
        const bool ofCount = scanCount == 0 || sheet->ulScanCount == scanCount;
        m += sheet->ulStatus == kSheetMultiFeed;
        c += ofCount && sheet->ulStatus == kSheetContinue;
        r += ofCount && sheet->ulStatus == kSheetRepeat;
    }
    if (multiFeed)
        *multiFeed = m;
    if (continued)
        *continued = c;
    if (repeated)
        *repeated = r;
}

std::vector<std::shared_ptr<QV_SHEET_IMG>> SheetsOf(const QVSheetImageArray& sheets)
{
    std::vector<std::shared_ptr<QV_SHEET_IMG>> all;
    for (size_t i = 0; i < sheets.Count(); ++i)
        if (auto sheet = sheets.At(i))
            all.push_back(std::move(sheet));
    return all;
}

bool IsCropFailed(const QVSheetImageArray& sheets)
{
    for (const auto& sheet : SheetsOf(sheets)) {
        if (Exists(sheet->urlFaceScanFile) && !sheet->bFaceBlank && sheet->ucCropMode != 2) {
            // The sheet's own flag decides only when there are no crops; otherwise one failed crop
            // is enough.
            if (sheet->arrFacePageImg.empty() ? sheet->bFaceCropFailed != 0 : [&] {
                    for (const QV_CROP_IMAGE* crop : sheet->arrFacePageImg)
                        if (crop && crop->bCropFailed)
                            return true;
                    return false;
                }())
                return true;
        }
        if (Exists(sheet->urlBackScanFile) && !sheet->bBackBlank && sheet->bBackCropFailed)
            return true;
    }
    return false;
}

int CheckIsAllW730AndJ2Files(const std::vector<std::shared_ptr<QV_SHEET_IMG>>& sheets)
{
    bool overhead = false, sheetFed = false;
    for (const auto& sheet : sheets) {
        if (!sheet)
            continue;
        if (sheet->ulHardWareType == 40)
            overhead = true;
        else if (!sheet->bFaceBlank || (SheetHasBack(*sheet) && !sheet->bBackBlank))
            sheetFed = true;
    }
    // A type 40 sheet counts even when blank, another type only with a non-blank face or back. One
    // type 40 sheet plus a wholly blank sheet of another type gives 0; an empty list gives 3.
    return overhead ? (sheetFed ? 2 : 0) : (sheetFed ? 1 : 3);
}

bool TallovexFiles(const QVSheetImageArray& sheets, BizFileList* out)
{
    const auto all = SheetsOf(sheets);
    if (all.empty())
        return false;
    out->clear();
    for (const auto& sheet : all) {
        // Mode 1 makes an entry of each face crop, mode 0 joins face and back in one, and other
        // modes add nothing. Three crops with card images give three one-file entries.
        if (sheet->ucCropMode == 1) {
            for (const QV_CROP_IMAGE* crop : sheet->arrFacePageImg)
                if (crop && !crop->urlCardImage.empty())
                    out->push_back({Absolute(crop->urlCardImage)});
        } else if (sheet->ucCropMode == 0) {
            std::vector<std::filesystem::path> card;
            for (const auto* url : {&sheet->urlFaceCardImage, &sheet->urlBackCardImage})
                if (!url->empty())
                    card.push_back(Absolute(*url));
            if (!card.empty())
                out->push_back(std::move(card));
        }
    }
    return true;
}

void RemoveAndReleaseSheetImgForCombineCard(QV_SHEET_IMG* sheet, bool cardsToQuickMenu, bool keptForOrganizer)
{
    if (!sheet) {
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, __func__, 0,
                        "removeAndReleaseSheetImgForCombineCard fail, sheet Image is nil.");
        return;
    }
    // Only the contents are released; the sheet object itself is not deleted here.
    const bool mayDelete = ScanFilesMayBeDeleted(keptForOrganizer);
    for (auto* url : {&sheet->urlFaceIMFRImage, &sheet->urlBackIMFRImage, &sheet->urlFaceScanFile,
                      &sheet->urlBackScanFile})
        Drop(*url, mayDelete);
    for (auto* url : {&sheet->urlFaceCardImage, &sheet->urlBackCardImage})
        Drop(*url, mayDelete && !cardsToQuickMenu);
    sheet->urlFaceCropImage.clear();
    sheet->urlBackCropImage.clear();
    FreeCropPositions(*sheet);
    FreeCrops(sheet->arrFacePageImg, mayDelete);
    FreeCrops(sheet->arrBackPageImg, mayDelete);
}

} // namespace qv
