// The combine of cropped results into the job's result files: PDF pages appended without
// re-encoding (handed to the OCR helper for a searchable job) or JPEG copies, a file per
// pages-per-file results, checked against 1 GiB per file and per job and against the free
// space of the destination. Runs on a thread of its own and ends with 'cbfe'; the result
// lists then hold exactly the files that were made.
#include <cerrno>
#include <mutex>

#include "core/files/FileDelete.h"
#include "core/files/FileNoReplace.h"
#include "core/files/FileQueries.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "core/services/MonitorBridge.h"
#include "core/services/UIControllerServices.h"
#include "platform/folders/VolumeSpace.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/controller/QVScanController.h"
#include "scan/crop/QVCropProcess.h"
#include "scan/ocr/QVOCRProcess.h"
#include "scan/ocr/SearchablePdfQueue.h"
#include "scan/output/KeptResult.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/output/QVPdfContext.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kErrFileTooLarge = 36;
constexpr uint32_t kErrNoSpace = 38;
constexpr uint32_t kErrJobTooLarge = 48;
constexpr uint32_t kErrNoFolder = 9;
constexpr uint32_t kErrPdfNotCreated = 152;
constexpr uint32_t kErrCombineFailed = 0xD0040028;
// The limit for a single result file and also for the whole job.
constexpr uint64_t kGiB = 0x40000000;
constexpr uint64_t kMarkerEstimate = 0x200000;
constexpr uint64_t kSearchablePageEstimate = 102400;

void Log(const char* where, uint32_t code, const std::string& text)
{
    ConsoleLogPrint(0, __FILE__, where, code, text.c_str());
}

// Codes without a case, such as a negative one from the save folder check, become
// kCropOtherFailure.
int32_t CombineCode(uint32_t error)
{
    switch (error) {
    case kErrPdfNotCreated: return kCropPdfNotCreated;
    case kErrNoFolder: return kCropNoWorkFolder;
    case kErrFileTooLarge: return kCropFileTooLarge;
    case kErrNoSpace: return kCropNoSpace;
    case kErrJobTooLarge: return kCropJobTooLarge;
    default: return kCropOtherFailure;
    }
}

// A list walked from its start: names already there are reused, past the end new names
// are made and appended.
struct NameWalk {
    // A reference to the controller's own list, so names appended during the walk are at once part
    // of the job's results.
    std::vector<fs::path>& list;
    size_t position = 0;
};

// Reusing names lets a repeated combine write to the same files as before. An empty name in the
// list is an error and is not replaced by a new one.
uint32_t NextName(QVScanController& c, NameWalk& walk, const fs::path& folder, bool temporary, fs::path* out)
{
    if (walk.position < walk.list.size()) {
        *out = walk.list[walk.position++];
        return out->empty() ? kErrCombineFailed : 0;
    }
    if (c.getFileName(out, folder, temporary) != 0 || out->empty())
        return kErrCombineFailed;
    walk.list.push_back(*out);
    ++walk.position;
    return 0;
}

// Takes the document over: it is closed afterwards whether or not the save worked. A null document
// counts as success, which lets callers use this for JPEG jobs and before the first file.
int32_t SaveWithCreator(std::unique_ptr<platform::PdfDocument>& doc)
{
    if (!doc)
        return 0;
    // A creator text that cannot be set is only logged; the file is saved without it.
    if (doc->SetInfo("Creator", PdfCreatorText()) != 0)
        Log("combinePDFForCrop", 0, "Redo Creator is failed");
    // A name another user took meanwhile is left to them: the file takes the next free one.
    const int32_t rc = SaveResultPdf(*doc);
    doc.reset();
    return rc;
}

} // namespace

int32_t QVCropProcess::dealWithcombinePDFForCrop()
{
    const QV_SCANNING_SETTING& s = m_c.m_ScanningSettingForQVCrop;
    // Nothing is combined in this card mode, but the waiting side still gets its 'cbfe' with code
    // 0.
    if (s.iCardMode == 1) {
        UserInfo info;
        info.emplace("CombineFilesErrorCode", platform::PlistValue(int64_t(0)));
        SendNotificationQueueToMonitorToUSerInfo(FourCC("cbfe"), 1, &info);
        return 0;
    }
    if (QVOCRProcess* ocr = m_c.m_ocrProcess) {
        ocr->resetOCRProcessParameter();
        m_c.m_bCreatePDFThreadFinish = false;
        m_c.m_bCreatePDFThreadCancel = false;
        m_c.m_bOCRForDelete = m_c.m_bOCRForIMFRValidate = m_c.m_bOCRForLaunchApp = false;
        m_c.m_iNotificationForOCR = 0;
        {
            // This list is shared with the OCR side, hence the lock around clearing it.
            std::lock_guard lock(*g_OCRResultLock);
            m_c.m_arrPDFInfoForOCR.clear();
        }
        // The helper is started before the combine thread, which queues pages for it as soon as
        // they are added. If the launch fails, the combine still runs.
        if (ocr->checkIsDoOCR()) {
            ocr->setOcrTotalTime(0);
            const bool launched = ocr->launchOCRProcess();
            ocr->setOCRProcessIsLaunch(launched);
            if (launched) {
                if (ocr->sendScanStartToOCRProcess(int(m_c.m_nowScanType), s.iOCRLanguageID, 0) != 0)
                    Log(__func__, 0, "sendScanStartToOCRProcess failed.");
                if (ocr->createPDFForOCRThread() != 0)
                    Log(__func__, 0, "createPDFForOCRThread failed.");
            }
            if (m_c.m_pUIController)
                m_c.m_pUIController->startOCRTimerAction();
        }
    }
    // Assigning to a std::thread that is still joinable ends the program, so an earlier combine is
    // waited for first.
    joinCombineThread();
    m_combineThread = std::thread([this] { combinePDFForCrop(); });
    return 0;
}

// Fills one file at a time. At the first page of each group the previous document is saved and the
// next name taken; sizes and space are checked before a page is added. The first error stops the
// loop, and the pages combined until then are kept.
int32_t QVCropProcess::combinePDFForCrop()
{
    const QV_SCANNING_SETTING& s = m_c.m_ScanningSettingForQVCrop;
    const uint32_t n = pagesPerFile();
    const bool ocr = m_c.m_ocrProcess && m_c.m_ocrProcess->checkIsDoOCR();
    const bool pdf = s.iFileFormat == 1;
    const bool searchable = pdf && s.iIsDoSearchablePDF == 1;
    m_bCropCombined = true;

    // With OCR the working files are removed, otherwise the final ones. This has to happen before
    // the names are reused below.
    for (fs::path& file : ocr ? m_c.m_aFileURL : m_c.m_ArrayFilesURL) {
        fs::path doomed = file; // the name stays in the list for reuse
        DeleteFile(doomed);
    }
    m_c.m_urlThumbNailForErrWnd.clear();
    m_c.m_u32ScanFileSize = 0;
    m_c.m_ulPDFSimilarSize = 0;

    uint32_t error = 0;
    fs::path workFolder;
    fs::path destination;
    if (ocr) {
        std::string folder;
        if (GetTempFolder(&folder, "SearchablePDFFiles") != 0 || folder.empty())
            error = kErrNoFolder;
        workFolder = folder;
    }
    if (error == 0)
        if (const int16_t rc = m_c.getSaveFolder(&destination); rc != 0)
            error = uint32_t(int32_t(rc));

    // Both lists advance together, so with OCR the working file and the final name of one result
    // share an index.
    NameWalk finals{m_c.m_ArrayFilesURL};
    NameWalk works{m_c.m_aFileURL};
    std::unique_ptr<platform::PdfDocument> doc;
    fs::path current; // the file being filled
    uint64_t estimate = 0;
    uint64_t total = 0;
    uint32_t k = 0;
    size_t made = 0;
    bool failedOnFirstPage = false;
    size_t at = 0;
    for (; error == 0 && at < m_arrCropedFiles.size(); ++at) {
        const QVCropedFile& item = m_arrCropedFiles[at];
        // Entries without a file are passed over and not counted, so k is the number of real pages
        // and not the list index.
        if (item.result.empty())
            continue;
        ++k;
        // With 3 pages per file, pages 1, 4 and 7 begin a file. One page per file needs its own
        // test, as k % 1 is 0 and never 1.
        const bool first = n == 1 || k % n == 1;
        if (first) {
            fs::path finalName, workName;
            error = NextName(m_c, finals, destination, false, &finalName);
            if (error == 0 && ocr)
                error = NextName(m_c, works, workFolder, true, &workName);
            if (error == 0 && pdf) {
                // The document filled so far is complete at this point and must be saved before
                // doc is given to the next file.
                if (SaveWithCreator(doc) != 0)
                    Log(__func__, 0, "saving a combined file failed");
                current = ocr ? workName : finalName;
                if (const int32_t rc = platform::PdfDocument::CreateEmptyFile(current, &doc); rc != 0)
                    error = ocr ? kErrPdfNotCreated : (rc == ENOSPC ? kErrNoSpace : kErrCombineFailed);
                // The estimate starts anew with each file, while total runs over the whole job.
                estimate = s.iIsDoMarkerOCR == 1 ? kMarkerEstimate : 0;
                total += estimate;
            } else if (error == 0) {
                current = finalName;
                if (const int16_t rc = m_c.checkSaveFolder(); rc != 0)
                    error = uint32_t(int32_t(rc));
                estimate = 0;
            }
            if (error != 0)
                break; // nothing of the new file was made
            // Counted only once name and file are in place, so made is the number of files begun.
            ++made;
        }
        // In searchable mode 1 the allowance of 100 KiB is added once per file, in other modes
        // once per page.
        if (searchable && (s.iSearchablePDFMode != 1 || first)) {
            estimate += kSearchablePageEstimate;
            total += kSearchablePageEstimate;
        }
        const uint64_t size = GetFileSize(item.result);
        estimate += size;
        total += size;
        uint64_t freeBytes = 0;
        // Two pages of 600 and 500 MiB in one file make 1100 MiB and break the file limit of 1024
        // MiB. In two files each passes that test, but the job total of 1100 MiB breaks the second
        // one. Allowances count in both sums.
        if (estimate > kGiB)
            error = kErrFileTooLarge;
        else if (total > kGiB)
            error = kErrJobTooLarge;
        else if (platform::GetVolumeSpace().FreeBytes(ocr ? workFolder : destination, &freeBytes) == 0 &&
                 freeBytes < estimate) {
            Log(__func__, kErrNoSpace, "combineCropResultFiles is fail,Disk space is not enough");
            error = kErrNoSpace;
        }
        if (error == 0 && pdf) {
            size_t added = 0;
            // A call that succeeds but adds no page is also an error, or the page would be missing
            // unnoticed.
            if (doc->AddPagesOfFile(item.result, 1, &added) != 0 || added == 0) {
                Log(__func__, kErrCombineFailed, "QvSvcPDFAddPDFPageWithQuartz is fail");
                error = kErrCombineFailed;
            } else if (ocr) {
                QueueSearchablePage(m_c, item.result, int32_t(k), first);
            }
        } else if (error == 0) {
            if (!CopyFileNoReplace(item.result, current))
                error = kErrCombineFailed;
        }
        if (error != 0) {
            // Tells the clean-up below whether the current file holds earlier pages worth keeping.
            failedOnFirstPage = first;
            break;
        }
        m_c.m_urlThumbNailForErrWnd = item.preview;
        // Fits into 32 bits, since total is at most 1 GiB here.
        m_c.m_u32ScanFileSize = uint32_t(total);
    }

    int32_t code = 0;
    if (error == 0) {
        if (SaveWithCreator(doc) != 0)
            error = kErrCombineFailed;
    }
    if (error == 0) {
        // Cuts off names left from a longer earlier run: with 5 old names and 3 files made, the
        // last 2 go.
        m_c.m_ArrayFilesURL.resize(made);
        if (ocr)
            m_c.m_aFileURL.resize(made);
        m_c.m_u32PageCnt = k;
        m_bCropCombinedError = false;
    } else {
        // With 3 pages per file, a failure at page 5 leaves the second file with page 4, and it is
        // saved below. A failure at page 4 leaves that file empty, so it is dropped and made goes
        // from 2 to 1.
        if (failedOnFirstPage) {
            // The file the failing page began is not kept.
            doc.reset();
            std::error_code ec;
            if (!current.empty())
                fs::remove(current, ec);
            if (made > 0)
                --made;
        }
        // The failing entry and those after it go, so the list matches the pages that were
        // combined.
        if (at < m_arrCropedFiles.size())
            m_arrCropedFiles.erase(m_arrCropedFiles.begin() + long(at), m_arrCropedFiles.end());
        m_c.m_ArrayFilesURL.resize(std::min(made, m_c.m_ArrayFilesURL.size()));
        if (ocr)
            m_c.m_aFileURL.resize(std::min(made, m_c.m_aFileURL.size()));
        // Saves the unfinished file with its earlier pages. After a failure on a first page doc is
        // already null and this does nothing, so the removed file does not come back.
        SaveWithCreator(doc);
        // The failing page was already counted in k.
        m_c.m_u32PageCnt = k > 0 ? k - 1 : 0;
        m_bCropCombinedError = true;
        code = CombineCode(error);
    }
    UserInfo info;
    info.emplace("CombineFilesErrorCode", platform::PlistValue(int64_t(code)));
    // Sent last, as the main thread uses the result lists again once it arrives.
    SendNotificationQueueToMonitorToUSerInfo(FourCC("cbfe"), 1, &info);
    return code;
}

void QVCropProcess::keepPagesAtQuit()
{
    // A running combine must end first; only then are its flag and the result lists settled.
    joinCombineThread();
    // A combine that ran has made the job's files (or reported why it could not); a job whose
    // pages went into result files as they came has them kept with its open result.
    if (m_bCropCombined || !m_c.m_ArrayFilesURL.empty() || !m_c.m_aFileURL.empty())
        return;
    // Too many pages for one PDF is accepted here, since the list is filled and pagesPerFile
    // splits it: 1500 pages give files of 1000 and 500.
    if (const int32_t collected = startCombineCropFiles(false); collected != 0 && collected != kCropTooManyPages)
        return;
    // Makes a second call return early instead of writing the pages again.
    m_bCropCombined = true;
    const bool pdf = m_c.m_ScanningSettingForQVCrop.iFileFormat == 1;
    const uint32_t n = pagesPerFile();
    fs::path folder;
    m_c.getSaveFolder(&folder); // unset or gone: the files go where results are kept
    QVPdfContext* context = nullptr;
    auto close = [&] {
        if (!context)
            return;
        const QVKeptResult closed = EndResultKeeping(&context);
        // Logged when closing failed, and also when the result ended up in another place, so that
        // the place can be found.
        if (closed.rc != 0 || closed.Kept())
            Log("keepPagesAtQuit", uint32_t(closed.rc),
                (closed.Kept() ? (closed.keptAs.empty() ? closed.pagesKeptIn : closed.keptAs) : closed.file).string());
    };
    uint32_t k = 0;
    for (const QVCropedFile& item : m_arrCropedFiles) {
        if (item.result.empty())
            continue;
        ++k;
        const bool first = n == 1 || k % n == 1;
        fs::path name;
        // A PDF page also needs a name when no document is open, because starting the file failed
        // at an earlier page. If no name can be made, the page's own file name is used in the same
        // folder.
        if ((first || (pdf && !context)) && (m_c.getFileName(&name, folder, false) != 0 || name.empty()))
            name = folder / item.result.filename();
        if (!pdf) {
            // KeepFileElsewhere is tried only when the copy to the wanted name fails; an empty
            // return means that no place took the file.
            if (!CopyFileNoReplace(item.result, name) && KeepFileElsewhere(item.result, name).empty())
                Log("keepPagesAtQuit", kErrCombineFailed, "no place took " + item.result.string());
            continue;
        }
        // After a failed start each following page tries again, so one failure does not lose the
        // rest of its group.
        if (first || !context) {
            close();
            fs::path file = name;
            if (PDF_Start(&file, &context) != 0 && StartWhereKept(name.filename(), &context).empty()) {
                Log("keepPagesAtQuit", kErrPdfNotCreated, "no place took " + name.string());
                continue;
            }
        }
        // A page that cannot be added is logged and the loop goes on, unlike in the combine,
        // because as many pages as possible are to be kept.
        if (context->document->AddPagesOfFile(item.result, 1) == 0)
            context->pageFiles.push_back(item.result);
        else
            Log("keepPagesAtQuit", kErrCombineFailed, "page not added: " + item.result.string());
    }
    // The last document has no following first page to close it.
    close();
}

} // namespace qv
