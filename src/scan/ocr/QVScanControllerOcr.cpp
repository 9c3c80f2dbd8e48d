// The scan job controller's searchable-PDF side: starting the OCR helper for a scan, the
// finish's OCR branch (held while the PDF-for-OCR thread works; after it, a cancel or an
// OCR error), the end, cancel and error handlers and the messages shown after the job.
// Main thread.
#include "scan/controller/QVScanController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/Localization.h"
#include "core/files/DeleteFileMode.h"
#include "core/files/FileNoReplace.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "core/services/UIControllerServices.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/ocr/QVOCRProcess.h"
#include "scan/ocr/SearchableFileReplace.h"
#include "scan/output/KeptResult.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kErrCombineSearchableSpace = 83;

void Log(const char* function, const std::string& text)
{
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, function, 0, text.c_str());
}

// The job's record of the files it placed is shared with the PDF-for-OCR thread.
std::unique_lock<std::mutex> PlacedFilesLock()
{
    return g_OCRResultLock ? std::unique_lock<std::mutex>(*g_OCRResultLock) : std::unique_lock<std::mutex>();
}

std::string Format(const std::string& pattern, const std::vector<std::string>& args)
{
    // The texts carry printf conversions (%d, %@, %s); each takes the next argument.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && std::string("d@s").find(pattern[i + 1]) != std::string::npos) {
            out += next < args.size() ? args[next++] : "";
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace

bool QVScanController::startOCRForScan(uint32_t scanType)
{
    if (!m_ocrProcess)
        return false;
    m_ocrProcess->resetOCRProcessParameter();
    m_ocrProcess->setOcrTotalTime(0);
    if (!m_ocrProcess->checkIsDoOCR() || !m_ocrProcess->launchOCRProcess())
        return false;
    m_ocrProcess->setOCRProcessIsLaunch(true);
    if (int rc = m_ocrProcess->sendScanStartToOCRProcess(int(scanType), m_ScanningSettingForQVCrop.iOCRLanguageID, 1))
        Log(__func__, "sendScanStartToOCRProcess failed, error " + std::to_string(rc));
    if (m_ocrProcess->createPDFForOCRThread() != 0)
        SendNotificationQueueToMonitor(FourCC("ThEr"), 2);
    return true;
}

bool QVScanController::holdFinishForOCR(bool fromFinishScan, bool discard, bool imfrValidate, bool launchApp)
{
    QVUIControllerServices* ui = m_pUIController;
    // Held while the thread works, whether or not the helper still answers: the thread
    // ends on its own (with 150 when the helper is gone) and runs the finish again.
    if (!m_ocrProcess || !m_ocrProcess->getOCRProcessThreadActive()) {
        if (m_ocrProcess)
            m_ocrProcess->disconnectWithOCRCtrl();
        return false;
    }
    doBatchEnd();
    // The page document unite still holds back is the job's last: the helper takes it too.
    if (!discard)
        queueHeldUnitePageForOCR();
    if (!fromFinishScan) {
        if (ui)
            ui->openSearchablePDFWindow();
        if (int rc = m_ocrProcess->sendScanFinishToOCRProcess(false))
            Log(__func__, "Send Scan Finished is failed,Error is " + std::to_string(rc));
        m_iNotificationForOCR = 2;
    } else {
        m_iNotificationForOCR = 1;
        m_bOCRForDelete = discard;
        m_bOCRForIMFRValidate = imfrValidate;
        m_bOCRForLaunchApp = launchApp;
        if (discard) {
            m_bCreatePDFThreadCancel = true;
        } else if (ui) {
            ui->setMonitorStatus(12);
            ui->openSearchablePDFWindow();
        }
        if (int rc = m_ocrProcess->sendScanFinishToOCRProcess(discard))
            Log(__func__, "Send Cancel is failed,Error is " + std::to_string(rc));
    }
    m_bCreatePDFThreadFinish = true;
    return true;
}

bool QVScanController::endFinishAfterOCRError()
{
    if (!m_ocrProcess)
        return false;
    const uint32_t code = m_ocrProcess->getOCRProcessErrorCode();
    if (m_ocrProcess->getOCRCanceledMode() != 1 && code != kOCRErrSomePages && code != kOCRErrAllPages)
        return false;
    validateSearchablePDFNameArray(m_ArrayFilesURL);
    if (code != 0) {
        m_bDoSearchablePDFEnd = true;
        m_bAbsoluteErr = true;
        if (m_pUIController)
            m_pUIController->setFrontProcess();
        OCRErrorOccurred(code);
        m_bAbsoluteErr = false;
        if (code != kOCRErrDiskSpace)
            m_ocrProcess->setOCRProcessErrorCode(0);
        doBatchEnd();
        return true;
    }
    {
        const auto names = PlacedFilesLock();
        RemoveFileAndMoveSearchableFileWhenIndicateCancel(m_ArrayFilesURL, m_aFileURL, 0, m_placedResultFiles);
    }
    // The working files are in place now: nothing is left to move at the hand-off.
    m_aFileURL.clear();
    return false;
}

bool QVScanController::searchableResultsWritten() const
{
    return m_ocrProcess && m_ocrProcess->getOCRProcessIsLaunch();
}

void QVScanController::DoSearchablePDFFinish()
{
    for (size_t i = 0; i < m_ArrayFilesURL.size() && i < m_aFileURL.size(); ++i) {
        // The working file the job wrote, as it stands in the job's own temporary folder.
        struct stat st {};
        const bool wrote = ::lstat(m_aFileURL[i].c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const FileIdentity written{st.st_dev, st.st_ino};
        std::error_code ec;
        if (ScanFilesMayBeDeleted() && fs::exists(m_aFileURL[i], ec) && !fs::remove(m_aFileURL[i], ec))
            Log(__func__, "delete file " + m_aFileURL[i].string() + " failed, error object:" + ec.message() + "\n");
        // That very file, found under the working name beside the result, takes the result's
        // place; the result name is replaced only while it holds the file the job placed there.
        // Whatever else is at the working name (another user's, renamed there) stays as it is.
        const fs::path found = m_ArrayFilesURL[i].parent_path() / m_aFileURL[i].filename();
        if (wrote && found != m_ArrayFilesURL[i] && ::lstat(found.c_str(), &st) == 0) {
            const auto names = PlacedFilesLock();
            if (!PutInPlaceOfOwnFile(found, m_ArrayFilesURL[i], m_placedResultFiles, m_ArrayFilesURL,
                                     &m_ArrayFilesURL[i], written))
                Log(__func__, "move file " + found.string() + " failed, error object:" +
                                  std::error_code(errno, std::generic_category()).message() + "\n");
        }
    }
    if (ScanFilesMayBeDeleted() && DeleteTempFolder("SearchablePDFFiles") != 0)
        Log(__func__, "delete foler SearchablePDFFiles failed\n");
    m_aFileURL.clear();
    finishScan(false, true, false);
}

void QVScanController::DoCreatThreadError()
{
    if (m_pUIController)
        m_pUIController->closeSearchablePDFWindow();
    Log(__func__, "Create SearchablePDF Thread Error!");
    fs::path folder;
    if (getSaveFolder(&folder) == 0)
        QVMoveFiles(m_ArrayFilesURL, folder);
    DoSearchablePDFFinish();
}

void QVScanController::DoSearchablePDFError()
{
    QVUIControllerServices* ui = m_pUIController;
    if (ui)
        ui->closeSearchablePDFWindow();
    if (m_lastQVReturn == kErrCombineSearchableSpace) {
        m_bCombineIMFRFileErr = true;
        SendNotificationQueueToMonitor(FourCC("soer"), 1);
        return;
    }
    if (ui)
        ui->showMessageWithHelp("KyrQvMon", "FailToInitOCREngine",
                                uint32_t(m_siSearchPDFError == 0 ? -51 : m_siSearchPDFError),
                                "AlertFailToInitOCREngineURL");
    fs::path folder;
    if (getSaveFolder(&folder) == 0)
        QVMoveFiles(m_ArrayFilesURL, folder);
    DoSearchablePDFFinish();
}

void QVScanController::keepPlainResultFiles(bool missingOnly)
{
    // The PDF-for-OCR thread, at a quit still running, names its files from the list.
    for (size_t i = 0;; ++i) {
        fs::path result, working;
        {
            const auto names = PlacedFilesLock();
            if (i >= m_ArrayFilesURL.size() || i >= m_aFileURL.size())
                break;
            result = m_ArrayFilesURL[i];
            working = m_aFileURL[i];
        }
        const int64_t plain = working.empty() ? -1 : platform::PdfPageCount(working);
        const int64_t done = platform::PdfPageCount(result);
        if (plain <= 0 || done >= plain || (missingOnly && done >= 0))
            continue;
        if (FolderTakesResults(result.parent_path())) {
            std::vector<fs::path> moved{result};
            {
                const auto names = PlacedFilesLock();
                RemoveFileAndMoveSearchableFileWhenIndicateCancel(moved, {working}, 0, m_placedResultFiles);
                if (i < m_ArrayFilesURL.size())
                    m_ArrayFilesURL[i] = moved[0]; // where the plain file went
            }
            if (platform::PdfPageCount(moved[0]) >= plain)
                continue;
        }
        // Its folder cannot take it: the plain file goes where a result is kept instead.
        const fs::path kept = KeepFileElsewhere(working, result.filename());
        if (kept.empty()) {
            Log(__func__, "no place takes " + working.string());
            continue;
        }
        Log(__func__, "kept as " + kept.string());
        struct stat st {};
        const auto names = PlacedFilesLock();
        if (::lstat(kept.c_str(), &st) == 0)
            m_placedResultFiles[kept] = {st.st_dev, st.st_ino};
        if (i < m_ArrayFilesURL.size())
            m_ArrayFilesURL[i] = kept;
    }
}

void QVScanController::DoCancelSearchablePDF()
{
    if (m_ocrProcess)
        m_ocrProcess->cancelOCR(1);
}

void QVScanController::OCRErrorOccurred(uint32_t code)
{
    QVUIControllerServices* ui = m_pUIController;
    fs::path folder;
    getSaveFolder(&folder);
    // Files whose folder went (or refuses them) are kept where the error window said: the
    // user is asked about that place, not the one that cannot take them.
    {
        const auto names = PlacedFilesLock();
        for (size_t i = 0; i < m_ArrayFilesURL.size() && i < m_aFileURL.size(); ++i)
            if (!FolderTakesResults(m_ArrayFilesURL[i].parent_path())) {
                folder = WhereAResultWouldBeKept();
                break;
            }
    }
    const std::string title = LocalizedString("KyrQvMon");
    if (code == kOCRErrDiskSpace) {
        m_lastQVReturn = kErrCombineSearchableSpace;
        m_bCombineIMFRFileErr = true;
        SendNotificationQueueToMonitor(FourCC("InEr"), 2);
        return;
    }
    bool keep = true;
    if (code == kOCRErrHelperEnd) {
        const std::string text =
            Format(LocalizedString("FailToInitOCREngine"), {std::to_string(code), folder.string()});
        keep = !ui || ui->msgNotifyOKOrCancel(title, text, "AlertFailToInitOCREngineURL") == 1;
    } else if (code == kOCRErrSomePages) {
        if (ui)
            ui->msgNotify(title, Format(LocalizedString("OCRErrorScanPagesContext"), {folder.string()}));
    } else {
        const std::string text = Format(LocalizedString("OCRErrorUnknowContext"), {folder.string()});
        keep = !ui || ui->msgNotifyOKOrCancel(title, text, "") == 1;
    }
    // A file the OCR side could not finish gives way to its plain file, which holds every
    // page scanned: no page is lost to the OCR error.
    if (keep && code != kOCRErrSomePages && code != kOCRErrAllPages)
        keepPlainResultFiles(false);
    if (!keep)
        deleteSaveFile();
    m_ocrProcess->setOCRProcessErrorCode(0);
    // The box is answered: the job's end reads the status afresh, not as the error's (else
    // the error's status stays after the job, with nothing open).
    m_bAbsoluteErr = false;
    deleteTempFileAndFinishSearchablePDF(keep);
}

} // namespace qv
