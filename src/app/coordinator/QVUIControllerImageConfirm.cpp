// What follows an overhead-scanner scan whose pages still need confirming or cutting, and a
// document-unite scan whose cropped files need combining: the choice of that step from the
// scan's settings, the image-confirmation helper (launched on the crop-info files, watched
// every 2 seconds, its answer turned into a re-run, the crop-mode choice, combining or an
// error), the combining, and the occupancy error of the scan-time windows (the rename panel
// after a scan is in QVUIControllerRename.cpp). Main thread.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/coordinator/CoordinatorWindows.h"
#include "app/coordinator/DeviceStatePort.h"
#include "app/coordinator/ImageConfirmRules.h"
#include "app/coordinator/MonitorStatusRules.h"
#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/shell/SiblingApps.h"
#include "app/windows/WindowFactory.h"
#include "app/windows/WindowTypeCode.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/apps/BundlePaths.h"
#include "core/apps/ImageConfirmCodes.h"
#include "core/files/TempFolders.h"
#include "core/lang/LanguageIds.h"
#include "core/log/ConsoleLog.h"
#include "core/log/EventLog.h"
#include "core/services/ShellGlobals.h"
#include "devicectl/imageproc/SvcImageParams.h"
#include "platform/clock/Clock.h"
#include "platform/folders/Folders.h"
#include "platform/launch/FrontmostApplication.h"
#include "platform/launch/ProcessLauncher.h"
#include "platform/ocr/OcrLanguages.h"
#include "scan/controller/QtRepeatingTimer.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kImageConfirmProgram = kImgConfirmProgram;
constexpr const char* kCropInfoFolder = "CropInfo";
// What a helper that ends without its quit event answers: an error, never the last helper's success.
constexpr uint32_t kImageConfirmNoAnswer = 0xFFF;
constexpr double kWatchSeconds = 2.0;
constexpr int kWaitCombine = 5;
constexpr int32_t kCombineNotForThisScan = -50005;
constexpr int32_t kCombineTooManyPages = -50004;
// The error window's own numbers on an occupancy report by the cloud service.
constexpr int kOccupiedOverError = 57;
constexpr int kOccupiedOverScan = 55;

void Log(const char* where, uint32_t code, const std::string& text)
{
    ConsoleLogPrint(0, __FILE__, where, code, text.c_str());
}

std::string Hex(uint32_t code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", code);
    return buf;
}

// The message carries no result code, so callers store theirs with setLastQVReturn before posting.
void PostScanError() { SendNotificationQueueToMonitor(FourCC("soer"), 1); }

} // namespace

// ---- the handling method and the crop-info files ----

int QVUIController::getImageHandleMethodBySettings()
{
    return ImageHandleMethod(m_scan.hardWareType(), m_scan.hasSheets(), m_scan.scanningSetting().iPaperType);
}

std::optional<std::vector<fs::path>> QVUIController::getCropInfoPlist()
{
    std::string temp;
    std::error_code ec;
    // No temporary folder gives no list at all, which launchImgConfirm refuses. That differs from
    // a list that is merely empty, which passes its first check.
    if (GetTempFolder(&temp, nullptr) != 0 || temp.empty() || !fs::is_directory(temp, ec)) {
        Log("getCropInfoPlist", 0, "temp folder is not exist.");
        return std::nullopt;
    }
    return ListCropInfoFiles(fs::path(temp) / kCropInfoFolder);
}

// ---- after a scan that ended in the error or continue-scan window ----

void QVUIController::doCropBySetting(bool deleteFiles, bool imfrValidate, bool launchApp)
{
    // One of four things follows: the crop-mode choice (1), writing the crop information with or
    // without the helper (2 and 3), combining a document-unite scan, or finishing at once. When a
    // window, the helper or a combine is still to come, finishScan is not called here.
    const int method = getImageHandleMethodBySettings();
    const QV_SCANNING_SETTING s = m_scan.scanningSetting();
    const int hw = m_scan.hardWareType();
    // A scan that is held must first leave its batch state. Types 40 to 149 are also told so, with
    // the job end sent before the batch command, and then the crop window is marked as open.
    if (ImageHandleHoldsScan(method, s.iMultiPreCorrection, s.iBookPreCorrection)) {
        if (m_scan.doBatchStarting()) {
            m_scan.setDoBatchStarting(false);
            if (hw >= 40 && hw <= 149) {
                m_scan.sentJobEndCommandForW730();
                m_scan.sentDoBatchCommandForW730(false);
            }
        }
        m_scan.setCropWndOpenStatus(true);
    }
    if (method == 1) {
        openMultiCropModeSelectionWnd();
        return;
    }
    if (method == 2 || method == 3) {
        // Method 2 asks the multi-crop setting and method 3 the book setting, each needing exactly
        // 1 for the helper to open. Otherwise the crop information is written and the scan
        // finishes, even when the writing failed, which is only logged.
        const bool confirm = method == 2 ? s.iMultiPreCorrection == 1 : s.iBookPreCorrection == 1;
        const uint32_t written = m_scan.setPlistByModeForCrop(0);
        if (!confirm) {
            if (written != 0)
                Log("doCropBySetting", written, "setPlistByModeForCrop failed");
            m_scan.finishScan(deleteFiles, imfrValidate, launchApp);
            return;
        }
        // The helper must not open crop-info files that were not written for it.
        const uint32_t launched = written != 0 ? kQVErrGeneral : launchImgConfirm(getCropInfoPlist(), method == 2 ? "1" : "2");
        // Without a helper nobody would answer for the held scan, so the launch error is stored
        // and posted as a scan error.
        if (launched != 0) {
            m_scan.setLastQVReturn(ImageConfirmLaunchError(launched));
            PostScanError();
        }
        return;
    }
    if (DocumentUniteCombines(hw, s.iDocuniteMode, m_scan.scannedSheetCount(), s.iIsDoMarkerOCR,
                              s.iIsDoSearchablePDF)) {
        openWaitCombineImageWindow(kWaitCombine);
        const int32_t collected = m_scan.startCombineCropFiles(false);
        // Too many pages only warns the user and combining goes on. Any other non-zero answer ends
        // the combine before it starts.
        if (collected == kCombineTooManyPages)
            msgNotify(LocalizedString("KyrQvMon"), LocalizedString("PagesTooManyAfterDoCropMsg"));
        else if (collected != 0) {
            EndCombineWith(collected);
            return;
        }
        // A start that succeeds leaves the waiting window open, to be closed by
        // finishImageCombine. One that fails goes through that same function at once.
        if (const int32_t started = m_scan.combinePDFForCrop(); started != 0)
            EndCombineWith(started);
        return;
    }
    m_scan.finishScan(deleteFiles, imfrValidate, launchApp);
}

// ---- the image-confirmation helper ----

uint32_t QVUIController::launchImgConfirm(const std::string& cropInfoPath, const std::string& confirmType)
{
    // The scan finish names the crop-info folder; the helper gets its files in sheet order.
    (void)cropInfoPath;
    return launchImgConfirm(getCropInfoPlist(), confirmType);
}

// The return is 0 only when the helper was seen running after its start. Every refusal returns a
// code without posting an error, because callers do that with their own mapping.
uint32_t QVUIController::launchImgConfirm(const std::optional<std::vector<fs::path>>& cropInfo,
                                          const std::string& confirmType)
{
    if (!cropInfo) {
        Log("launchImgConfirm", kQVErrGeneral, "launchImgConfirm:arrCropPlist is nil");
        return kQVErrGeneral;
    }
    // One helper at a time: its process ID, answer and timer are single members, and a second one
    // would overwrite those of the first.
    if (imageConfirmRunning()) {
        Log("launchImgConfirm", kQVErrGeneral, "launchImgConfirm:ImgConfirm is Running");
        return kQVErrGeneral;
    }
    m_pidImageConfirm = 0; // a helper that has ended is let go
    if (platform::ResourcesFolder().empty()) {
        Log("launchImgConfirm", kQVErrGeneral, "launchImgConfirm:Failed to get resource path");
        return kQVErrGeneral;
    }
    const fs::path program = BundleFile(kImageConfirmProgram);
    std::error_code ec;
    if (!fs::is_regular_file(program, ec)) {
        Log("launchImgConfirm", kQVErrImageConfirmMissing, "launchImgConfirm:ImageConfirm.app in not exist");
        return kQVErrImageConfirmMissing;
    }
    auto installed = [](int language) { return platform::isLanguagePackInstall(language); };
    const int language = ImageConfirmLanguage(g_iLanguageIDOfCurrentOS, getResourceLanguageID(LANG_ID), installed);
    // The program's path leads the list as argument zero, and the arguments built from the files,
    // confirm type and languages follow it.
    std::vector<std::string> argv{program.string()};
    for (std::string& a : ImageConfirmArguments(*cropInfo, confirmType, platform::getLibOcrIDbyLanguageID(language),
                                                g_nOCROpenMode.load(), gHasSSE2))
        argv.push_back(std::move(a));

    // Both answers are preset before the spawn, so nothing left by an earlier helper can be taken
    // for this one's. finishScanAfterImageConfirmClosed reads them.
    m_iCropErrorCode = kImageConfirmNoAnswer;
    m_iCropModifiedStatus = 0;
    pid_t pid = 0;
    // An operation set in m_imageConfirmOps replaces the platform's call, here as for the running
    // check and bringing to front. Failure is a negative errno, hence the sign change for
    // strerror.
    const int spawned =
        m_imageConfirmOps.spawn ? m_imageConfirmOps.spawn(argv, &pid) : platform::SpawnProcess(argv, &pid);
    if (spawned != 0) {
        Log("launchImgConfirm", uint32_t(spawned),
            std::string("launchImgConfirm:Fail to launch ImageConfirm.app, ") + std::strerror(-spawned));
        return kQVErrGeneral;
    }
    m_pidImageConfirm = pid;
    // The spawned child runs from the spawn's return: one that is gone already does not come
    // back, and the main thread waits for nothing.
    if (imageConfirmRunning()) {
        // Any older timer is dropped before the new one is made, so only one watches. Without a
        // factory of its own the controller uses the Qt timer.
        m_timerCheckImageConfirmRunning.reset();
        auto make = m_makeRepeatingTimer ? m_makeRepeatingTimer : QVRepeatingTimerFactory(&QtRepeatingTimer::Make);
        m_timerCheckImageConfirmRunning = make(kWatchSeconds, [this] { timeActionForCheckmageConfirm(); });
        setFrontProcess();
        saveHelpMenuOfOS();
        // setImageConfirmActive relies on this window type to know that the helper is what should
        // come forward. It is reset, and the saved Help menu restored, when the helper has closed.
        m_iWindowType = kWindowImageConfirmation;
        return 0;
    }
    Log("launchImgConfirm", kQVErrGeneral, "launchImgConfirm:Fail to launch ImageConfirm.app");
    return kQVErrGeneral;
}

bool QVUIController::imageConfirmRunning() const
{
    // A process ID of 0 means that no helper is being watched, so the system is not asked.
    if (m_pidImageConfirm <= 0)
        return false;
    return m_imageConfirmOps.running ? m_imageConfirmOps.running(pid_t(m_pidImageConfirm))
                                     : platform::IsProcessRunning(pid_t(m_pidImageConfirm));
}

void QVUIController::timeActionForCheckmageConfirm()
{
    // The ID is tested as well as the process, because the running check also answers false when
    // no helper was launched.
    if (m_pidImageConfirm > 0 && !imageConfirmRunning())
        finishScanAfterImageConfirmClosed();
}

void QVUIController::finishScanAfterImageConfirmClosed()
{
    // The ID is cleared just below, so a second call for the same helper returns here and the scan
    // is not finished twice.
    if (m_pidImageConfirm <= 0 || imageConfirmRunning())
        return;
    m_timerCheckImageConfirmRunning.reset();
    m_pidImageConfirm = 0;
    m_iWindowType = kWindowNone;
    restoreHelpMenuOfOS();

    // The state is copied because a new launch resets the member to 0. States 2 and 3 can lead to
    // another run, and 1 is passed on to checkImageCombine.
    const int state = m_iCropModifiedStatus;
    bool rerun = false;
    // State 2 undoes a step: after a run started by state 3 it returns to the crop confirmation,
    // and otherwise, with method 1, to the crop-mode choice. If neither applies, it is handled
    // below like a normal end.
    if (state == 2) {
        if (m_bDoYobikesiFromMultiCrop) {
            m_bDoYobikesiFromMultiCrop = false;
            rerun = true;
        } else if (getImageHandleMethodBySettings() == 1) {
            openMultiCropModeSelectionWnd();
            m_bDoYobikesiFromMultiCrop = false;
            m_iCropModifiedStatus = 0;
            return;
        }
    } else if (state == 3) {
        // State 3 sets the flag, so the next helper gets type "2". If that one ends with state 2,
        // the flag is cleared and the following helper gets type "3".
        m_bDoYobikesiFromMultiCrop = true;
        rerun = true;
    }

    if (rerun) {
        const auto files = getCropInfoPlist();
        const uint32_t written = m_scan.setPlistByModeForCrop(0);
        const uint32_t launched =
            written != 0 ? kQVErrGeneral : launchImgConfirm(files, m_bDoYobikesiFromMultiCrop ? "2" : "3");
        // A re-run that cannot start ends as a scan error, and the flag is cleared so that a later
        // helper is not taken for part of this sequence.
        if (launched != 0) {
            m_scan.setLastQVReturn(ImageConfirmLaunchError(launched));
            PostScanError();
            m_bDoYobikesiFromMultiCrop = false;
        }
    } else {
        // A helper that ended without answering still has the preset 0xFFF here and so takes the
        // error path. Only a reported 0 goes on to combining.
        if (const uint32_t c = m_iCropErrorCode; c != 0) {
            const uint32_t result = ImageConfirmErrorResult(c);
            m_scan.setLastQVReturn(result);
            Log("finishScanAfterImageConfirmClosed", result,
                "Error occurred when do MultiCrop or BookHosei. (" + Hex(result) + ")");
            PostScanError();
        } else {
            // The answers are 0 to combine now, 1 to finish since this scan has nothing to
            // combine, and 2 for an error already posted. A wrong value would either skip the
            // combine or report the error twice.
            switch (checkImageCombine(state == 1)) {
            case 1: m_scan.finishScan(false, false, true); break;
            case 0: startImageCombine(); break;
            default: break; // the error is already posted
            }
        }
        m_bDoYobikesiFromMultiCrop = false;
    }
    m_iCropModifiedStatus = 0;
}

void QVUIController::setImageConfirmActive()
{
    // With another window type, or once the helper has ended, this does nothing, so an outdated
    // process ID is never brought to front.
    if (m_iWindowType != kWindowImageConfirmation || !imageConfirmRunning())
        return;
    if (m_imageConfirmOps.toFront)
        m_imageConfirmOps.toFront(pid_t(m_pidImageConfirm));
    else
        platform::ActivateWindowOfProcess(pid_t(m_pidImageConfirm));
}

// ---- combining the cropped files ----

int QVUIController::checkImageCombine(bool readCropInfo)
{
    const int32_t r = m_scan.startCombineCropFiles(readCropInfo);
    if (r == 0)
        return 0;
    if (r == kCombineNotForThisScan)
        return 1;
    // The user is told about the excess pages, but 0 is returned and the combine starts all the
    // same.
    if (r == kCombineTooManyPages) {
        msgNotify(LocalizedString("KyrQvMon"), LocalizedString("PagesTooManyAfterDoCropMsg"));
        return 0;
    }
    // Only the low 16 bits of the code are kept, as the sign bits of a negative one would disturb
    // the prefix. For example, -50010 has the low half 0x3CA6 and becomes 0xB0023CA6.
    const uint32_t result = 0xB0020000u + (uint32_t(r) & 0xFFFFu);
    m_scan.setLastQVReturn(result);
    PostScanError();
    Log("checkImageCombine", result, "Error occurred when do combine files. (" + Hex(result) + ")");
    return 2;
}

void QVUIController::startImageCombine()
{
    // The window opens before the start, because a start that fails runs finishImageCombine at
    // once, and that closes it.
    openWaitCombineImageWindow(kWaitCombine);
    if (const int32_t started = m_scan.combinePDFForCrop(); started != 0)
        EndCombineWith(started);
}

void QVUIController::EndCombineWith(int32_t code)
{
    // A combine that could not start ends as its end would have reported it.
    UserInfo info;
    info.emplace("CombineFilesErrorCode", platform::PlistValue(int64_t(code)));
    finishImageCombine(info);
}

void QVUIController::finishImageCombine(const UserInfo& info)
{
    closeWaitCombineImageWindow();
    // Without an error entry the combine counts as done and the scan finishes, with only a log
    // line. An entry that is no integer is read as 0 and finishes it too.
    auto it = info.find("CombineFilesErrorCode");
    if (it == info.end()) {
        Log("finishImageCombine", 0, "finishImageCombine:dicUserInfo is nil.");
        m_scan.finishScan(false, false, true);
        return;
    }
    const int32_t r = int32_t(it->second.integer().value_or(0));
    if (r == 0) {
        m_scan.finishScan(false, false, true);
        return;
    }
    // A failed combine does not call finishScan. The mapped result is stored first and the posted
    // scan error ends it.
    const uint32_t result = CombineErrorResult(r);
    m_scan.setLastQVReturn(result);
    PostScanError();
    Log("finishImageCombine", result, "Error occurred when do combine files. (" + Hex(result) + ")");
}

// ---- the crop-mode choice ----

uint32_t QVUIController::openMultiCropModeSelectionWnd()
{
    // An open choice window is closed before the new one replaces its pointer.
    if (m_w->cropModeChoice && m_w->cropModeChoice->isWindowOpenning())
        m_w->cropModeChoice->closeWindow();
    m_w->cropModeChoice = WindowFactory::Make(WindowKind::CropModeSelection);
    // A factory that delivers no window counts as a failed opening, so both cases end in the
    // branch below.
    const int opened = m_w->cropModeChoice ? m_w->cropModeChoice->openWindow() : 1;
    if (opened != 0) {
        // The scan is held for this window: without it the scan ends with an error instead.
        Log("openMultiCropModeSelectionWnd", kQVErrGeneral,
            "openMultiCropModeSelectionWnd:open CropModeSelectionWnd failed.");
        m_w->cropModeChoice.reset();
        m_scan.setLastQVReturn(kQVErrImageConfirmLaunch);
        PostScanError();
        return kQVErrGeneral;
    }
    m_iWindowType = kWindowCropModeChoice;
    return 0;
}

// ---- the occupancy error ----

void QVUIController::openOccupyErrWindow()
{
    DeviceStatePort* state = DeviceState();
    // Without a device state, or with neither a mobile device nor the cloud holding the scanner,
    // the windows stay as they are.
    if (!state)
        return;
    const DeviceOccupancy occ = state->occupancy();
    if (!occ.mobile && !occ.cloud)
        return;
    // A sheet is ended before the window that carries it is closed.
    auto endSheetAndClose = [](CoordinatedWindow* w) {
        if (w->isChildWindowOpenning())
            w->endChildWindow();
        w->closeWindow();
    };
    // An open error window is replaced using base number 57, and a continue-scan window using 55.
    // With neither open, no new error appears. OccupyErrorNumber makes the final number from the
    // base and the holder.
    if (m_MonitorStatus == kStatusError) {
        if (isErrorWindowOpenning()) {
            endSheetAndClose(m_w->error.get());
            openErrorWindow(OccupyErrorNumber(occ.cloud, m_iOccupyStatus, kOccupiedOverError), 0, false);
        } else if (isContinueScanWindowOpenning()) {
            closeContinueScanWindow();
            openErrorWindow(OccupyErrorNumber(occ.cloud, m_iOccupyStatus, kOccupiedOverScan), 0, false);
        }
    } else if (m_MonitorStatus == kStatusMultiFeed) {
        // In this state the error opens even if no multi-feed window was up. The test only guards
        // the ending of its sheet.
        if (CoordinatorWindows::Open(m_w->multiFeed.get()) && m_w->multiFeed->isChildWindowOpenning())
            m_w->multiFeed->endChildWindow();
        closeMultiFeedWindow();
        openErrorWindow(OccupyErrorNumber(occ.cloud, m_iOccupyStatus, kOccupiedOverScan), 0, false);
    }
}

} // namespace qv::app
