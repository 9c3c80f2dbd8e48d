// The two page saves that do not put a page straight into its result file: the deferred
// save (one-page files only, combined into results later) and the document-unite save
// with OCR, which commits every page one page late because the next page may replace it.
#include "scan/controller/QVScanController.h"

#include "core/ResultCodes.h"
#include "scan/ocr/SearchablePdfQueue.h"
#include "scan/output/IntakeSupport.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/controller/SystemDisk.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Subtracts without wrapping: these totals are unsigned, so taking 8 from 5 gives 0, not a huge
// number that would trip the size limits.
uint32_t TakeBack(uint32_t value, uint32_t amount) { return value > amount ? value - amount : 0; }

// Page numbers start at 1. With 3 pages a file, pages 1, 4 and 7 open a file. One page a file
// needs its own test because n % 1 is 0, never 1. perFile is a divisor and must not be 0.
bool FirstOfFile(uint32_t pageNumber, uint32_t perFile) { return perFile == 1 || pageNumber % perFile == 1; }

} // namespace

// Writes the page to a one-page file and records it on its sheet; no result PDF is opened here.
// The counters change before the work is done, so each error exit up to RecordOnePage goes through
// failed() to put them back.
uint32_t QVScanController::saveImageForAfterDo(QV_PAGE_IMG* page)
{
    if (!page)
        return kQVErrGeneral;
    const IntakeSettings s = ReadIntakeSettings(*this);
    const bool cut = page->iPaperType == 1;
    const bool united = cut && page->bDocUnite;
    // A united page replaces the page before it: it is not counted, and takes that page's
    // size back out of the running total.
    const uint32_t takenBack = united ? m_PreOnePDFInfo.ulPrePDFSimilarSize : 0;
    if (united) {
        if (s.pdf)
            m_ulPDFSimilarSize = TakeBack(m_ulPDFSimilarSize, takenBack);
        else
            m_u32ScanFileSize = TakeBack(m_u32ScanFileSize, takenBack);
    } else if (cut) {
        ++m_u32PageCnt;
    } else {
        ++m_u32PageCntForBook;
    }
    // Undoes the step taken above: a united page gives back the size it took out, another page
    // gives back its count. The captures are references, so it acts on the live members.
    auto failed = [&](uint32_t code) {
        if (united) {
            if (s.pdf)
                m_ulPDFSimilarSize += takenBack;
            else
                m_u32ScanFileSize += takenBack;
        } else {
            uint32_t& count = cut ? m_u32PageCnt : m_u32PageCntForBook;
            if (count > 0)
                --count;
        }
        return code;
    };
    std::shared_ptr<QV_SHEET_IMG> sheet = IntakeSheet(*this);
    if (!sheet)
        return failed(kQVErrGeneral);
    // The count already includes this page, so the first page past the limit is refused and
    // failed() returns the count to the limit.
    if (s.pdf && !s.split && cut && m_u32PageCnt > kMaxPagesPerPdf)
        return failed(kQVJobErrPageLimit);
    fs::path resultFiles, onePage;
    if (uint32_t rc = IntakeTempFolder(kResultFilesFolder, &resultFiles))
        return failed(rc);
    // The code is widened with its sign: -1 becomes 0xFFFFFFFF.
    if (int16_t rc = getFileName(&onePage, resultFiles, true))
        return failed(static_cast<uint32_t>(static_cast<int32_t>(rc)));

    // Read after the increment, so this is the page's own number, counted from 1; a united page
    // keeps the number of the page it replaces.
    const uint32_t pageCount = cut ? m_u32PageCnt : m_u32PageCntForBook;
    uint32_t& fileTotal = cut ? m_u32ScanFileSize : m_u32ScanFileSizeForBook;
    if (s.pdf) {
        uint32_t similar = cut ? m_ulPDFSimilarSize.load() : m_ulPDFSimilarSizeForBook;
        const bool firstOfFile = s.pagesPerFile == 1 || pageCount % s.pagesPerFile == 1;
        // A new result file begins: the estimate of the file before it moves into the running
        // total and a fresh one starts. With 2 pages a file, page 3 adds the estimate of pages 1
        // and 2.
        if (firstOfFile && !united) {
            if (pageCount >= 2)
                fileTotal += similar;
            similar = s.markerOcr ? static_cast<uint32_t>(kMarkerOcrReserve) : 0;
        }
        if (cut)
            m_ulPDFSimilarDiskSize = 0;
        // Room for OCR text is reserved for each page, or just for the first page of each file
        // when only that one is read. A united page adds none, as it stands in for a page already
        // counted.
        if (s.searchable && !united && (!s.firstPageOcr || firstOfFile))
            similar += static_cast<uint32_t>(kOcrReservePerPage);
        // Clearing this is harmless to failed(), which works from the copy in takenBack.
        m_PreOnePDFInfo.ulPrePDFSimilarSize = 0;
        uint32_t rc = PDF_AddImageForAfterDo(page, s.quality, &similar, fileTotal, &onePage);
        if (cut)
            m_ulPDFSimilarSize = similar;
        else
            m_ulPDFSimilarSizeForBook = similar;
        if (rc != 0)
            return failed(rc);
    } else {
        // Compressed in memory first, so the size is checked against the job limit before the file
        // is written. The sum is 64-bit because a 32-bit one could wrap and pass.
        std::vector<uint8_t> jpeg;
        if (uint32_t rc = CompressPage(page, s.quality, &jpeg))
            return failed(rc);
        // Book pages too are held against the total of the cut pages.
        if (uint64_t(jpeg.size()) + m_u32ScanFileSize > kJobSizeLimit)
            return failed(kPdfErrJobTooLarge);
        if (uint32_t rc = WriteJpegFile(onePage, jpeg, true))
            return failed(rc);
        // Kept for a united page that may follow. If this page adds 300 to a total of 1000, the
        // united page brings 1300 back to 1000 before adding its own size.
        m_PreOnePDFInfo.ulPrePDFSimilarSize = static_cast<uint32_t>(jpeg.size());
        fileTotal += static_cast<uint32_t>(jpeg.size());
    }
    RecordOnePage(page, sheet.get(), onePage);
    TakePreview(*this, page, sheet.get(), false);
    // This page is already saved, so its count stays; the code only tells the caller that no
    // further page fits.
    if (s.pdf && !s.split && m_u32PageCnt >= kMaxPagesPerPdf) {
        ++m_ulScannedPaperCount;
        return kQVJobErrPageLimit;
    }
    return 0;
}

// Each call first settles the page held by the call before, then writes its own page to a one-page
// file and holds that. For pages A and B, the call for B commits A, unless B is united with A.
uint32_t QVScanController::saveImageForKT300OCR(QV_PAGE_IMG* page)
{
    if (!page)
        return kQVErrGeneral;
    const IntakeSettings s = ReadIntakeSettings(*this);
    const uint32_t perFile = s.pagesPerFile;
    const bool united = page->iPaperType == 1 && page->bDocUnite;
    if (!united) {
        // The held page was not replaced: it goes into the result, and to the OCR helper, now.
        if (m_u32PageCnt != 0 && !m_PreOnePDFInfo.urlPreOnePage.empty()) {
            const fs::path held = m_PreOnePDFInfo.urlPreOnePage;
            // The held page belongs to the file still being filled, so this must run before a new
            // one is started below. With 2 pages a file, page 2 goes into the first PDF before
            // page 3 opens the second.
            const fs::path working = m_aFileURL.empty() ? fs::path() : m_aFileURL.back();
            uint32_t rc = PDF_AddPageByFile(&m_pdfContext, held, m_ScanningSettingForQVCrop.iOCRLanguageID, perFile,
                                            m_u32PageCnt, working);
            // The held page is lost: the preview returns to the page before it, and the path is
            // cleared so the commit is not tried again. The new page has not been counted yet.
            if (rc != 0) {
                m_urlThumbNail = m_PreOnePDFInfo.urlPreThumbNail;
                m_urlThumbNailForErrWnd = m_PreOnePDFInfo.urlPreThumbNailForErrWnd;
                m_bThumbNailBlank = m_PreOnePDFInfo.bPreThumbNailBlank;
                if (m_uiScannedPaperCount > 0)
                    --m_uiScannedPaperCount;
                m_PreOnePDFInfo.urlPreOnePage.clear();
                return rc;
            }
            QueueSearchablePage(*this, held, int32_t(m_u32PageCnt), FirstOfFile(m_u32PageCnt, perFile));
        }
        m_PreOnePDFInfo.urlPreOnePage.clear();
        // Raised only after the commit, which needs the held page's number; from here on the count
        // is the new page's number.
        ++m_u32PageCnt;
    } else {
        m_ulPDFSimilarSize = TakeBack(m_ulPDFSimilarSize, m_PreOnePDFInfo.ulPrePDFSimilarSize);
        m_ulPDFSimilarDiskSize = m_ulPDFSimilarDiskSize > m_PreOnePDFInfo.ulPrePDFDiskSimilarSize
                                     ? m_ulPDFSimilarDiskSize - m_PreOnePDFInfo.ulPrePDFDiskSimilarSize
                                     : 0;
    }
    // Gives back only this page's count; a held page committed above stays in the result.
    auto failed = [&](uint32_t code) {
        if (!united && m_u32PageCnt > 0)
            --m_u32PageCnt;
        return code;
    };
    std::shared_ptr<QV_SHEET_IMG> sheet = IntakeSheet(*this);
    if (!sheet)
        return failed(kQVErrGeneral);
    if (!s.split && m_u32PageCnt > kMaxPagesPerPdf)
        return failed(kQVJobErrPageLimit);

    fs::path resultFiles, searchable, destination, onePage;
    if (uint32_t rc = IntakeTempFolder(kResultFilesFolder, &resultFiles))
        return failed(rc);
    if (uint32_t rc = IntakeTempFolder(kSearchablePDFFolder, &searchable))
        return failed(rc);
    if (uint32_t rc = IntakeDestination(*this, s, &destination))
        return failed(rc);
    if (int16_t rc = getFileName(&onePage, resultFiles, true))
        return failed(static_cast<uint32_t>(static_cast<int32_t>(rc)));
    const bool firstOfFile = perFile == 1 || m_u32PageCnt % perFile == 1;
    if (firstOfFile && !united) {
        // The filled file is closed and its estimate added to the total before PDF_Start reuses
        // the context and the estimate restarts.
        if (m_pdfContext && m_u32PageCnt >= 2) {
            if (const uint32_t rc = closeFilledResultFile())
                return failed(rc);
            m_u32ScanFileSize += m_ulPDFSimilarSize;
        }
        fs::path finalName, working;
        if (getFileName(&finalName, destination, false) != 0 || finalName.empty() ||
            getFileName(&working, searchable, true) != 0 || working.empty())
            return failed(kQVErrGeneral);
        if (PDF_Start(&working, &m_pdfContext) != 0)
            return failed(kPdfErrCreate);
        m_ulPDFSimilarSize = s.markerOcr ? static_cast<uint32_t>(kMarkerOcrReserve) : 0;
        m_ulPDFSimilarDiskSize = 0;
        // The PDF-for-OCR thread names its files from this list while pages arrive.
        std::lock_guard<std::mutex> names(*g_OCRResultLock);
        // Both names are added under one lock, and only once PDF_Start has succeeded, so the two
        // lists keep matching indexes.
        m_ArrayFilesURL.push_back(finalName);
        m_aFileURL.push_back(working);
    } else if (united) {
        m_ulPDFSimilarDiskSize = 0;
    }
    const uint8_t flags[4] = {s.searchable, CheckFileIsInSystemDisk(destination), s.firstPageOcr, s.markerOcr};
    if (s.searchable && !united && (!s.firstPageOcr || firstOfFile))
        m_ulPDFSimilarSize += static_cast<uint32_t>(kOcrReservePerPage);
    // PDF_AddImage works on copies: the size is stored back afterwards even on failure, and
    // destination stays unchanged for the fault record.
    uint32_t size = m_ulPDFSimilarSize;
    fs::path folder = destination;
    uint32_t rc = PDF_AddImage(m_pdfContext, page, s.quality, &size, m_u32ScanFileSize, &m_ulPDFSimilarDiskSize,
                               &folder, &onePage, flags, m_u32PageCnt);
    m_ulPDFSimilarSize = size;
    // A save folder that went away stops the job after this page, which is kept.
    const bool folderLost = rc != 0 && FolderCannotTakeResult(int32_t(rc));
    if (folderLost)
        recordSaveFolderFault(destination, int32_t(rc));
    else if (rc != 0)
        return failed(rc);

    // The page before this one is what a failed commit of this page falls back to.
    m_PreOnePDFInfo.urlPreThumbNail = m_urlThumbNail;
    m_PreOnePDFInfo.urlPreThumbNailForErrWnd = m_urlThumbNailForErrWnd;
    m_PreOnePDFInfo.bPreThumbNailBlank = m_bThumbNailBlank;
    // A united page is not held, so the next call finds an empty path and commits nothing for it.
    m_PreOnePDFInfo.urlPreOnePage = united ? fs::path() : onePage;
    RecordOnePage(page, sheet.get(), onePage);
    TakePreview(*this, page, sheet.get(), false);
    if (folderLost)
        return rc;
    // The last allowed page may still be only held at this point; commitHeldUnitePage adds it when
    // the job closes its PDF.
    if (!s.split && m_u32PageCnt >= kMaxPagesPerPdf) {
        ++m_ulScannedPaperCount;
        return kQVJobErrPageLimit;
    }
    return 0;
}

// Queues the last held page for OCR but leaves its path set, so that commitHeldUnitePage can still
// put it into the PDF.
void QVScanController::queueHeldUnitePageForOCR()
{
    const fs::path held = m_PreOnePDFInfo.urlPreOnePage;
    if (held.empty() || m_u32PageCnt == 0 || m_ScanningSettingForQVCrop.iDocuniteMode != 1)
        return;
    {
        // A finish that comes back here (the continue window, a second hold) hands it on once.
        std::lock_guard<std::mutex> lock(*g_OCRResultLock);
        for (const QV_PDF_OCR_INFO& queued : m_arrPDFInfoForOCR)
            if (queued.pageFile == held)
                return;
    }
    const IntakeSettings s = ReadIntakeSettings(*this);
    QueueSearchablePage(*this, held, int32_t(m_u32PageCnt), FirstOfFile(m_u32PageCnt, s.pagesPerFile));
}

// Adds the last held page to the open PDF, since no later page will do it; SaveOpenPdfThen calls
// this before closing the file. Returns 0 when nothing is held.
uint32_t QVScanController::commitHeldUnitePage()
{
    const fs::path held = m_PreOnePDFInfo.urlPreOnePage;
    if (held.empty() || m_u32PageCnt == 0 || !m_pdfContext || m_ScanningSettingForQVCrop.iDocuniteMode != 1)
        return 0;
    // Cleared before the attempt, so a second call adds nothing, whether this one succeeds or
    // fails.
    m_PreOnePDFInfo.urlPreOnePage.clear();
    const IntakeSettings s = ReadIntakeSettings(*this);
    const fs::path working = m_aFileURL.empty() ? fs::path() : m_aFileURL.back();
    const uint32_t rc = PDF_AddPageByFile(&m_pdfContext, held, m_ScanningSettingForQVCrop.iOCRLanguageID,
                                          s.pagesPerFile, m_u32PageCnt, working);
    if (rc == 0)
        return 0;
    m_urlThumbNail = m_PreOnePDFInfo.urlPreThumbNail;
    m_urlThumbNailForErrWnd = m_PreOnePDFInfo.urlPreThumbNailForErrWnd;
    m_bThumbNailBlank = m_PreOnePDFInfo.bPreThumbNailBlank;
    if (m_uiScannedPaperCount > 0)
        --m_uiScannedPaperCount;
    // The page did not get in, so it is no longer counted; the check at the top ensures the count
    // is above 0.
    --m_u32PageCnt;
    return rc;
}

} // namespace qv
