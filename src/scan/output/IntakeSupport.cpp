/*
 * Holds the steps that page saves share: reading the output settings, finding the sheet and
 * folder, compressing, writing the JPEG and recording the page. Settings come from the scan's
 * snapshot on the controller. Functions that return uint32_t give 0 for success and otherwise an
 * error code.
 */
#include "scan/output/IntakeSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/ResultCodes.h"
#include "core/files/TempFolders.h"
#include "core/log/Log.h"
#include "core/services/LogMode.h"
#include "devicectl/QVDevCtl.h"
#include "platform/clock/Clock.h"
#include "platform/imaging/QvJpeg.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/controller/QVScanController.h"

namespace qv {

namespace fs = std::filesystem;

IntakeSettings ReadIntakeSettings(const QVScanController& c)
{
    // The snapshot holds the values the start read from the profile or the extension
    // application; the image thread never opens the settings store itself.
    const QV_SCANNING_SETTING& s = c.m_ScanningSettingForQVCrop;
    IntakeSettings r;
    r.pdf = s.iFileFormat == 1;
    r.quality = static_cast<uint32_t>(s.iCompressQTbl);
    r.split = s.iPageCntSplit != 0;
    // JPEG gives 1 and PDF without split gives 9999. With split, a count of 0 or less is raised to
    // 1, so a file takes at least one page.
    r.pagesPerFile = !r.pdf ? 1 : r.split ? static_cast<uint32_t>(std::max(1, s.iPageSplitCnt)) : kNoSplitPagesPerFile;
    r.searchable = r.pdf && s.iIsDoSearchablePDF == 1;
    r.firstPageOcr = s.iSearchablePDFMode != 0;
    r.markerOcr = s.iIsDoMarkerOCR == 1;
    r.cardMode = c.m_nExtAppIndex != 0 && s.iCardMode == 1;
    return r;
}

bool IsDoOCR(const QVScanController& c)
{
    const QV_SCANNING_SETTING& s = c.m_ScanningSettingForQVCrop;
    return c.m_ocrProcess && s.iFileFormat == 1 && (s.iIsDoSearchablePDF == 1 || s.iIsDoMarkerOCR == 1);
}

std::shared_ptr<QV_SHEET_IMG> IntakeSheet(QVScanController& c)
{
    // The pointer is loaded once, so the test and the use below see the same device.
    QVDevCtl* dev = g_pobjActiveDeviceCtl.load();
    // The sum is signed 64-bit, so a negative result is caught before the cast to size_t would
    // turn it into a huge index. A start of 4 and a sheet index of 2 give record 6.
    const int64_t index = int64_t(c.m_IMFRStartIndex) + (dev ? int64_t(dev->m_ulSheetImgIndex) : c.m_arrSheetImage.LatestScanCount());
    return index < 0 ? nullptr : c.m_arrSheetImage.At(size_t(index));
}

uint32_t IntakeTempFolder(const char* name, fs::path* folder)
{
    std::string path;
    // Widening through int32_t keeps the sign: -2 becomes 0xFFFFFFFE, not 0x0000FFFE.
    if (int16_t rc = GetTempFolder(&path, name))
        return static_cast<uint32_t>(static_cast<int32_t>(rc));
    if (path.empty())
        return kUIErrFolderUrl;
    *folder = path;
    return 0;
}

uint32_t IntakeDestination(QVScanController& c, const IntakeSettings& s, fs::path* folder)
{
    if (s.cardMode)
        return IntakeTempFolder(kCardModeResultFolder, folder);
    // Whatever getSaveFolder reports, the caller sees only the folder error.
    return c.getSaveFolder(folder) == 0 ? 0 : kUIErrFolderUrl;
}

uint32_t CompressPage(QV_PAGE_IMG* page, uint32_t quality, std::vector<uint8_t>* jpeg)
{
    if (!page->theQVIMG || !*page->theQVIMG || !page->hDesc || !*page->hDesc)
        return kQVErrGeneral;
    auto start = platform::Now();
    int32_t rc = QvSvcCompressJPEG(page->theQVIMG->get(), page->hDesc->get(), quality, kImageTypeJpeg, jpeg);
    if (LOG_MODE == 1) {
        char line[96];
        std::snprintf(line, sizeof line, "   : Compress time is %fs.\n",
                      std::chrono::duration<double>(platform::Now() - start).count());
        WriteLogToFile(line);
        WriteLogToFile("\n");
    }
    // The image is released whether or not compression worked, so a second call for the same page
    // ends at the check above with kQVErrGeneral.
    page->theQVIMG->reset();
    if (rc != 0)
        return rc == static_cast<int32_t>(kPdfErrCompress) ? kPdfErrCompress : kQVErrGeneral;
    return 0;
}

std::string JpegComment()
{
    std::string comment = PdfCreatorText();
    if (comment.size() > 127)
        comment.resize(127);
    return comment;
}

uint32_t WriteJpegFile(const fs::path& file, const std::vector<uint8_t>& jpeg, bool firstWrite)
{
    const std::string comment = JpegComment();
    int32_t rc = QvSvcSaveJPEGImgFile(file.c_str(), jpeg.data(), static_cast<uint32_t>(jpeg.size()), kImageTypeJpeg,
                                      comment.c_str());
    if (rc == 0)
        return 0;
    // A file-not-found error is reported as a full disk too. Access denied gets its own code only
    // on the first write; later it is returned as it came.
    if (rc == kDirFulErr || rc == kDskFulErr || rc == kFnfErr)
        return kUIErrDiskFull;
    if (rc == kAccessDeniedErr && firstWrite)
        return kUIErrFolderRefused;
    return static_cast<uint32_t>(rc);
}

void RecordOnePage(QV_PAGE_IMG* page, QV_SHEET_IMG* sheet, const fs::path& onePage)
{
    // A page with its own image record keeps the path there; otherwise the path goes to the
    // sheet's front or back field. The sheet's count rises in both cases.
    if (page->pPageImage)
        page->pPageImage->urlExtra = onePage;
    else if (sheet)
        (page->bFront ? sheet->urlFaceCropImage : sheet->urlBackCropImage) = onePage;
    if (sheet)
        ++sheet->ulPageCount;
}

void TakePreview(QVScanController& c, const QV_PAGE_IMG* page, const QV_SHEET_IMG* sheet, bool normalSave)
{
    bool allowed = true;
    // In a normal save a carrier sheet gives no preview except on models 30 to 32. The back side
    // of a last double scan skips this condition.
    if (normalSave && !(c.m_bLastDoubleScan && !page->bFront)) {
        const uint8_t hw = c.m_ucHardWareType;
        allowed = !sheet || !sheet->bCarrierSheet || (hw >= 30 && hw <= 32);
    }
    // Outside a normal save only pages of paper type 1 are shown.
    if (!normalSave)
        allowed = page->iPaperType == 1;
    std::error_code ec;
    if (allowed && !page->pURLIMFRFile.empty() && fs::exists(page->pURLIMFRFile, ec)) {
        c.m_urlThumbNail = page->pURLIMFRFile;
        c.m_urlThumbNailForErrWnd = page->pURLIMFRFile;
    }
    // The blank flag is set even when the preview file stays the earlier one.
    c.m_bThumbNailBlank = normalSave ? page->bIsWhite : (page->bIsWhite && page->iPaperType == 1);
}

} // namespace qv
