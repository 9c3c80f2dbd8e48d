// The crop process's list of cropped results to combine: collected from the job's sheet
// records, or from the crop-info files that the image confirmation wrote back (the sheets
// then take the edited results), and the start of a combine over it. Main thread.
#include <algorithm>

#include "scan/controller/QVScanController.h"
#include "scan/crop/CropInfoPlist.h"
#include "scan/crop/QVCropProcess.h"
#include "scan/ocr/QVOCRProcess.h"

namespace qv {
namespace {

// Copies the paths, so the entry stays valid after the page record is released.
QVCropedFile FileOf(const QV_CROP_IMAGE& crop) { return {crop.urlExtra, crop.urlIMFRImage, crop.urlCardImage}; }

// The sheet's list is freed without deleting its files: the files may be the edited ones.
void ReleaseList(std::vector<QV_CROP_IMAGE*>& list)
{
    for (QV_CROP_IMAGE* crop : list)
        ReleasePageImage(crop, false);
    list.clear();
}

} // namespace

// Collects into a local list first. A return in the middle then leaves m_arrCropedFiles empty
// instead of half filled.
bool QVCropProcess::readSheetImg()
{
    const QV_SCANNING_SETTING& s = m_c.m_ScanningSettingForQVCrop;
    m_c.m_bTallovexHasBigPage = false;
    const size_t count = m_c.m_arrSheetImage.Count();
    if (count == 0)
        return false;
    m_arrCropedFiles.clear();
    std::vector<QVCropedFile> collected;
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<QV_SHEET_IMG> sheet = m_c.m_arrSheetImage.At(i);
        if (!sheet)
            continue;
        std::vector<QV_CROP_IMAGE*>* list = nullptr;
        // The crop mode of the job decides which list holds the pages: 0 and 1 the face list, 2 to
        // 4 the back list. A carrier sheet gets crop mode 0, but its face list is still looked at
        // first.
        if (s.iCropModeForPlist == 0 || s.iCropModeForPlist == 1) {
            sheet->ucCropMode = sheet->bCarrierSheet ? 0 : 1;
            list = &sheet->arrFacePageImg;
        } else if (s.iCropModeForPlist >= 2 && s.iCropModeForPlist <= 4) {
            sheet->ucCropMode = 2;
            list = &sheet->arrBackPageImg;
        }
        if (list && !list->empty()) {
            // A united sheet replaces the result collected before it.
            if (s.iDocuniteMode == 1 && sheet->ulUnitedWithPrevious != 0 && !collected.empty())
                collected.pop_back();
            // A missing page ends the whole collection, since going on would leave a page out of
            // the result unnoticed.
            for (size_t j = 0; j < list->size(); ++j) {
                const QV_CROP_IMAGE* crop = (*list)[j];
                if (!crop)
                    return false;
                // White pages are left out only in document-unite mode; in other jobs they stay as
                // pages.
                if (s.iDocuniteMode == 1 && crop->bIsWhite)
                    continue;
                // The second page is put in front of the entry added last. Pages A and B of a
                // spread thus end up as B, A, while the spreads before them keep their places.
                if (s.iCropModeForPlist == 4 && j > 0 && !collected.empty())
                    collected.insert(collected.end() - 1, FileOf(*crop)); // the right page first
                else
                    collected.push_back(FileOf(*crop));
                if (sheet->ucCropMode == 1 && crop->bBigCard)
                    m_c.m_bTallovexHasBigPage = true;
            }
            continue;
        }
        // A sheet without a page list is acceptable only as a carrier sheet in document-unite
        // mode, whose result lies in the sheet's own face fields. In other cases the collection
        // fails.
        if (!(sheet->bCarrierSheet && s.iDocuniteMode == 1))
            return false;
        // A blank face or the first half of an A3 adds no entry, and this is no failure.
        if (sheet->bFaceBlank || sheet->bA3FirstHalf)
            continue;
        collected.push_back({sheet->urlFaceCropImage, sheet->urlFaceIMFRImage, sheet->urlFaceCardImage});
        if (sheet->ucCropMode == 0 && sheet->bFaceBigCard)
            m_c.m_bTallovexHasBigPage = true;
    }
    m_arrCropedFiles.insert(m_arrCropedFiles.end(), collected.begin(), collected.end());
    return true;
}

// Pairs file i with sheet i and replaces the sheet's pages by what the file says. Unlike a failure
// in the list being built, sheets changed before a failing file keep their new pages.
bool QVCropProcess::readCropPlistToSheetImg()
{
    const size_t count = m_c.m_arrSheetImage.Count();
    // The pairing goes by position alone, so unequal counts would give pages to the wrong sheets.
    if (m_arrCropPlist.size() != count)
        return false;
    m_arrCropedFiles.clear();
    m_c.m_bTallovexHasBigPage = false;
    std::vector<QVCropedFile> collected;
    std::vector<BookImageInfo> book;
    for (size_t i = 0; i < count; ++i) {
        auto file = CropInfoPlist::ReadFile(m_arrCropPlist[i]);
        if (!file)
            return false;
        std::shared_ptr<QV_SHEET_IMG> sheet = m_c.m_arrSheetImage.At(i);
        if (!sheet)
            return false;
        // A file marked not valid adds nothing to the list, and its sheet keeps the pages it had.
        if (!file->bIsValid)
            continue;
        (file->bFace ? sheet->bFaceEditConfirmed : sheet->bBackEditConfirmed) = uint8_t(file->bEditedConfirm);
        const uint32_t mode = file->u32CropMode;
        // Mode 5 takes the cut entries, 0 and 1 the crop entries; both end up in the face list, so
        // the sheet is given crop mode 1. A mode above 5 matches neither branch and changes
        // nothing.
        if (mode == 5 || mode <= 1) {
            sheet->ucCropMode = 1;
            // The old records are released before the new ones are added, or the sheet would hold
            // its pages twice.
            ReleaseList(sheet->arrFacePageImg);
            auto add = [&](const MutilCropImageInfo& e) {
                // The sheet's list owns this record from the push_back on; ReleaseList frees it.
                auto* crop = new QV_CROP_IMAGE;
                crop->urlExtra = e.strCropImagePath;
                crop->urlIMFRImage = e.strPreviewImagePath;
                crop->urlCardImage = e.strCardModeImagePath;
                crop->ullPaperResultSize = e.u64PaperResultSize;
                crop->bBigCard = uint8_t(e.bHasTallovexBigPage);
                if (e.bHasTallovexBigPage)
                    m_c.m_bTallovexHasBigPage = true;
                sheet->arrFacePageImg.push_back(crop);
                collected.push_back(FileOf(*crop));
            };
            if (mode == 5)
                for (const auto& e : file->arrCutImageInfo)
                    add(*e);
            else
                for (const auto& e : file->arrCropImageInfo)
                    add(*e);
        } else if (mode <= 4) {
            sheet->ucCropMode = 2;
            ReleaseList(sheet->arrBackPageImg);
            for (const auto& e : file->arrBookImageInfo) {
                auto* crop = new QV_CROP_IMAGE;
                crop->urlExtra = e->strCropImagePath;
                crop->urlIMFRImage = e->strPreviewImagePath;
                crop->urlCardImage = e->strCardModeImagePath;
                sheet->arrBackPageImg.push_back(crop);
                // Book entries are held back here, as their final order is known only when all
                // files have been read.
                book.push_back(*e);
            }
        }
    }
    const int32_t cropMode = m_c.m_ScanningSettingForQVCrop.iCropModeForPlist;
    if (cropMode >= 2 && cropMode <= 4) {
        // Sorted over the whole job. A spread stored as pages 6 and 5 comes out as 5 and 6, and
        // the stable sort keeps entries with equal numbers in the order read.
        std::stable_sort(book.begin(), book.end(), BookImageInfo::LessByImageIndex);
        for (const BookImageInfo& e : book)
            collected.push_back({e.strCropImagePath, e.strPreviewImagePath, e.strCardModeImagePath});
    }
    m_arrCropedFiles.insert(m_arrCropedFiles.end(), collected.begin(), collected.end());
    return true;
}

// Only prepares the list; dealWithcombinePDFForCrop does the combining. A result of 0 means
// m_arrCropedFiles has at least one entry.
int32_t QVCropProcess::startCombineCropFiles(bool readCropInfo)
{
    const QV_SCANNING_SETTING& s = m_c.m_ScanningSettingForQVCrop;
    // Done before collecting, because both collectors walk the sheet array and the file reader
    // compares its count.
    m_c.cleanSheetArray();
    const int hw = m_c.m_ucHardWareType;
    // Hardware types other than the three tested here always apply.
    bool applies = true;
    if (hw == 40)
        applies = readCropInfo || (m_c.m_ocrProcess && m_c.m_ocrProcess->checkIsDoOCR()) || s.iPaperType == 0;
    else if (hw == 31 || hw == 32)
        applies = s.iDocuniteMode != 0 && !readCropInfo;
    if (!applies)
        return kCropNotForThisJob;
    const bool collected = readCropInfo ? readCropPlistToSheetImg() : readSheetImg();
    if (!collected || m_arrCropedFiles.empty())
        return kCropNothingToCombine;
    // The limit concerns only a PDF without page splitting: 1000 results pass and 1001 do not. The
    // list stays filled on this return, which keepPagesAtQuit relies on to save the pages in
    // several files.
    if (m_arrCropedFiles.size() > 1000 && s.iFileFormat == 1 && s.iPageCntSplit == 0)
        return kCropTooManyPages;
    return 0;
}

} // namespace qv
