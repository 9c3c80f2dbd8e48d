// The end of a scan job: doScanFinish after the last page, finishScan:isIMFRValidate:
// isLaunchApp: when a window that held the job (or the OCR side) lets it end. Both decide
// whether the job really ends, combine and check the result files, and hand them on to
// the quick menu, the rename panel or the profile's application. Main thread.
#include "scan/controller/QVScanController.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Localization.h"
#include "core/apps/ImageConfirmCodes.h"
#include "core/files/DeleteFileMode.h"
#include "core/files/FileQueries.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "core/services/UIControllerServices.h"
#include "platform/folders/Folders.h"
#include "platform/folders/VolumeSpace.h"
#include "platform/imaging/QvImgFrmwk.h"
#include "scan/crop/QVCropProcess.h"
#include "scan/output/FinishSettings.h"
#include "scan/output/KeptResult.h"
#include "scan/output/PdfPageLayer.h"
#include "scan/output/QVPdfContext.h"
#include "scan/output/SheetBookkeeping.h"
#include "scan/ocr/SearchablePDFNames.h"
#include "settings/ConfigEnvironment.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppConstants.h"
#include "settings/extapp/NExtAppConfigMethods.h"

namespace qv {
namespace {

inline constexpr uint32_t kErrContinue = 39;
inline constexpr uint32_t kErrSaveDiskFull = 38;
inline constexpr uint32_t kErrViewerCannotLaunch = 37;
inline constexpr uint32_t kErrHandOffDiskFull = 81;
inline constexpr uint32_t kErrCombineDiskFull = 82;
inline constexpr uint32_t kErrSearchableNoSpace = 84;
inline constexpr uint32_t kErrAllBlank = 97;
inline constexpr uint32_t kErrAppRunning = 144;
inline constexpr int kShowEScanMessage = 131;
inline constexpr int kWaitCombine = 5;

// What holds the job open after the finish: its lists, sheets and (for the eScan notice)
// the settings stores stay for the window that ends it.
struct Held {
    bool quickMenu = false;
    bool cropWindow = false;
    bool eScanNotice = false;
};

bool HasResults(const QVScanController& c)
{
    return !c.m_ArrayFilesURL.empty();
}

std::string Text(const char* key)
{
    return LocalizedString(key);
}

// The result that could not be written is gone; the user hears of it once the rest is
// handed on.
void ReportUnsavedResult(QVScanController& c)
{
    c.m_bCombineIMFRFileErr = true;
    c.reportScanError(kErrSaveDiskFull);
}

// The job's sheets: the image thread counts them in the sheet array, page intake and the
// error window on the controller.
uint32_t JobSheets(const QVScanController& c)
{
    return std::max(c.scannedPaperCount(), c.m_arrSheetImage.ScannedPaperCount());
}

} // namespace

void QVScanController::reportScanError(uint32_t code)
{
    m_lastQVReturn = code;
    SendNotificationQueueToMonitor(FourCC("soer"), 1);
}

void QVScanController::doBatchEnd()
{
    if (!m_bDoBatchStarting.exchange(false))
        return;
    const int hw = m_ucHardWareType;
    if ((hw >= 16 && hw <= 19) || (hw >= 23 && hw <= 29) || hw >= 32)
        sentDoBatchCommandForJ2460i(false);
    if (hw == 32)
        sentJobEndCommandForKT300();
    if (hw == 16 || hw == 32)
        sentDoBatchCommandForJ3960(false);
    if (hw == 40) {
        sentJobEndCommandForW730();
        sentDoBatchCommandForW730(false);
    }
}

bool QVScanController::dropEmptyResultFiles()
{
    for (size_t i = 0; i < m_ArrayFilesURL.size();) {
        if (m_ArrayFilesURL[i].empty())
            return false;
        // A searchable result exists only as its working PDF until it is moved.
        const bool working = i < m_aFileURL.size() && !m_aFileURL[i].empty();
        const std::filesystem::path file = working ? m_aFileURL[i] : m_ArrayFilesURL[i];
        // Only a file we wrote is handed on, reported or opened: in a shared save folder
        // another user's file may stand at a result name (never a link, never theirs, and
        // where the job recorded the file it placed, that very file).
        struct stat st {};
        const bool exists = lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        bool ours = exists && st.st_uid == geteuid();
        if (ours && g_OCRResultLock) {
            std::lock_guard<std::mutex> names(*g_OCRResultLock);
            if (auto placed = m_placedResultFiles.find(file); placed != m_placedResultFiles.end())
                ours = placed->second == std::pair<dev_t, ino_t>{st.st_dev, st.st_ino};
        }
        if (ours && st.st_size > 0) {
            ++i;
            continue;
        }
        if (!ours && exists)
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "dropEmptyResultFiles", 0,
                            "A result name holds a file the job did not write: it is left alone");
        std::error_code ec;
        if (ours && ScanFilesMayBeDeleted())
            std::filesystem::remove(file, ec);
        m_ArrayFilesURL.erase(m_ArrayFilesURL.begin() + long(i));
        if (i < m_aFileURL.size())
            m_aFileURL.erase(m_aFileURL.begin() + long(i));
    }
    return true;
}

// Empties the job's file lists and releases its sheets with their temporary folders.
// The pages the user chose to delete: a discarded job hands nothing to the organiser or the
// Quick Menu, so its sheets go with their files and the job's temporary folders whatever
// would otherwise have taken them over.
static void DiscardSheets(QVScanController& c)
{
    ReleaseSheetArray(c.m_arrSheetImage, true, false);
}

static void ReleaseJobLists(QVScanController& c)
{
    QVUIControllerServices* ui = c.m_pUIController;
    c.m_bDoSearchablePDFEnd = false;
    c.m_ArrayFilesURL.clear();
    c.m_arrBizTempFile.clear();
    c.m_aFileURL.clear();
    ForgetKeptPages();
    if (g_OCRResultLock) {
        std::lock_guard<std::mutex> names(*g_OCRResultLock);
        c.m_placedResultFiles.clear();
        c.m_saveFolderFault.reset();
    }
    c.m_folderLostAtFront = 0;
    // The document organiser takes the sheets' files over itself.
    if (!(ui && ui->checkIsCurrentExtApp(settings::kBundleDocumentOrganizer)))
        c.releaseSheetArray(true);
}

static void CloseSettingsStores(QVScanController& c)
{
    settings::NConfigMethods::CloseConfig();
    settings::NExtAppConfigMethods::CloseConfig();
    c.m_ctrlExtAppConfig.closeConfig();
}

void QVScanController::scanFinishEnding(bool dockRefresh, bool keepLists, bool keepStores)
{
    QVUIControllerServices* ui = m_pUIController;
    const bool cropWindow = m_bIsCropWndOpened && keepLists;
    // The crop message's close reads the job's rename and card-mode settings: they stay open
    // for it, as they do for the eScan notice.
    if (!keepStores && !cropWindow)
        CloseSettingsStores(*this);
    else if (!cropWindow)
        m_ctrlExtAppConfig.closeConfig();
    if (!keepLists)
        ReleaseJobLists(*this);
    if (!cropWindow && !keepStores) {
        releaseThumbNailImg();
        m_bExtAppScan = false;
        m_bIsCropWndOpened = false;
        m_bScanOrProcessing = false;
        if (ui) {
            ui->statusEndNotify();
            if (dockRefresh) {
                ui->updateDockMenu();
                ui->updateDockIcon();
            }
            ui->updateRegisterStatusAfterScan();
        }
    }
    doBatchEnd();
    if (cropWindow)
        return;
    if (m_bDeviceNotConnectBySleep) {
        m_bDeviceNotConnectBySleep = false;
        m_bIsNeedDoDeviceChangeByManyScanner = true;
    }
    if (checkCanDeviceAdd())
        postAddDeviceByController();
}

// The files to the profile's application; a failed hand-off is reported as a scan error.
// The job goes on (then) once the application's launch has answered; the job is held
// meanwhile, and a controller gone by then hears nothing.
static void ShowDoc(QVScanController& c, std::function<void()> then)
{
    QVUIControllerServices* ui = c.m_pUIController;
    if (!ui || !HasResults(c)) {
        then();
        return;
    }
    c.m_bHandingOff = true;
    ui->showDocThen(c.m_ArrayFilesURL, [self = QPointer<QVScanController>(&c), then = std::move(then)](int32_t rc) {
        if (!self)
            return;
        self->m_bHandingOff = false;
        if (rc == -34 || rc == int32_t(kErrAppRunning)) {
            self->m_bCombineIMFRFileErr = true;
            self->reportScanError(rc == -34 ? kErrHandOffDiskFull : kErrAppRunning);
        }
        then();
    });
}

// The quick menu did not start: the job's files are kept for no one and go with the job.
static void HandOffWithoutQuickMenu(QVScanController& c, std::function<void()> then)
{
    c.m_ScanningSettingForQVCrop.iSeletedOrganize = 0;
    ShowDoc(c, std::move(then));
}

// Document unite without OCR: the united pages were kept as one-page files and the crop
// process combines them; its end ('cbfe') finishes the scan.
bool QVScanController::startDocumentUniteCombine()
{
    const int hw = m_ucHardWareType;
    const QV_SCANNING_SETTING& s = m_ScanningSettingForQVCrop;
    if (!m_cropProcess || !((hw >= 31 && hw <= 39) || hw == 171 || hw == 172) || s.iDocuniteMode != 1 ||
        JobSheets(*this) == 0 || s.iIsDoMarkerOCR != 0 || s.iIsDoSearchablePDF != 0)
        return false;
    QVUIControllerServices* ui = m_pUIController;
    if (ui)
        ui->openWaitCombineImageWindow(kWaitCombine);
    const int32_t collected = m_cropProcess->startCombineCropFiles(false);
    if (collected == kCropTooManyPages && ui)
        ui->msgNotify(Text("KyrQvMon"), Text("PagesTooManyAfterDoCropMsg"));
    if (collected == 0 || collected == kCropTooManyPages) {
        m_cropProcess->dealWithcombinePDFForCrop();
        return true;
    }
    // Nothing was combined: the end reports it as the combine would have.
    UserInfo info;
    info.emplace("CombineFilesErrorCode", platform::PlistValue(int64_t(collected)));
    SendNotificationQueueToMonitorToUSerInfo(FourCC("cbfe"), 1, &info);
    return true;
}

static bool QuickMenuTakesFiles(QVScanController& c)
{
    QVUIControllerServices* ui = c.m_pUIController;
    return ui && ui->quickMenuOn() && !c.m_bExtAppScan && HasResults(c) && c.m_nExtAppIndex == 0;
}

// The hand-off at the end of a job that is not held: the quick menu, or the rename panel
// and the profile's application. Answers what holds the job through done, once the
// application's launch has answered.
static void HandOff(QVScanController& c, const QVFinishSettings& s, bool withBatchEnd, bool launchApp,
                    bool fromFinishScan, std::function<void(Held)> done)
{
    QVUIControllerServices* ui = c.m_pUIController;
    Held held;
    const bool quickMenu = QuickMenuTakesFiles(c);
    if (quickMenu && (!fromFinishScan || launchApp)) {
        c.modifySerialNumberForArray();
        c.m_extApp_ManagerSettings.iPDFPages = int(c.m_u32PageCnt);
        c.m_u32PageCnt = 0;
        if (c.m_sCropReport && c.isCropFailed() && !c.m_bIsEScanModeScan) {
            c.m_bIsCropWndOpened = true;
            ui->openCropWindow();
            held.cropWindow = true;
            return done(held);
        }
        // The crop-info files name the result file each of their images went into.
        c.setPlistByModeForCrop(2);
        if (c.m_bIsEScanModeScan && ui->readIntValueFromMainConfigWithKey(kShowEScanMessage) == 1) {
            ui->openEScanMessageWindow(c.isBlankPageExist() ? 1 : 0);
            held.eScanNotice = true;
        } else {
            held.quickMenu = ui->lauchQuickMenu(c.m_ArrayFilesURL) == 0;
            // A quick menu that is not there: the files go on as without it.
            if (!held.quickMenu && !ui->appExitError()) {
                HandOffWithoutQuickMenu(c, [held, done] { done(held); });
                return;
            }
        }
        return done(held);
    }
    if (quickMenu || (fromFinishScan && (!launchApp || (ui && ui->acrobatNeednotLaunch()))))
        return done(held);
    c.m_extApp_ManagerSettings.iPDFPages = int(c.m_u32PageCnt);
    if (!fromFinishScan)
        c.m_u32PageCnt = 0;
    if (c.m_sCropReport && c.isCropFailed() && !c.m_bIsEScanModeScan && ui) {
        c.m_bIsCropWndOpened = true;
        ui->openCropWindow();
        held.cropWindow = true;
        return done(held);
    }
    if (withBatchEnd)
        c.doBatchEnd();
    c.modifySerialNumberForArray();
    if (s.rename == 1 && s.cardMode != 1 && ui && HasResults(c)) {
        c.m_ScanningSettingForQVCrop.iRename = 1;
        if (fromFinishScan)
            ui->setMonitorStatus(12);
        ui->openSavePanelAndRenameFiles(c.m_ArrayFilesURL);
        if (fromFinishScan)
            ui->setMonitorStatus(0);
    }
    c.setPlistByModeForCrop(2);
    if (c.m_bIsEScanModeScan && ui && ui->readIntValueFromMainConfigWithKey(kShowEScanMessage) == 1 && HasResults(c)) {
        ui->openEScanMessageWindow(c.isBlankPageExist() ? 1 : 0);
        held.eScanNotice = true;
        return done(held);
    }
    ShowDoc(c, [&c, fromFinishScan, held, done] {
        if (fromFinishScan)
            c.m_u32PageCnt = 0;
        done(held);
    });
}

// Moves the finished searchable PDFs into the save folder when it has room for them (the
// free space read in 64 bits); false after reporting 84, with the working files kept.
static bool MoveSearchableResults(QVScanController& c)
{
    if (c.m_aFileURL.empty())
        return true;
    uint64_t freeBytes = 0;
    const std::filesystem::path folder = c.m_ArrayFilesURL.empty() ? "" : c.m_ArrayFilesURL.front().parent_path();
    if (platform::GetVolumeSpace().FreeBytes(folder, &freeBytes) == 0 && freeBytes < uint64_t(c.m_u32ScanFileSize)) {
        c.m_bCombineIMFRFileErr = true;
        c.reportScanError(kErrSearchableNoSpace);
        return false;
    }
    c.moveSearchablePDF2SaveFolder();
    return true;
}

void QVScanController::SaveOpenPdfThen(std::function<void(bool)> then)
{
    // Document unite with OCR holds the last page back: it goes in before the file closes.
    if (m_pdfContext)
        if (const uint32_t rc = commitHeldUnitePage(); rc != 0)
            reportScanError(rc);
    if (!m_pdfContext) {
        then(true);
        return;
    }
    // A large job's PDF takes long to write: the main loop goes on meanwhile.
    QVPdfContext* context = std::exchange(m_pdfContext, nullptr);
    m_u32ScanFileSize += m_ulPDFSimilarSize;
    if (!m_saveWorker)
        m_saveWorker = std::make_unique<SerialWorker>([this](std::function<void()> f) { PostToMain(std::move(f)); });
    m_bResultSaving = true;
    auto closed = std::make_shared<QVKeptResult>();
    m_saveWorker->Run([context, closed]() mutable { *closed = EndResultKeeping(&context); },
                      [self = QPointer<QVScanController>(this), closed, then = std::move(then)] {
                          if (!self)
                              return;
                          self->m_bResultSaving = false;
                          if (closed->rc != 0)
                              ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "SaveOpenPdfThen", uint32_t(closed->rc),
                                              "PDF_End failed");
                          if (std::exchange(self->m_bDiscardWhenSaved, false)) {
                              // Nothing of the job is kept, the file just written included.
                              std::error_code ignored;
                              if (!closed->keptAs.empty())
                                  std::filesystem::remove(closed->keptAs, ignored);
                              if (!closed->pagesKeptIn.empty())
                                  std::filesystem::remove_all(closed->pagesKeptIn, ignored);
                              self->finishScan(true, false, false);
                              return;
                          }
                          FollowKeptResult(*self, *closed);
                          TellResultKept(*self, *closed);
                          then(closed->rc == 0 || closed->Kept());
                      });
}

void QVScanController::keepOpenResultAtQuit()
{
    if (m_pdfContext) {
        const QVKeptResult closed = EndResultKeeping(&m_pdfContext);
        if (closed.rc != 0)
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "keepOpenResultAtQuit", uint32_t(closed.rc),
                            closed.file.c_str());
        FollowKeptResult(*this, closed);
        // No window can tell of it any more: the log says where the pages are.
        if (closed.Kept())
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "keepOpenResultAtQuit", uint32_t(closed.rc),
                            (closed.keptAs.empty() ? closed.pagesKeptIn : closed.keptAs).c_str());
    }
    if (m_cropProcess && !m_bOCRForDelete)
        m_cropProcess->keepPagesAtQuit();
    // A searchable job's PDFs are its plain working files, in the temporary folder that the
    // next start empties, until their searchable files are written: one with no searchable
    // file at its name takes that name (or goes where results are kept), unless the user
    // chose to delete the pages and the OCR side is still being stopped.
    if (!m_bOCRForDelete)
        keepPlainResultFiles(true);
}

void QVScanController::waitForResultSave()
{
    if (m_saveWorker)
        m_saveWorker->Wait();
}

// The viewer could not be opened on the last hand-off: the job ends on the error window.
bool QVScanController::endWhenTheViewerCannotLaunch(QVUIControllerServices* ui)
{
    if (!ui || !ui->acrobatCannotLaunch())
        return false;
    ui->setAcrobatCannotLaunch(false);
    ui->setMonitorStatus(7);
    if (QVDevCtl* active = g_pobjActiveDeviceCtl)
        m_ulScannedPaperCount += int32_t(active->m_ulSheetImgIndex);
    ui->openErrorWindow(int(kErrViewerCannotLaunch), 0, true);
    m_bExtAppScan = false;
    m_bScanOrProcessing = false;
    return true;
}

void QVScanController::doScanFinish()
{
    QVUIControllerServices* ui = m_pUIController;
    // The finish already runs: it goes on once the result PDF is written or the
    // application's launch has answered.
    if (m_bResultSaving || m_bHandingOff)
        return;
    // The OCR side's end comes back here with the status at 12 (busy), not 6.
    if (RefreshMonitorStatus() != 6 && !searchableResultsWritten())
        return;
    m_bScanCanceled = false;
    QVFinishSettings s = ReadFinishSettings(*this);
    if (isNeedOpenContinueScanWindow(m_bBookModeScan ? 1 : s.continueScan)) {
        m_bScanCanceled = true;
        if (ui)
            ui->setMonitorStatus(7);
        if (QVDevCtl* active = g_pobjActiveDeviceCtl) {
            m_ulScannedPaperCount += int32_t(active->m_ulSheetImgIndex);
            // The run's sheets are counted: an error at the finish counts none of them again.
            active->m_ulSheetImgIndex = 0;
        }
        if (ui) {
            ui->setScanning(false);
            ui->openContinueScanWindow(kErrContinue, 0);
        }
        return;
    }
    QvSvcImgFrmwkReset(1);
    if (ui)
        ui->closeScanWindow();
    const int hw = m_ucHardWareType;
    if (((hw >= 30 && hw <= 39) || hw >= 170) && hw != 32)
        sentJobEndCommandForJ2180();
    if (startDocumentUniteCombine())
        return;
    if (holdFinishForOCR(false, false, false, false))
        return;
    if (ui && !m_ScanningSettingForQVCrop.iConfirmWindowStatus)
        ui->closeSearchablePDFWindow();

    if (endWhenTheViewerCannotLaunch(ui))
        return;
    if (ui) {
        const int method = ui->getImageHandleMethodBySettings();
        const bool confirm = (method == 2 && m_ScanningSettingForQVCrop.iMultiPreCorrection == 1) ||
                             (method == 3 && m_ScanningSettingForQVCrop.iBookPreCorrection == 1);
        if (method == 1 || confirm) {
            doBatchEnd();
            m_bIsCropWndOpened = true;
            if (method == 1) {
                ui->openMultiCropModeSelectionWnd();
            } else {
                std::string temp;
                GetTempFolder(&temp, nullptr);
                const std::string cropInfo = (std::filesystem::path(temp) / "CropInfo.plist").string();
                if (const uint32_t launched = ui->launchImgConfirm(cropInfo, method == 2 ? "1" : "2"); launched != 0)
                    reportScanError(ImageConfirmLaunchError(launched));
            }
            return;
        }
    }

    s = ReadFinishSettings(*this);
    long cropReport = 0;
    settings::NConfigMethods::GetCropReport(&cropReport);
    m_sCropReport = int32_t(cropReport);
    // Everything after reads the result files: it waits for the PDF to be whole.
    SaveOpenPdfThen([this, s](bool pdfWritten) { doScanFinishAfterSave(s, pdfWritten); });
}

void QVScanController::doScanFinishAfterSave(const QVFinishSettings& s, bool pdfWritten)
{
    QVUIControllerServices* ui = m_pUIController;
    cleanSheetArray();
    if (ui)
        ui->getDetectDocTypeInfoValue();
    getTallovexFilesForQM();
    if (const uint32_t rc = combineScanResultFiles(); rc != 0) {
        // The error window ends the job; the sheets stay for it.
        reportScanError(rc == 38 ? kErrCombineDiskFull : rc);
        return;
    }

    const bool pagesSaved = m_u32PageCnt > 0 || HasResults(*this);
    const bool cardFiles = !m_arrBizTempFile.empty();
    if ((pagesSaved && s.cardMode == 0) || (s.cardMode == 1 && cardFiles)) {
        if (!dropEmptyResultFiles()) {
            scanFinishEnding(true, false, false);
            return;
        }
        if (!HasResults(*this)) {
            // Pages kept aside have been told of, with where they are.
            m_bAbsoluteErr = true;
            if (ui && !JobKeptPagesOnly())
                ui->msgNotify(Text("KyrQvMon"), Text("DiskFull"));
            m_bAbsoluteErr = false;
            scanFinishEnding(true, false, false);
            return;
        }
    }
    if (!pdfWritten && HasResults(*this))
        ReportUnsavedResult(*this);

    if (!HasResults(*this) || (s.cardMode == 1 && !cardFiles)) {
        if (m_nExtAppIndex != 0 && s.cardMode == 1 && !m_bAllWhitePageErr) {
            m_bAbsoluteErr = true;
            if (ui)
                ui->msgNotify(Text("KyrQvMon"), Text("TallovexNoImg"));
            m_bAbsoluteErr = false;
            scanFinishEnding(true, false, false);
            return;
        }
        m_bAllWhitePageErr = true;
        if (m_bIsEScanModeScan && ui) {
            ui->openEScanMessageWindow(2);
            scanFinishEnding(true, true, true);
        } else {
            reportScanError(kErrAllBlank);
            scanFinishEnding(true, false, false);
        }
        return;
    }

    if (endFinishAfterOCRError())
        return;
    if ((s.searchable == 1 || (s.extApp && s.markerOCR == 1)) && HasResults(*this)) {
        m_extApp_ManagerSettings.iPDFPages = int(m_u32PageCnt);
        if (!searchableResultsWritten() && !MoveSearchableResults(*this))
            return;
        m_bDoSearchablePDFEnd = true;
        deleteTempFileAndFinishSearchablePDF(true);
        return;
    }
    HandOff(*this, s, true, true, false, [this](Held held) {
        scanFinishEnding(true, held.quickMenu || held.cropWindow || held.eScanNotice, held.eScanNotice);
    });
}

// The end of a job that a closed crop message or eScan notice let go: the lists stay only
// for a quick menu that was launched with them.
static void EndHeldJob(QVScanController& c, bool quickMenuLaunched)
{
    CloseSettingsStores(c);
    if (!quickMenuLaunched)
        ReleaseJobLists(c);
    c.doBatchEnd();
    c.resetStatusWhenCropOrEScanMsgCallBack();
    if (c.checkCanDeviceAdd())
        c.postAddDeviceByController();
}

void QVScanController::handOffAfterEScanNotice()
{
    QVUIControllerServices* ui = m_pUIController;
    // The files took their final names before the notice opened: naming them again would
    // number final names as if they were working ones.
    const bool toQuickMenu = QuickMenuTakesFiles(*this);
    const bool quickMenuLaunched = toQuickMenu && ui->lauchQuickMenu(m_ArrayFilesURL) == 0;
    auto end = [this, quickMenuLaunched] { EndHeldJob(*this, quickMenuLaunched); };
    if (!toQuickMenu)
        ShowDoc(*this, end);
    else if (!quickMenuLaunched)
        HandOffWithoutQuickMenu(*this, end);
    else
        end();
}

void QVScanController::handOffAfterCropMessage()
{
    QVUIControllerServices* ui = m_pUIController;
    if (!settings::NConfigMethods::IsOpen()) {
        if (const QVResult rc = settings::NConfigMethods::OpenConfig(m_ucHardWareType, m_bIsEScanModeScan); rc != 0)
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, __func__, uint32_t(rc),
                            "NConfigMethods::OpenConfig in cropMsgWindowCloseCallBack failed");
    }
    // "Don't show again" ticked in the message.
    if (m_sCropReport == 0)
        settings::NConfigMethods::SetCropReport(0);
    if (QuickMenuTakesFiles(*this)) {
        // The final names were given before the message opened.
        const bool quickMenuLaunched = ui->lauchQuickMenu(m_ArrayFilesURL) == 0;
        if (!quickMenuLaunched)
            HandOffWithoutQuickMenu(*this, [this] { EndHeldJob(*this, false); });
        else
            EndHeldJob(*this, true);
    } else {
        const QVFinishSettings s = ReadFinishSettings(*this);
        modifySerialNumberForArray();
        if (s.rename == 1 && s.cardMode != 1 && ui && HasResults(*this)) {
            m_ScanningSettingForQVCrop.iRename = 1;
            ui->openSavePanelAndRenameFiles(m_ArrayFilesURL);
        }
        ShowDoc(*this, [this] { EndHeldJob(*this, false); });
    }
}

// The end of finishScan: the job is let go unless a window holds it.
static void EndFinishScan(QVScanController& c, const Held& held)
{
    c.scanFinishEnding(false, held.quickMenu || held.cropWindow || held.eScanNotice, held.eScanNotice);
    if (held.cropWindow)
        return;
    c.m_enumScanMode = 0;
    c.m_bCheckTurnedPage_Kavik = false;
    c.m_bCheckReflection_Kavik = false;
    if (c.m_pUIController)
        c.m_pUIController->resetTimerScanInterval();
}

void QVScanController::finishScan(bool discard, bool imfrValidate, bool launchApp)
{
    QVUIControllerServices* ui = m_pUIController;
    // The finish already runs: it goes on once the result PDF is written, unless the user
    // meanwhile chose to delete the pages.
    if (m_bResultSaving) {
        m_bDiscardWhenSaved = m_bDiscardWhenSaved || discard;
        return;
    }
    // The files are with the application being launched: that finish ends the job.
    if (m_bHandingOff)
        return;
    QvSvcImgFrmwkReset(1);
    if (holdFinishForOCR(true, discard, imfrValidate, launchApp))
        return;
    if (ui) {
        ui->closeSearchablePDFWindow();
        ui->setMonitorStatus(0);
    }
    const QVFinishSettings s = ReadFinishSettings(*this);
    long cropReport = 0;
    settings::NConfigMethods::GetCropReport(&cropReport);
    m_sCropReport = int32_t(cropReport);
    m_bScanCanceled = false;
    if (m_bDoSearchablePDFEnd) {
        finishScanHandOff(discard, launchApp);
        return;
    }
    if (!discard && launchApp && endWhenTheViewerCannotLaunch(ui))
        return;
    // The crop process's combine made the result files anew from the cropped pages: the PDF
    // page intake left open holds the same pages under a name the combine took, and writing
    // it now could only fail on that name.
    if (m_pdfContext && m_cropProcess && m_cropProcess->m_bCropCombined && !m_cropProcess->m_bCropCombinedError)
        delete std::exchange(m_pdfContext, nullptr);
    // Pages the user chose to delete: the PDF still open is not written at all, so nothing of
    // the job reaches the save folder even if the application ends right after; its name
    // holds no file of ours and is not deleted.
    if (discard && m_pdfContext) {
        const std::filesystem::path open = m_pdfContext->document ? m_pdfContext->document->File() : "";
        delete std::exchange(m_pdfContext, nullptr);
        std::erase(m_ArrayFilesURL, open);
    }
    // Everything after reads the result files: it waits for the PDF to be whole.
    SaveOpenPdfThen([this, discard, launchApp, s](bool pdfWritten) {
        finishScanAfterSave(discard, launchApp, s, pdfWritten);
    });
}

void QVScanController::finishScanAfterSave(bool discard, bool launchApp, const QVFinishSettings& s, bool pdfWritten)
{
    QVUIControllerServices* ui = m_pUIController;
    const bool live = !discard && launchApp;
    const int hw = m_ucHardWareType;
    bool allBlank = live && ((hw >= 31 && hw <= 39) || hw >= 150) && ui && ui->isAllPageWhiteForkT300AndJ2180i();
    // No page saved: pages kept one to a file for later combining (the portable model's
    // cut pages) are counted, though no result file exists before the combining below.
    allBlank = allBlank || (live && m_u32PageCnt == 0 && !HasResults(*this) && m_arrSheetImage.Count() > 0 &&
                            m_ulScannedPaperCount > 0);
    if (allBlank) {
        m_bAllWhitePageErr = true;
        if (m_bIsEScanModeScan && ui) {
            ui->openEScanMessageWindow(2);
            EndFinishScan(*this, Held{false, false, true});
        } else {
            reportScanError(kErrAllBlank);
            EndFinishScan(*this, Held{});
        }
        return;
    }
    if (discard) {
        DiscardSheets(*this);
    } else if (!live) {
        releaseSheetArray(true);
    } else {
        cleanSheetArray();
        if (ui)
            ui->getDetectDocTypeInfoValue();
        getTallovexFilesForQM();
        if (const uint32_t rc = combineScanResultFiles(); rc != 0) {
            reportScanError(rc == 38 ? kErrCombineDiskFull : rc);
            return;
        }
    }
    if (m_nExtAppIndex != 0 && s.cardMode == 1 && !HasResults(*this) && m_u32PageCnt > 0 && live) {
        m_bAbsoluteErr = true;
        if (ui)
            ui->msgNotify(Text("KyrQvMon"), Text("TallovexNoImg"));
        m_bAbsoluteErr = false;
    }
    // As at the end of a whole job, the check is for pages that were saved: a job whose
    // first page could not be saved has no file to miss, and its error said why.
    const bool pagesSaved = m_u32PageCnt > 0 || HasResults(*this);
    if (!discard && ((s.cardMode != 1 && pagesSaved) ||
                     (s.cardMode == 1 && !m_arrBizTempFile.empty() && HasResults(*this)))) {
        if (!dropEmptyResultFiles()) {
            EndFinishScan(*this, Held{});
            return;
        }
        if (!HasResults(*this) && !m_bCombineIMFRFileErr) {
            // Pages kept aside have been told of, with where they are.
            m_bAbsoluteErr = true;
            if (ui && !JobKeptPagesOnly())
                ui->msgNotify(Text("KyrQvMon"), Text("DiskFull"));
            m_bAbsoluteErr = false;
            EndFinishScan(*this, Held{});
            return;
        }
        if (!pdfWritten && HasResults(*this))
            ReportUnsavedResult(*this);
    }
    if (endFinishAfterOCRError())
        return;
    finishScanHandOff(discard, launchApp);
}

void QVScanController::finishScanHandOff(bool discard, bool launchApp)
{
    const QVFinishSettings s = ReadFinishSettings(*this);
    if (discard) {
        m_u32PageCnt = 0;
        deleteSaveFile();
        DiscardSheets(*this);
        EndFinishScan(*this, Held{});
        return;
    }
    if ((s.searchable == 1 || (s.extApp && s.markerOCR == 1)) && HasResults(*this) && !m_aFileURL.empty()) {
        m_extApp_ManagerSettings.iPDFPages = int(m_u32PageCnt);
        if (!searchableResultsWritten() && !MoveSearchableResults(*this))
            return;
        if (!m_bDoSearchablePDFEnd) {
            m_bDoSearchablePDFEnd = true;
            deleteTempFileAndFinishSearchablePDF(true);
            return;
        }
        EndFinishScan(*this, Held{});
        return;
    }
    HandOff(*this, s, false, launchApp, true, [this](Held held) { EndFinishScan(*this, held); });
}

} // namespace qv
