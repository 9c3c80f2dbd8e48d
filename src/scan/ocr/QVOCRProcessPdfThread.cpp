// The PDF-for-OCR thread: takes the queued pages strictly in page order, waits for each
// page's OCR result, and appends the page with its text layer over its image to the
// current searchable result file, starting a new file every P pages. The queue and each
// record's result fields are read under g_OCRResultLock, which the page-result handler
// holds while it writes them, so "finished" is never seen before the fields it covers.
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/log/ConsoleLog.h"
#include "core/services/MonitorBridge.h"
#include "core/util/ModelComment.h"
#include "devicectl/QVDevCtl.h"
#include "platform/clock/Clock.h"
#include "platform/folders/VolumeSpace.h"
#include "platform/ocr/OcrLanguages.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/ocr/QVOCRProcess.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/controller/QVScanController.h"
#include "scan/ocr/SearchableKeywords.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Builds the searchable result files on a thread of its own. The loop waits for record i of the
// shared queue to finish, copies it, releases g_OCRResultLock for the file work, and adds the page
// to the open OutputFile, which is closed and replaced at each file boundary. If an answer is
// overdue, the thread asks the helper for the page's status. An error code or a cancel ends the
// loop; the open file is still saved, and the outcome is stored before the monitor is notified.
constexpr uint32_t kPagesPerFileNoSplit = 1000;
// Bytes set aside on top of a page's own size in the free-space check: 100 KiB for searchable
// text, 2 MiB for marker data.
constexpr uint64_t kSearchableReserve = 102400;
constexpr uint64_t kMarkerReserve = 0x200000;
constexpr uint64_t kKeywordSizeLimit = 0x3FFFFFFF;
constexpr auto kResultWait = std::chrono::seconds(60);

void Log(const char* function, const std::string& text)
{
    ConsoleLogPrint(uint16_t(__LINE__), "Manager/QVOCRProcess/QVOCRProcess", function, 0, text.c_str());
}

const char* CreatorPrefix()
{
    QVDevCtl* dev = g_pobjActiveDeviceCtl.load();
    return dev && dev->m_stProp.ESCAN_MODE ? "Quorvane Manager Quality for e-Scan" : "Quorvane Manager";
}

// The output file being made.
struct OutputFile {
    std::unique_ptr<platform::PdfDocument> pdf;
    std::string creator;
    std::vector<std::string> keywords;
    size_t keywordTotal = 0;
    uint64_t sizeEstimate = 0;

    void Close()
    {
        // Makes a second Close harmless, and covers a job that ended before its first file was
        // made.
        if (!pdf)
            return;
        if (!keywords.empty()) {
            if (sizeEstimate > kKeywordSizeLimit)
                Log("ThreadCreatePDFForOCR", "The PDF's size is more than 512MB.");
            else if (pdf->SetInfo("Keywords", JoinPDFKeywords(keywords)) != 0)
                Log("ThreadCreatePDFForOCR", "Set Key is failed");
        }
        if (pdf->SetInfo("Creator", creator) != 0)
            Log("ThreadCreatePDFForOCR", "Redo Creator is failed");
        // A name another user took meanwhile is left to them: the file takes the next free one.
        if (int32_t rc = SaveResultPdf(*pdf))
            Log("ThreadCreatePDFForOCR", "save of " + pdf->File().string() + " failed, error " + std::to_string(rc));
        pdf.reset();
    }
};

// redoPDFCreator:strCreator: — the page file's Creator after the product text.
void RedoPDFCreator(const fs::path& page, std::string* creator)
{
    std::string text;
    if (page.empty() || !creator || platform::PdfReadInfo(page, "Creator", &text) != 0) {
        Log("redoPDFCreator", "RedoPDFCreatorForOCR fail");
        return;
    }
    // Only the text after the product name is carried over: "Quorvane Manager X100" yields "
    // X100". It is skipped if the output's Creator already contains it, so pages from one device
    // do not repeat it.
    const std::string prefix = CreatorPrefix();
    const size_t at = text.find(prefix);
    if (at == std::string::npos)
        return;
    std::string rest = text.substr(at + prefix.size());
    if (!rest.empty() && creator->find(rest) == std::string::npos)
        AppendComment(creator, &rest);
}

} // namespace

uint32_t QVOCRProcess::createPDFForOCRThread()
{
    // Waits for an earlier job's thread, since assigning to a joinable std::thread would terminate
    // the program.
    joinPDFForOCRThread();
    try {
        // Active from here, so the finish that may run before the thread is scheduled
        // already sees a job in progress.
        m_bOCRProcessThreadActive = true;
        m_pdfThread = std::thread([this] { ThreadCreatePDFForOCR(); });
    } catch (const std::exception&) {
        m_bOCRProcessThreadActive = false;
        ConsoleLogPrint(uint16_t(__LINE__), "Manager/QVOCRProcess/QVOCRProcess", __func__, kOCRThreadError,
                        "Create thread");
        return kOCRThreadError;
    }
    return 0;
}

void QVOCRProcess::joinPDFForOCRThread()
{
    if (m_pdfThread.joinable())
        m_pdfThread.join();
}

void QVOCRProcess::ThreadCreatePDFForOCR()
{
    m_bOCRProcessThreadActive = true;
    const QV_SCANNING_SETTING s = m_c.m_ScanningSettingForQVCrop;
    // A split count below 1 is raised to 1. Without splitting, a new file still starts at page
    // 1001.
    const uint32_t P = s.iPageCntSplit ? uint32_t(std::max(1, s.iPageSplitCnt)) : kPagesPerFileNoSplit;
    const int32_t languageId = platform::getLanguageIDbyLibOcrID(s.iOCRLanguageID);
    (void)languageId; // the text layer carries its own language; kept for the page call's sake
    // i is the next page, counted from 1; k is the next entry in m_ArrayFilesURL; E counts pages
    // with a searchable error; b is the error that stops the job.
    uint32_t i = 1;
    size_t k = 0;
    uint32_t E = 0;
    uint32_t b = 0;
    OutputFile out;
    // A helper that never comes leaves the job as if none had been started.
    const bool helper = AwaitHelper();
    // Taken only after AwaitHelper, which can last seconds while the page-result handler needs
    // this lock.
    std::unique_lock lock(*g_OCRResultLock);
    while (helper) {
        auto& queue = m_c.m_arrPDFInfoForOCR;
        const size_t n = queue.size();
        if (n == 0 || n < i) {
            // The finish flag is looked at only when no queued page is left, so pages already
            // queued are still written.
            if (m_c.m_bCreatePDFThreadCancel || m_c.m_bCreatePDFThreadFinish)
                break;
            platform::GetClock().WaitFor(lock, m_pageCv, std::chrono::milliseconds(3), [] { return false; });
            continue;
        }
        if (queue[i - 1].iPageIndex != int32_t(i)) {
            b = kOCRErrHelperLost;
            break;
        }
        // Wait for the page's result.
        bool stopped = false;
        // Restarted after each status question, so the helper is asked at most about once a minute
        // for a page.
        auto since = platform::Now();
        while (!m_c.m_arrPDFInfoForOCR[i - 1].finished) {
            if (m_c.m_bCreatePDFThreadCancel) {
                stopped = true;
                break;
            }
            if (platform::Now() - since < kResultWait) {
                platform::GetClock().WaitFor(lock, m_pageCv, std::chrono::milliseconds(1), [&] {
                    return m_c.m_arrPDFInfoForOCR[i - 1].finished || m_c.m_bCreatePDFThreadCancel;
                });
                continue;
            }
            if (m_iOCRControllerProID == 0) {
                b = kOCRErrHelperLost;
                break;
            }
            // The helper's answer may have been lost: ask for it, without the queue held.
            QV_PDF_OCR_INFO probe = m_c.m_arrPDFInfoForOCR[i - 1];
            // The question can block for up to 30 seconds, and OnPageResult needs this lock to
            // store results meanwhile.
            lock.unlock();
            const int rc = sendCheckPageStatusEventToOCRProcess(&probe);
            lock.lock();
            if (rc != 0) {
                Log(__func__, "Send Reply To OCRProcess is failed");
                b = kOCRErrHelperLost;
                break;
            }
            QV_PDF_OCR_INFO& record = m_c.m_arrPDFInfoForOCR[i - 1];
            // The page-result event may have filled the record during the question; its result
            // then stands.
            if (probe.finished && !record.finished) {
                record.markerResult = std::move(probe.markerResult);
                record.ocrResult = std::move(probe.ocrResult);
                record.markerError = probe.markerError;
                record.finished = true;
            }
            since = platform::Now();
        }
        if (stopped || b)
            break;
        // The page is done: take what the thread needs out of the record.
        QV_PDF_OCR_INFO page = m_c.m_arrPDFInfoForOCR[i - 1];
        // The local copy now holds the results, so the queue does not keep the data of pages
        // already handled.
        m_c.m_arrPDFInfoForOCR[i - 1].ocrResult.reset();
        m_c.m_arrPDFInfoForOCR[i - 1].markerResult.clear();
        const uint32_t f = uint32_t(page.iPageIndex);
        // With P = 3, files start at pages 1, 4 and 7. P = 1 needs its own test because f % 1 is
        // 0.
        const bool firstOfFile = P == 1 || f % P == 1;
        fs::path outName;
        if (firstOfFile) {
            if (k >= m_c.m_ArrayFilesURL.size()) {
                Log(__func__, "PDF File Name is NULL");
                b = kOCRErrCreateFile;
                break;
            }
            fs::path& entry = m_c.m_ArrayFilesURL[k];
            const fs::path base = entry.parent_path() / entry.stem();
            std::error_code ec;
            // If scan.pdf exists, scan000.pdf is tried, then scan001.pdf, up to scan999.pdf. base
            // keeps the first stem, so suffixes do not pile up. entry is a reference, so the
            // chosen name replaces the one in m_ArrayFilesURL.
            for (int c = 0; fs::exists(entry, ec) && c < 1000; ++c) {
                char suffix[16];
                std::snprintf(suffix, sizeof suffix, "%.3d.pdf", c);
                entry = base.string() + suffix;
            }
            outName = entry;
        }
        lock.unlock();

        // An error with bit 0x100 set is not counted: 0x105 is passed over, 5 is counted.
        if (page.searchableError != 0 && (page.searchableError & 0x100) == 0)
            ++E;
        if (page.ocrTime > 0)
            m_s32OcrTotalTime += page.ocrTime;
        UserInfo progress;
        progress["FinishedPage"] = int(i);
        progress["TotalTime"] = int(m_s32OcrTotalTime);
        progress["MaxProcessNumber"] = int(m_nMaxProcessNumber);
        progress["TotalPage"] = int(n);
        SendNotificationQueueToMonitorNoCoalescing(FourCC("rspw"), 2, &progress);

        if (firstOfFile) {
            if (f > 1)
                out.Close();
            out = OutputFile{};
            if (platform::PdfDocument::CreateEmptyFile(outName, &out.pdf) != 0) {
                Log(__func__, "QvSvcPDFCreateEmptyFileWithQuartz is failed");
                b = kOCRErrCreateFile;
                lock.lock();
                break;
            }
            out.creator = CreatorPrefix();
            ++k;
        }
        std::error_code ec;
        const uint64_t pageSize = page.pageFile.empty() ? 0 : uint64_t(fs::file_size(page.pageFile, ec));
        if (page.pageFile.empty() || ec || !out.pdf) {
            Log(__func__, "One PDF File name is NULL");
            b = kOCRErrPageFile;
            lock.lock();
            break;
        }
        // In searchable mode 1 the text reserve is taken once per file, in other modes for every
        // page. With mode 1 and marker OCR, a first page of 500000 bytes needs 102400 + 2097152 +
        // 500000 = 2699552 bytes free; the second needs only its own size.
        uint64_t a = 0;
        if (s.iIsDoSearchablePDF == 1)
            a = s.iSearchablePDFMode == 1 ? (firstOfFile ? kSearchableReserve : 0) : kSearchableReserve;
        if (s.iIsDoMarkerOCR == 1 && firstOfFile)
            a += kMarkerReserve;
        out.sizeEstimate += a + pageSize;
        uint64_t free = 0;
        if (platform::GetVolumeSpace().FreeBytes(out.pdf->File().parent_path(), &free) != 0 || a + pageSize > free) {
            Log(__func__, "The size is more than Free Sizes.");
            b = kOCRErrDiskSpace;
            lock.lock();
            break;
        }
        if (!page.markerResult.empty() && out.keywordTotal <= 254)
            trimmingAndAppendPDFKey(out.keywords, page.markerResult, &out.keywordTotal);
        static const std::vector<uint8_t> kNoLayer;
        const std::vector<uint8_t>& layer = page.ocrResult ? page.ocrResult->textPdf : kNoLayer;
        const int32_t rc = out.pdf->AddPageOfFileWithTextLayer(page.pageFile, layer);
        // These results stop the job as an unreadable page file; other failures are logged and the
        // next page follows.
        if (rc == platform::kPdfErrFormat || rc > 0) {
            Log(__func__, "cgPDFDocument == NULL");
            b = kOCRErrPageFile;
            lock.lock();
            break;
        }
        if (rc != 0)
            Log(__func__, "QvSvcPDFAddPDFPageWithQuartz is fail");
        else
            RedoPDFCreator(page.pageFile, &out.creator);
        ++i;
        lock.lock();
        if (m_c.m_bCreatePDFThreadCancel)
            break;
    }
    // Every way out of the loop must hold the lock, because unlocking a unique_lock that does not
    // own its mutex throws. That is why the breaks above lock again first.
    lock.unlock();
    // An output file that was open is always saved.
    out.Close();
    if (b != 0) {
        // Sent before the disconnect, since Send drops events once the process id is 0.
        sendScanFinishToOCRProcess(true);
        disconnectWithOCRCtrl();
        m_errorOCRProcess = b;
    }
    if (m_errorOCRProcess != 0) {
        m_iOCRCancelRemoveFile = 1;
    } else if (E >= 1) {
        // i ends one past the last page handled: after 5 pages it is 6, so E = 5 gives
        // kOCRErrAllPages and E = 2 gives kOCRErrSomePages.
        m_errorOCRProcess = i == E + 1 ? kOCRErrAllPages : kOCRErrSomePages;
    }
    // Cleared before the notification, so whoever reacts to it finds the job ended and its error
    // code stored.
    m_bOCRProcessThreadActive = false;
    const int32_t notification = m_c.m_iNotificationForOCR;
    if (notification == 1)
        SendNotificationQueueToMonitor(FourCC("vofs"), 2);
    else if (notification == 2)
        SendNotificationQueueToMonitor(FourCC("vosf"), 2);
}

} // namespace qv
