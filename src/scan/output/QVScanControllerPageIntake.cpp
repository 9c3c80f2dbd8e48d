// Page intake of the scan job controller: every finished page of a job arrives here from
// the image thread and is written as a page of the open result PDF or as a JPEG file,
// always also as a one-page file in the job's temporary folder; the last call ends the job
// on the main thread.
#include "scan/controller/QVScanController.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ResultCodes.h"
#include "core/files/FileDelete.h"
#include "core/log/ConsoleLog.h"
#include "core/services/MonitorBridge.h"
#include "core/services/UIControllerServices.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/output/IntakeSupport.h"
#include "scan/output/KeptResult.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/ocr/SearchablePdfQueue.h"
#include "scan/controller/ScanCommandCodes.h"
#include "scan/controller/SystemDisk.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kMonitorScanning = 6;
constexpr uint32_t kCodeSideSaved = FourCC("udss");
constexpr uint32_t kCodeScanFinish = FourCC("scfn");
constexpr uint32_t kCodeScanCancel = FourCC("sccl");

// Puts the page on the OCR helper's queue and hands it to the helper.
void QueueForOcr(QVScanController& c, const fs::path& onePage, bool firstOfFile)
{
    QueueSearchablePage(c, onePage, static_cast<int32_t>(c.m_u32PageCnt), firstOfFile);
}

// The images of the kept-back front and back pages, which m_faceCompress and
// m_backCompress point at until the multi-feed review saves or disposes of them. There is
// one scan job controller; its kept pages live here because the page records only point.
QvImgPtr g_keptImage[2];
QvDescPtr g_keptDesc[2];
JpegPtr g_keptJpeg[2];

// The held page of one side, its image released.
void DisposeHeldPage(QV_PAGE_IMG& page, int side)
{
    g_keptImage[side].reset();
    g_keptDesc[side].reset();
    g_keptJpeg[side].reset();
    page.theQVIMG = nullptr;
    page.hDesc = nullptr;
    page.pJpegData = nullptr;
}

void RemoveFile(const fs::path& file)
{
    fs::path f = file;
    DeleteFile(f);
}

// A new result file that could not start in the save folder: the folder's own failure when
// the folder went away or refuses files, else 0.
int32_t SaveFolderFailure(const fs::path& folder, int32_t rc)
{
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return kFnfErr;
    if (rc == kAccessDeniedErr || access(folder.c_str(), W_OK) != 0)
        return kAccessDeniedErr;
    return 0;
}

} // namespace

uint32_t QVScanController::scanComplete(QV_PAGE_IMG* page, bool isLastPage)
{
    if (const int status = monitorStatusSnapshot(); status != kMonitorScanning) {
        // A job stopped by the user or an error: what was still on its way is not kept.
        if (page && !isLastPage)
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "scanComplete", uint32_t(status),
                            "a page came in while the job was no longer scanning: not kept");
        return 0;
    }
    uint32_t rc = 0;
    if (page && !isLastPage) {
        if (page->siIMFRStatus == 2) {
            // Kept back for the multi-feed review: the record takes the image over.
            const int side = page->bFront ? 0 : 1;
            QV_PAGE_IMG& kept = side == 0 ? m_faceCompress : m_backCompress;
            kept = *page;
            g_keptImage[side] = page->theQVIMG ? std::move(*page->theQVIMG) : nullptr;
            g_keptDesc[side] = page->hDesc ? std::move(*page->hDesc) : nullptr;
            g_keptJpeg[side] = page->pJpegData ? std::move(*page->pJpegData) : nullptr;
            kept.theQVIMG = &g_keptImage[side];
            kept.hDesc = &g_keptDesc[side];
            kept.pJpegData = &g_keptJpeg[side];
            return 0;
        }
        // A save folder that went away stops the job once the sheet in hand is whole: its
        // back was scanned with its front and is kept too.
        const uint32_t folderLost = page->bFront ? 0 : m_folderLostAtFront.exchange(0);
        if (page->theQVIMG && *page->theQVIMG) {
            const uint8_t hw = m_ucHardWareType;
            if (hw >= 40 && hw <= 149 && m_ScanningSettingForQVCrop.iPaperType == 0)
                rc = saveImageForAfterDo(page);
            else if (m_ScanningSettingForQVCrop.iDocuniteMode == 1)
                rc = IsDoOCR(*this) ? saveImageForKT300OCR(page) : saveImageForAfterDo(page);
            else
                rc = saveImage(page);
            if (rc != 0 && page->bFront && m_arrSheetImage.m_bLastDoubleScan && FolderCannotTakeResult(int32_t(rc))) {
                m_folderLostAtFront = rc;
                rc = 0;
            }
            if (rc == 0 && page->bFront && m_nowScanType == 1)
                SendNotificationQueueToMonitor(kCodeSideSaved, 2);
        } else {
            // A dropped blank page: only the preview follows it.
            const uint8_t hw = m_ucHardWareType;
            const bool hwAllows = hw < 40 || hw > 149 || m_ScanningSettingForQVCrop.iPaperType != 0 || page->iPaperType == 1;
            if (hwAllows) {
                std::shared_ptr<QV_SHEET_IMG> sheet = IntakeSheet(*this);
                const bool carrierOk = !sheet || !sheet->bCarrierSheet || (hw >= 30 && hw <= 32);
                std::error_code ec;
                if ((!page->bFront || carrierOk) && !page->pURLIMFRFile.empty() && fs::exists(page->pURLIMFRFile, ec)) {
                    m_urlThumbNail = page->pURLIMFRFile;
                    m_urlThumbNailForErrWnd = page->pURLIMFRFile;
                }
            }
            m_bThumbNailBlank = page->bIsWhite && hwAllows;
        }
        return rc != 0 ? rc : folderLost;
    }
    if (!isLastPage)
        return 0;
    // The job ends whole: a folder that went away at its last front is told at the finish.
    m_folderLostAtFront = 0;

    const uint8_t hw = m_ucHardWareType;
    if (hw >= 30 && hw <= 32 && (m_iScanFinishFlag == 1 || m_iScanFinishFlag == 2)) {
        const int64_t index = int64_t(m_IMFRStartIndex) + m_arrSheetImage.LatestScanCount() - 1;
        if (auto previous = index >= 0 ? m_arrSheetImage.At(size_t(index)) : nullptr;
            previous && !previous->urlFaceIMFRImage.empty()) {
            m_urlThumbNail = previous->urlFaceIMFRImage;
            m_urlThumbNailForErrWnd = previous->urlFaceIMFRImage;
            m_bThumbNailBlank = false;
        }
    }
    if (!m_bScanCanceled || m_iTimerScanStopFlag == 2 || m_bHW400StopButtonClicked)
        SendNotificationQueueToMonitor(kCodeScanFinish, 2);
    else if (m_enumScanMode != 1 || m_iTimerScanStopFlag == 3)
        SendNotificationQueueToMonitor(kCodeScanCancel, 2);
    else if (m_iTimerScanStopFlag == 1) {
        // This is the image thread: the coordinator's work runs on the main thread.
        PostToMain([this] {
            if (m_pUIController)
                m_pUIController->timerScanStoped();
        });
    } else
        SendNotificationQueueToMonitor(kCodeScanFinish, 2);
    // The dock menu is refreshed on the main thread after the code just posted is handled.
    return 0;
}

uint32_t QVScanController::saveIMFRHeldPages()
{
    if (QVDevCtl* dev = g_pobjActiveDeviceCtl)
        dev->m_ulSheetImgIndex = 0;
    m_nIMFRSaveImageError = 0;
    for (QV_PAGE_IMG* kept : {&m_faceCompress, &m_backCompress}) {
        if (!kept->theQVIMG || !*kept->theQVIMG)
            continue;
        // The stream it pointed to belonged to the image thread's page, gone since.
        kept->pJpegData = nullptr;
        const uint32_t rc = saveImage(kept);
        m_nIMFRSaveImageError = int32_t(rc);
        if (rc != 0)
            return rc;
        kept->theQVIMG->reset();
        if (kept->hDesc)
            kept->hDesc->reset();
    }
    ++m_ulScannedPaperCount;
    m_arrSheetImage.AddLatestScan();
    addScannedPaperCount();
    return 0;
}

void QVScanController::disposeIMFRHeldPages()
{
    DisposeHeldPage(m_backCompress, 1);
    DisposeHeldPage(m_faceCompress, 0);
}

uint32_t QVScanController::saveImage(QV_PAGE_IMG* page)
{
    if (!page)
        return kQVErrGeneral;
    ++m_u32PageCnt;
    auto failed = [this](uint32_t code) {
        if (m_u32PageCnt > 0)
            --m_u32PageCnt;
        return code;
    };
    std::shared_ptr<QV_SHEET_IMG> sheet = IntakeSheet(*this);
    if (!sheet)
        return failed(1);
    const IntakeSettings s = ReadIntakeSettings(*this);
    // Without a split a PDF takes at most a thousand pages: the next one is refused.
    if (s.pdf && !s.split && m_u32PageCnt > kMaxPagesPerPdf)
        return failed(kQVJobErrPageLimit);

    fs::path resultFiles, searchable, destination;
    if (uint32_t rc = IntakeTempFolder(kResultFilesFolder, &resultFiles))
        return failed(rc);
    const bool ocr = s.pdf && IsDoOCR(*this);
    if (ocr) {
        if (uint32_t rc = IntakeTempFolder(kSearchablePDFFolder, &searchable))
            return failed(rc);
    }
    if (uint32_t rc = IntakeDestination(*this, s, &destination))
        return failed(rc);
    fs::path onePage;
    if (int16_t rc = getFileName(&onePage, resultFiles, true))
        return failed(static_cast<uint32_t>(static_cast<int32_t>(rc)));
    const bool firstOfFile = s.pagesPerFile == 1 || m_u32PageCnt % s.pagesPerFile == 1;
    uint32_t folderLost = 0; // the page was kept, but the save folder stops the job

    if (s.pdf) {
        if (firstOfFile) {
            if (m_pdfContext && m_u32PageCnt >= 2) {
                if (const uint32_t rc = closeFilledResultFile())
                    return failed(rc);
                m_u32ScanFileSize += m_ulPDFSimilarSize;
            }
            fs::path finalName, working;
            if (getFileName(&finalName, destination, false) != 0 || finalName.empty())
                return failed(kQVErrGeneral);
            if (ocr && (getFileName(&working, searchable, true) != 0 || working.empty()))
                return failed(kQVErrGeneral);
            fs::path file = ocr ? working : finalName;
            if (int32_t rc = PDF_Start(&file, &m_pdfContext)) {
                if (ocr || (rc = SaveFolderFailure(destination, rc)) == 0)
                    return failed(ocr ? kPdfErrCreate : static_cast<uint32_t>(rc));
                recordSaveFolderFault(destination, rc);
                // The page is scanned: it goes into a file where the error window says the
                // pages will be, and the job stops after it.
                file = StartWhereKept(finalName.filename(), &m_pdfContext);
                if (file.empty())
                    return failed(static_cast<uint32_t>(rc));
                destination = file.parent_path();
                folderLost = static_cast<uint32_t>(rc);
            }
            (ocr ? working : finalName) = file;
            m_ulPDFSimilarSize = s.markerOcr ? static_cast<uint32_t>(kMarkerOcrReserve) : 0;
            m_ulPDFSimilarDiskSize = 0;
            // The PDF-for-OCR thread names its files from this list while pages arrive.
            std::lock_guard<std::mutex> names(*g_OCRResultLock);
            m_ArrayFilesURL.push_back(finalName);
            if (ocr)
                m_aFileURL.push_back(working);
        }
        const uint8_t flags[4] = {s.searchable, CheckFileIsInSystemDisk(destination), s.firstPageOcr, s.markerOcr};
        if (s.searchable && (!s.firstPageOcr || firstOfFile))
            m_ulPDFSimilarSize += static_cast<uint32_t>(kOcrReservePerPage);
        uint32_t size = m_ulPDFSimilarSize;
        fs::path folder = destination;
        uint32_t rc = PDF_AddImage(m_pdfContext, page, s.quality, &size, m_u32ScanFileSize, &m_ulPDFSimilarDiskSize,
                                   &folder, &onePage, flags, m_u32PageCnt);
        m_ulPDFSimilarSize = size;
        if (rc != 0 && FolderCannotTakeResult(int32_t(rc))) {
            // The page went in all the same (a folder gone, refusing files or on a full
            // disk): the result is kept elsewhere when it closes.
            recordSaveFolderFault(destination, int32_t(rc));
            folderLost = rc;
        } else if (rc != 0) {
            if (firstOfFile) {
                // The new file would have no page: it goes again.
                if (m_pdfContext)
                    PDF_End(&m_pdfContext);
                std::lock_guard<std::mutex> names(*g_OCRResultLock);
                if (!m_ArrayFilesURL.empty()) {
                    RemoveFile(ocr ? m_aFileURL.back() : m_ArrayFilesURL.back());
                    m_ArrayFilesURL.pop_back();
                }
                if (ocr && !m_aFileURL.empty())
                    m_aFileURL.pop_back();
            }
            return failed(rc);
        }
        const uint8_t hw = m_ucHardWareType;
        if (ocr && (hw < 40 || hw > 149 || m_ScanningSettingForQVCrop.iConfirmWindowStatus == 0))
            QueueForOcr(*this, onePage, firstOfFile);
    } else {
        std::vector<uint8_t> jpeg;
        if (uint32_t rc = CompressPage(page, s.quality, &jpeg))
            return failed(rc);
        if (uint64_t(jpeg.size()) + m_u32ScanFileSize > kJobSizeLimit)
            return failed(kPdfErrJobTooLarge);
        fs::path finalName;
        if (int16_t rc = getFileName(&finalName, destination, false))
            return failed(static_cast<uint32_t>(static_cast<int32_t>(rc)));
        if (finalName.empty())
            return failed(kQVErrGeneral);
        if (uint32_t rc = WriteJpegFile(onePage, jpeg, true))
            return failed(rc);
        if (uint32_t rc = WriteJpegFile(finalName, jpeg, false)) {
            RemoveFile(onePage);
            return failed(rc);
        }
        m_u32ScanFileSize += static_cast<uint32_t>(jpeg.size());
        m_ArrayFilesURL.push_back(finalName);
    }
    RecordOnePage(page, sheet.get(), onePage);
    TakePreview(*this, page, sheet.get(), true);
    // The page is kept, and the job stops after it.
    if (folderLost != 0)
        return folderLost;
    if (s.pdf && !s.split && m_u32PageCnt >= kMaxPagesPerPdf) {
        // The thousandth page is kept, and the job stops after it.
        ++m_ulScannedPaperCount;
        return kQVJobErrPageLimit;
    }
    return 0;
}

uint32_t QVScanController::closeFilledResultFile()
{
    // The file just filled goes elsewhere when its folder went, as the last one does; the
    // job goes on if the next file finds a folder.
    const QVKeptResult closed = EndResultKeeping(&m_pdfContext);
    if (closed.Kept()) {
        FollowKeptResult(*this, closed);
        PostToMain([this, closed] { TellResultKept(*this, closed, true); });
    }
    // A file that could not be written whole (or not at all): the job stops here rather
    // than go on into the next file.
    if (closed.rc == 0 || !closed.keptAs.empty())
        return 0;
    if (closed.rc != kFnfErr && closed.rc != kAccessDeniedErr)
        return kUIErrDiskFull;
    recordSaveFolderFault(closed.file.parent_path(), closed.rc);
    return static_cast<uint32_t>(closed.rc);
}

void QVScanController::recordSaveFolderFault(const fs::path& folder, int32_t rc)
{
    std::lock_guard<std::mutex> names(*g_OCRResultLock);
    if (!m_saveFolderFault)
        m_saveFolderFault = SaveFolderFault{folder, rc};
}

std::optional<QVScanController::SaveFolderFault> QVScanController::saveFolderFault() const
{
    if (!g_OCRResultLock)
        return std::nullopt;
    std::lock_guard<std::mutex> names(*g_OCRResultLock);
    return m_saveFolderFault;
}

bool QVScanController::checkPDF(bool lastPageNotKept)
{
    if (m_ArrayFilesURL.empty())
        return false;
    const IntakeSettings s = ReadIntakeSettings(*this);
    const uint32_t perFile = s.split ? s.pagesPerFile : kNoSplitPagesPerFile;
    uint32_t pages = m_u32PageCnt - (lastPageNotKept && m_u32PageCnt > 0 ? 1 : 0);
    uint32_t expected = pages % perFile;
    if (expected == 0)
        expected = perFile;
    const size_t index = m_ArrayFilesURL.size() - 1;
    const int64_t count = platform::PdfPageCount(m_ArrayFilesURL[index]);
    if (count < 0)
        return false;
    if (count == int64_t(expected))
        return true;
    RemoveFile(m_ArrayFilesURL[index]);
    m_ArrayFilesURL.erase(m_ArrayFilesURL.begin() + long(index));
    if (index < m_aFileURL.size())
        m_aFileURL.erase(m_aFileURL.begin() + long(index));
    return false;
}

uint32_t QVScanController::applyMultiFeedChoice(bool deleteSheet)
{
    uint32_t multiFed = 0, continued = 0, repeated = 0;
    countIMFROccurPages(&multiFed, &continued, &repeated, 0);
    if (deleteSheet) {
        const size_t count = m_arrSheetImage.Count();
        if (auto last = count > 0 ? m_arrSheetImage.At(count - 1) : nullptr; last && last->ulStatus == 2)
            removeSheetImageWithIndex(count - 1);
    }
    const uint32_t rc = multiFed > 0 && !deleteSheet ? saveIMFRHeldPages() : 0;
    disposeIMFRHeldPages();
    return rc;
}

} // namespace qv
