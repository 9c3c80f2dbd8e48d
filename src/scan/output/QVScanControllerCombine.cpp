// Turning what page intake left into the files the user receives: business-card jobs
// rebuilt as one PDF per card (or one JPEG per card face) with the Creator of its pages,
// the business-card files for the quick menu, distinct names for searchable PDFs and their
// move into the save folder, and the questions the finish asks of the sheets. Main thread.
#include "scan/controller/QVScanController.h"

#include <cerrno>
#include <system_error>

#include "core/Localization.h"
#include "core/files/DeleteFileMode.h"
#include "core/files/FileNoReplace.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "core/util/ModelComment.h"
#include "core/services/UIControllerServices.h"
#include "platform/folders/VolumeSpace.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/output/FinishSettings.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/ocr/SearchablePDFNames.h"
#include "scan/output/SheetBookkeeping.h"

namespace qv {
namespace {

inline constexpr uint32_t kCombineTooLarge = 36;
inline constexpr uint32_t kCombineNoSpace = 38;
inline constexpr uint32_t kCombinePassedOn = 40;
inline constexpr uint32_t kCombineOutOfSpace = 85;
inline constexpr uint32_t kCombineFailed = 0xD0040028;
inline constexpr uint32_t kSaveFolderUnset = 9;
inline constexpr uint32_t kSaveFolderUnusable = 22;
inline constexpr uint64_t kMaxCombinedBytes = 0x40000000;

void Log(const char* function, uint32_t code, const std::string& text)
{
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, function, code, text.c_str());
}

uint64_t SizeOf(const std::filesystem::path& file)
{
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

// The PDF layer's file errors as the combining results.
uint32_t PdfFailure(int32_t rc)
{
    return rc == ENOSPC || rc == EDQUOT ? kCombineOutOfSpace : kCombineFailed;
}

// A result file of bytes in folder: at most 1 GiB (else 36) and room for it (else 38).
uint32_t CheckRoom(uint64_t bytes, const std::filesystem::path& folder)
{
    if (bytes > kMaxCombinedBytes)
        return kCombineTooLarge;
    uint64_t freeBytes = 0;
    if (platform::GetVolumeSpace().FreeBytes(folder, &freeBytes) == 0 && bytes > freeBytes)
        return kCombineNoSpace;
    return 0;
}

} // namespace

uint32_t QVScanController::getTallovexFilesForQM()
{
    BizFileList cards;
    if (TallovexFiles(m_arrSheetImage, &cards)) {
        m_arrBizTempFile.clear();
        for (auto& card : cards)
            for (auto& file : card)
                m_arrBizTempFile.push_back(std::move(file));
    }
    return 0;
}

bool QVScanController::isCropFailed()
{
    return IsCropFailed(m_arrSheetImage);
}

int QVScanController::checkIsAllW730AndJ2Files(const std::vector<std::shared_ptr<QV_SHEET_IMG>>& sheets)
{
    return CheckIsAllW730AndJ2Files(sheets);
}

void QVScanController::removeAndReleaseSheetImgForCombineCard(QV_SHEET_IMG* sheet)
{
    QVUIControllerServices* ui = m_pUIController;
    const bool toQuickMenu = ui && ui->quickMenuOn() && !m_bExtAppScan && m_nExtAppIndex == 0;
    RemoveAndReleaseSheetImgForCombineCard(sheet, toQuickMenu, m_ScanningSettingForQVCrop.iSeletedOrganize != 0);
}

void QVScanController::validateSearchablePDFNameArray(std::vector<std::filesystem::path>& files)
{
    ValidateSearchablePDFNameArray(files);
}

void QVScanController::moveSearchablePDF2SaveFolder()
{
    MoveSearchablePDF2SaveFolder(m_aFileURL, m_ArrayFilesURL);
}

void QVScanController::QVMoveFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder)
{
    for (const auto& file : files)
        MoveFileNoReplace(file, folder / file.filename()); // failures are ignored
}

void QVScanController::redoPDFCreator(const std::filesystem::path& file, platform::PlistDictionary* dict,
                                      std::string* creator)
{
    if (file.empty() || !dict || !creator) {
        Log(__func__, 0, "redoPDFCreator fail");
        return;
    }
    std::string fileCreator;
    if (platform::PdfReadInfo(file, "Creator", &fileCreator) != 0)
        fileCreator.clear();
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    const std::string product =
        active && active->m_stProp.ESCAN_MODE ? "Quorvane Manager Quality for e-Scan" : "Quorvane Manager";
    // A Creator not of our making carries no model text of ours.
    if (const size_t at = fileCreator.find(product); at != std::string::npos) {
        const std::string model = fileCreator.substr(at + product.size());
        if (!model.empty())
            AppendComment(creator, &model);
    }
    (*dict)["Creator"] = platform::PlistValue(*creator);
}

// One result PDF for a card of crop state 0: its front and back card images as pages. The
// final name goes to the result list; a searchable job writes the working PDF, whose name
// goes to the working list at the same index. 0 or the combining's code.
static uint32_t CombineCardPdf(QVScanController& c, const QV_SHEET_IMG& sheet,
                               const std::filesystem::path& saveFolder, const std::filesystem::path& workFolder,
                               bool searchable, const std::string& productText)
{
    const int cardPages = SheetHasBack(sheet) ? 2 : 1;
    std::unique_ptr<platform::PdfDocument> pdf;
    int pages = 0;
    for (const std::filesystem::path* card : {&sheet.urlFaceCardImage, &sheet.urlBackCardImage}) {
        if (card->empty())
            continue;
        if (!pdf) {
            std::filesystem::path finalName, workName;
            if (c.getFileName(&finalName, saveFolder, false) != 0 || finalName.empty())
                return kCombineFailed;
            if (searchable && (c.getFileName(&workName, workFolder, true) != 0 || workName.empty()))
                return kCombineFailed;
            uint64_t bytes = 0;
            for (const auto* face : {&sheet.urlFaceCardImage, &sheet.urlBackCardImage})
                if (!face->empty())
                    bytes += SizeOf(*face);
            if (uint32_t rc = CheckRoom(bytes, workFolder); rc != 0)
                return rc;
            const std::filesystem::path& target = searchable ? workName : finalName;
            if (const int32_t rc = platform::PdfDocument::CreateEmptyFile(target, &pdf); rc != 0)
                return PdfFailure(rc);
            // One pairing everywhere: final names in the result list, the working PDF at
            // the same index of the working list.
            c.m_ArrayFilesURL.push_back(finalName);
            if (searchable)
                c.m_aFileURL.push_back(workName);
            c.m_strMutableComment = productText;
            c.m_dicPDFCreator.clear();
            c.m_dicPDFCreator.emplace("Creator", platform::PlistValue(productText));
        }
        c.redoPDFCreator(*card, &c.m_dicPDFCreator, &c.m_strMutableComment);
        size_t added = 0;
        if (const int32_t rc = pdf->AddPagesOfFile(*card, 1, &added); rc != 0 || added == 0)
            Log(__func__, uint32_t(rc), "QvSvcPDFAddPDFPageWithQuartz return errno code " + std::to_string(rc));
        else
            ++pages;
        if (pages >= cardPages)
            break;
    }
    if (!pdf)
        return 0;
    pdf->SetInfo("Creator", c.m_strMutableComment);
    // The pages are read from the card images now, before those go. A name another user took
    // meanwhile is left to them: the file takes the next free one.
    const int32_t rc = SaveResultPdf(*pdf);
    return rc == 0 ? 0 : PdfFailure(rc);
}

// A JPEG card job keeps one page per file: each card image of the sheet is copied to a
// final name in the save folder. The card images themselves stay for the quick menu's
// list until the sheet is released. 0 or the combining's code.
static uint32_t CopyCardImages(QVScanController& c, const QV_SHEET_IMG& sheet, const std::filesystem::path& saveFolder)
{
    for (const std::filesystem::path* card : {&sheet.urlFaceCardImage, &sheet.urlBackCardImage}) {
        if (card->empty())
            continue;
        std::filesystem::path finalName;
        if (c.getFileName(&finalName, saveFolder, false) != 0 || finalName.empty())
            return kCombineFailed;
        if (uint32_t rc = CheckRoom(SizeOf(*card), saveFolder); rc != 0)
            return rc;
        if (!CopyFileNoReplace(*card, finalName)) {
            const int err = errno;
            if (err == ENOSPC || err == EDQUOT)
                return kCombineOutOfSpace;
            // A card image that cannot be read is logged and the card goes on.
            Log(__func__, uint32_t(err), "copy card image " + card->string() + " failed");
            continue;
        }
        c.m_ArrayFilesURL.push_back(finalName);
    }
    return 0;
}

uint32_t QVScanController::combineScanResultFiles()
{
    if (m_arrSheetImage.Count() == 0)
        return 0;
    const QVFinishSettings s = ReadFinishSettings(*this);
    m_s32FNameNum = s.fileIndexStart - 1;
    if (s.cardMode != 1)
        return 0;
    const bool pdf = s.fileFormat == kFileFormatPdf;
    const int hw = m_ucHardWareType;
    const int colour = m_ScanningSettingForQVCrop.iColorMode;
    const bool markerOCR = pdf && s.markerOCR == 1 && hw != 20 && hw != 21 && colour != 3 && colour != 4;

    // The save folder first: nothing is deleted for a job whose results cannot be kept.
    std::filesystem::path saveFolder;
    if (getSaveFolder(&saveFolder) != 0)
        return kSaveFolderUnset;
    std::error_code ec;
    if (!std::filesystem::is_directory(saveFolder, ec))
        return kSaveFolderUnusable;
    if (const int16_t rc = CheckSaveFolderWritable(saveFolder); rc != 0)
        return rc == 38 ? kCombineNoSpace : kSaveFolderUnusable;

    if (markerOCR) {
        const int kinds = checkIsAllW730AndJ2Files(SheetsOf(m_arrSheetImage));
        if (kinds == 0 || kinds == 3)
            return 0;
        if (kinds == 2) {
            m_bAbsoluteErr = true;
            const bool yes = m_pUIController && m_pUIController->msgNotifyYesOrNo(LocalizedString("NeedMarkOCRMsg"),
                                                                                   LocalizedString("IsNeedMarkOCR")) == 1;
            m_bAbsoluteErr = false;
            if (!yes)
                return 0;
        }
    }

    // Page intake's per-page files of a card job make way for one file per card.
    if (ScanFilesMayBeDeleted())
        for (const auto* list : {&m_ArrayFilesURL, &m_aFileURL})
            for (const auto& file : *list)
                std::filesystem::remove(file, ec);
    m_ArrayFilesURL.clear();
    m_aFileURL.clear();

    std::filesystem::path workFolder = saveFolder;
    if (pdf && s.searchable == 1) {
        std::string folder;
        if (GetTempFolder(&folder, "SearchablePDFFiles") != 0)
            return kCombineFailed;
        workFolder = folder;
    }
    const std::string productText =
        m_bIsEScanModeScan ? "Quorvane Manager Quality for e-Scan" : "Quorvane Manager";

    uint32_t result = 0;
    while (result == 0) {
        std::shared_ptr<QV_SHEET_IMG> sheet = m_arrSheetImage.At(0);
        if (!sheet)
            break;
        if (sheet->ucCropMode == 1) {
            for (const QV_CROP_IMAGE* crop : sheet->arrFacePageImg)
                if (crop && !crop->urlCardImage.empty())
                    m_ArrayFilesURL.push_back(crop->urlCardImage);
            // The listed crops are results now: their files stay.
            for (QV_CROP_IMAGE*& crop : sheet->arrFacePageImg)
                if (crop)
                    crop->urlCardImage.clear();
        } else if (sheet->ucCropMode == 0 && pdf) {
            result = CombineCardPdf(*this, *sheet, saveFolder, workFolder, s.searchable == 1, productText);
        } else if (sheet->ucCropMode == 0) {
            result = CopyCardImages(*this, *sheet, saveFolder);
        }
        removeAndReleaseSheetImgForCombineCard(sheet.get());
        m_arrSheetImage.Remove(0);
    }

    const bool keptAsIs =
        result == 0 || result == kCombineTooLarge || result == kCombineNoSpace || result == kCombinePassedOn;
    if (keptAsIs) {
        // these codes go to the finish unchanged
    } else if (result == kCombineOutOfSpace) {
        if (s.searchable == 1)
            m_bDoSearchablePDFEnd = true;
        result = s.searchable == 1 ? 83 : 81;
    } else {
        result = kCombineFailed;
    }
    if (result != 0) {
        m_bCombineIMFRFileErr = true;
        releaseSheetArray(false);
    }
    return result;
}

} // namespace qv
