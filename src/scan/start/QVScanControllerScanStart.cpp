// The start of a scan job (doScan:isContinue: and its eScan twin): the ordered steps from
// the batch opening to QVDevCtl::Start, every refusal with its ending, and the eScan
// decision. The job's property array and snapshot are in QVScanControllerScanSettings.cpp.
// Main thread.
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <functional>

#include "core/files/TempFolders.h"
#include "core/lang/LanguageIds.h"
#include "core/services/UIControllerServices.h"
#include "scan/devices/DeviceLockSupport.h"
#include "scan/extapp/AutoLinking.h"
#include "scan/start/CarrierSheetSettings.h"
#include "scan/start/EScanRules.h"
#include "scan/start/EScanSupport.h"
#include "scan/start/PaperSizes.h"
#include "scan/start/ScanStartKeys.h"
#include "scan/controller/QVScanController.h"
#include "scan/crop/QVCropProcess.h"
#include "scan/start/ScanPropertyArray.h"
#include "scan/start/ScanStartLog.h"
#include "scan/start/ScanStartSettings.h"
#include "scan/start/ScanningSettingSnapshot.h"
#include "settings/ConfigEnvironment.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/PreferencesDomain.h"
#include "settings/QVMainConfig.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"

namespace qv {
using namespace scan::keys;

namespace {

using settings::NConfigMethods;
using settings::NExtAppConfigMethods;

// What doScan answers for an end that shows nothing.
constexpr uint32_t kQuietEnd = kQVErrGeneral;

// UI error numbers of the start.
enum : int {
    // These numbers also serve as doScan's return value, so 0 must stay free for success.
    kUIErrSaveFolder = 22,
    kUIErrBatch = 35,
    kUIErrDiskFull = 38,
    kUIErrA3PagesKept = 39,
    kUIErrNotConnected = 54,
    kUIErrOccupied = 55,
    kUIErrSaveFolderType1 = 88,
    kUIErrLongPage = 98,
    kUIErrCustSize = 100,
    kUIErrCustSizeMixed = 101,
    kUIErrA3At600 = 102,
    kUIErrWifiBattery = 0x3003,
    kUIErrEScanOff = 0x3004,
    kUIErrOCRBase = 0x3006,
    kUIErrOCRLanguage = 0x3007,
};

bool InRange(long v, long lo, long hi) { return v >= lo && v <= hi; }
bool OverheadType(unsigned t) { return InRange(t, 40, 149); }
// For these types ScanStart::Run overrides the requested scan type with 2. The last test has no
// upper bound, so every type from 170 up belongs here.
bool FrontOnlyType(unsigned t) { return InRange(t, 30, 39) || OverheadType(t) || t >= 170; }

// One start: the steps shared by the normal and the eScan mode, with the endings.
class ScanStart {
public:
    // refresh: the controller's refresh of the monitor status snapshot (answers the status).
    ScanStart(QVScanController& c, uint32_t scanType, bool isContinue, bool eScan, std::function<int()> refresh)
        : c(c), ui(c.m_pUIController), scanType(scanType), isContinue(isContinue), eScan(eScan),
          refresh(std::move(refresh))
    {
    }
    // Answers 0 once the device has started. In every other case an ending has already cleaned up,
    // and the caller just passes the value on.
    uint32_t Run();

private:
    // Every ending but success finishes here.
    void EndCommon()
    {
        // The busy flag falls before checkCanDeviceAdd is asked, so the question is answered for a
        // controller that is no longer scanning.
        if (ui)
            ui->closeContinueScanWindow();
        c.m_bScanOrProcessing = false;
        if (c.checkCanDeviceAdd())
            c.postAddDeviceByController();
    }
    uint32_t ErrorReport(int uiError, uint32_t driver)
    {
        QV_SCAN_START_LOG(uint32_t(uiError), "scan start ends with an error report");
        if (ui) {
            // The error status is set and refreshed before the error is shown, so the handler
            // meets a status that already says error. Unlike OpenErrorWindow, this does not mark
            // the job as held.
            ui->setMonitorStatus(7);
            refresh();
            ui->doWithError(uiError, driver);
            ui->updateDockMenu();
        }
        EndCommon();
        return uint32_t(uiError);
    }
    void OpenErrorWindow(int uiError)
    {
        // Marks the job as held: the next start finds the flag, skips OpenBatch's work and
        // ResetNewJob, and goes on with the pages already scanned. It is set even when there is no
        // coordinator to show a window.
        c.m_bScanCanceled = true;
        if (!ui)
            return;
        ui->setScanning(false);
        ui->setMonitorStatus(7);
        refresh();
        ui->openErrorWindow(uiError, 0, false);
        ui->updateDockMenu();
    }
    uint32_t ErrorWindow(int uiError)
    {
        QV_SCAN_START_LOG(uint32_t(uiError), "scan start ends with an error window");
        // The window and the common ending are separate steps because the 600 dpi refusal in Run
        // can open two windows but must finish once.
        OpenErrorWindow(uiError);
        EndCommon();
        return uint32_t(uiError);
    }
    uint32_t QuietEnd()
    {
        EndCommon();
        return kQuietEnd;
    }
    uint32_t StartFailure(uint32_t code)
    {
        QV_SCAN_START_LOG(code, "scan start failed");
        if (ui) {
            ui->closeScanWindow();
            ui->closeContinueScanWindow();
        }
        // This ending closes the profile store and both views of the application's settings,
        // whichever of them the start had reached.
        NConfigMethods::CloseConfig();
        NExtAppConfigMethods::CloseConfig();
        c.m_ctrlExtAppConfig.closeConfig();
        if (ui) {
            ui->closeContinueScanWindow();
            ui->setMonitorStatus(0);
            refresh();
            ui->updateDockMenu();
        }
        // The held mark is dropped, so the next start is a new job and resets everything.
        c.m_bScanCanceled = false;
        if (ui) {
            // Codes from 0xC0000000 to 0xC000FFFF are shown as configuration errors together with
            // their number. Anything else, such as the 0 passed when Start fails, gets the general
            // message.
            if (code >= 0xC0000000u && code <= 0xC000FFFFu)
                ui->msgAlertWithErrCode("OpenConfigurationFailed", "ProgramEnvironmentExceptionally", code);
            else
                ui->msgAlert("Scanning Starting failed!", "General Error Occured!", code);
        }
        EndCommon();
        // A failure passed in as 0 must not look like success to the caller, so it becomes
        // kQVErrGeneral.
        return code != 0 ? code : kQVErrGeneral;
    }
    // Called on the late failures, before StartFailure, so that a running OCR process does not
    // outlive the scan it belongs to.
    void CancelRunningOCR()
    {
        if (ui && ui->isOCRProcessRunning())
            ui->cancelOCR(2);
    }

    // The steps share one convention: nullopt means go on, while a value means that an ending has
    // already run and Run must return it at once.
    std::optional<uint32_t> OpenBatch();
    void ResetNewJob(QVDevCtl* active);
    std::optional<uint32_t> AutoLink();
    std::optional<uint32_t> TargetAndOCREngine();
    std::optional<uint32_t> OpenJobExtAppSettings();
    std::optional<uint32_t> CardMode();
    std::optional<uint32_t> CheckConnectionAndFolder(QVDevCtl* active);

    QVScanController& c;
    QVUIControllerServices* ui;
    uint32_t scanType;
    bool isContinue;
    bool eScan;
    std::function<int()> refresh;
    bool linked = false; // automatic linking found the target
};

std::optional<uint32_t> ScanStart::OpenBatch()
{
    if (c.m_bScanCanceled)
        return std::nullopt; // a resumed job keeps its batch
    c.m_u32PageCnt = 0;
    c.m_u32PageCntForBook = 0;
    c.m_bDoBatchStarting = true;
    const unsigned hw = c.m_ucHardWareType;
    // The three batch commands overlap by type: 16 and 32 get this one and the next, 40 gets this
    // one and the last. Only the second command's result can end the start.
    if (InRange(hw, 16, 19) || InRange(hw, 23, 29) || hw >= 32)
        c.sentDoBatchCommandForJ2460i(true);
    if (hw == 16 || hw == 32) {
        if (const uint32_t rc = c.sentDoBatchCommandForJ3960(true); rc != 0)
            return ErrorReport(kUIErrBatch, rc);
    }
    if (hw == 40)
        c.sentDoBatchCommandForW730(true);
    return std::nullopt;
}

void ScanStart::ResetNewJob(QVDevCtl* active)
{
    // Runs for new jobs only; a resumed job must keep its files, sheets, link and warnings. Any
    // member added to the controller that describes a single job needs its reset here.
    const unsigned hw = c.m_ucHardWareType;
    c.m_ArrayFilesURL.clear();
    c.m_aFileURL.clear();
    c.m_ArrayFilesURLForCut.clear();
    c.m_ArrayFilesURLForBook.clear();
    c.m_aFileURLForCut.clear();
    c.m_aFileURLForBook.clear();
    // 0 stands for no linked application. AutoLink or OpenJobExtAppSettings fills the index in
    // later, so this reset must come before them.
    c.m_nExtAppIndex = 0;
    c.m_bTallovexHasBigPage = false;
    c.m_arrBizTempFile.clear();
    c.m_bCroped = false;
    if (c.m_cropProcess)
        c.m_cropProcess->resetForScan();
    c.m_PreOnePDFInfo = {};
    c.m_arrSheetImage.Clear();
    c.m_IMFRStartIndex = 0;
    c.m_IMFRScanCount = 0;
    c.m_nW730ImgIndex = 0;
    c.m_nCropAppCommand = 0;
    c.m_bQuitCropDoFinishScan = false;
    c.m_bCropHasOpened = false;
    c.m_bNotSupportCustSizeErr = false;
    c.m_urlThumbNail.clear();
    c.m_urlThumbNailForErrWnd.clear();
    c.m_bCombineIMFRFileErr = false;
    c.m_bDoSearchablePDFEnd = false;
    c.m_bLongPageSizeScan = false;
    // The second button selects book mode on overhead types only. TargetAndOCREngine may withdraw
    // it again when the target application works in card mode.
    c.m_bBookModeScan = OverheadType(hw) && active && active->m_bButtonPressed2;
    c.m_bHW400StopButtonClicked = false;
    // Fixes the mode for the whole job: the settings are opened with it, and doScan consults it
    // when the job is continued.
    c.m_bIsEScanModeScan = eScan;
    c.m_bIsCameraDetect = false;
    c.m_bIsCropWndOpened = false;
    c.m_enumScanMode = 0;
    c.m_bCheckTurnedPage_Kavik = false;
    c.m_bCheckReflection_Kavik = OverheadType(hw) && ui && ui->readIntValueFromMainConfigWithKey(kMainCheckGlazePaper) == 1;
    c.m_u32ScanFileSize = 0;
    c.m_u32ScanFileSizeForBook = 0;
    c.m_bAllWhitePageErr = false;
    c.m_bThumbNailBlank = false;
    c.m_iSupportCustSize = 0;
    c.m_bCustSizeAlertOpened = false;
    c.m_BizCardPropInfo = {};
    c.m_iScanFinishFlag = 0;
    c.releaseA3Image();
    if (active && (InRange(hw, 30, 39) || hw >= 170)) {
        if (hw == 32)
            QVDevCtl::ResetKT300A3Flag(active);
        else
            QVDevCtl::ResetJ2180A3Flag(active);
    }
    c.m_uiScannedPaperCount = 0;
    c.m_arrSheetImage.ResetScannedPaperCount();
    c.m_siSearchPDFError = 0;
    c.m_bFinishSearchablePDF = true;
    c.m_bCreatePDFThreadFinish = false;
    c.m_bCreatePDFThreadCancel = false;
    c.m_iNotificationForOCR = 0;
    c.m_bOCRForDelete = c.m_bOCRForIMFRValidate = c.m_bOCRForLaunchApp = false;
    c.m_bLanguagePackageExist = true;
    c.m_bBasePackageErrorShowed = false;
    c.m_bLanguagePackageErrorShowed = false;
    // The result list is cleared while holding g_OCRResultLock, so no other holder of the lock
    // sees it half emptied.
    if (g_OCRResultLock) {
        std::lock_guard lock(*g_OCRResultLock);
        c.m_arrPDFInfoForOCR.clear();
    }
    if (ui) {
        ui->resetForNewScanJob();
        ui->resetTimerScanInterval();
    }
}

std::optional<uint32_t> ScanStart::AutoLink()
{
    // The former link is dropped before any early return, so a start without a match does not
    // inherit the last job's application.
    c.m_bActiveScan = false;
    c.m_nActiveAppID = 0;
    c.m_strAppBundleID.clear();
    if (ui)
        ui->clearLaunchingProcess();
    const std::optional<std::filesystem::path> frontmost = scan::FrontmostApplicationPath();
    // The registry as stored: missing is an empty registry, anything but an array is damage.
    std::optional<platform::PlistValue> stored = settings::PreferencesDomain::Application().Copy("Extension App List");
    if (stored && !stored->isArray())
        return StartFailure(0);
    const platform::PlistArray list = stored ? *stored->array() : platform::PlistArray{};
    const bool registered = ui && ui->isRegisterByExtApp();
    // Linking is skipped for an empty registry, for a scan started by a registered application,
    // which is then the target itself, and when the profile does not ask for it. The profile is
    // read here, so the store must be open.
    if (list.empty() || registered || scan::ProfileInt(kAutoConnect) != 1)
        return std::nullopt;
    const scan::QVAutoLinkResult r = scan::WalkExtensionAppList(list, frontmost ? &*frontmost : nullptr, c.m_bIsEScanModeScan,
                                                                c.m_BizCardPropInfo.CARD_MODE_VALID == 1);
    if (r.failed)
        return StartFailure(0);
    // Card data found during the walk is kept even if no application is linked in the end.
    // CardMode later converts the compression setting to the device's byte.
    if (r.cardNoted) {
        c.m_BizCardPropInfo.CARD_MODE_VALID = 1;
        c.m_BizCardPropInfo.COMPRESS_LEVEL = static_cast<uint8_t>(r.cardCompression);
    }
    // Index 0 from the walk means no match; the active ID and the linked mark are then left at
    // their cleared values.
    c.m_nExtAppIndex = r.extAppIndex;
    if (c.m_nExtAppIndex != 0) {
        c.m_bActiveScan = true;
        linked = true;
        if (settings::gPropertyListJ2XXX)
            NConfigMethods::SetConfigObject(settings::kExtensionAppList, platform::PlistValue(list),
                                            settings::gPropertyListJ2XXX);
        c.m_nActiveAppID = static_cast<int32_t>(r.activeAppID);
    }
    return std::nullopt;
}

std::optional<uint32_t> ScanStart::TargetAndOCREngine()
{
    const bool registered = c.m_bExtAppScan;
    const bool quickMenu = ui && ui->quickMenuOn();
    if (!c.m_bScanCanceled && ui) {
        long position = 0;
        // The name shown follows a fixed precedence: the registered application, then the linked
        // one, then the profile's. A resumed job skips this and keeps the name it has.
        if (registered) {
            position = c.m_siExtAppOrder;
        } else if (linked) {
            position = settings::GetAppListPopupButtonIndex(c.m_nActiveAppID);
        } else {
            const long app = scan::ProfileInt(settings::kApplicationID);
            // Position 0 for a nonzero ID means the list no longer contains it. The ID is reset
            // before the position is worked out below, so that lookup already sees 0.
            if (settings::GetAppListPopupButtonIndex(app) == 0 && app != 0) {
                // The application is gone.
                NConfigMethods::SetConfig(settings::kApplicationID, 0L);
                settings::SaveApplicationID();
            }
            position = quickMenu ? 0 : settings::GetAppListPopupButtonIndex(scan::ProfileInt(settings::kApplicationID));
        }
        ui->getApplicationNameWithIndex(position);
    }
    // The OCR engine of the target.
    settings::QVExtAppConfigController reader;
    // The mode is set before the file is opened, so that the opening can take it into account.
    reader.setEScanMode(c.m_bIsEScanModeScan);
    bool opened = false, byAppId = false;
    if (registered) {
        opened = reader.openExtAppConfigWithAppIndex(c.m_siExtAppOrder) == 0;
    } else if (linked || !quickMenu) {
        const long id = linked ? c.m_nActiveAppID : scan::ProfileInt(settings::kApplicationID);
        // In eScan mode only an extension application's settings are looked at.
        if (!eScan || InRange(id, 200, 299)) {
            opened = reader.openExtAppConfigWithAppIndex(settings::GetAppListPopupButtonIndex(id)) == 0;
            // Set for an application found through its ID alone; a registered application leaves
            // it false, so its card mode does not switch book mode off here.
            byAppId = opened;
        }
    }
    int cardMode = 0;
    if (byAppId && reader.getIntConfig(17, &cardMode) == 0 && cardMode == 1) // "CardMode"
        c.m_bBookModeScan = false;
    // Null tells the check that no application settings apply. The reader stays open until the
    // answer is there, because the check works on it.
    const int missing = ui ? ui->checkOCREngineExistWithExtAppConfig(opened ? &reader : nullptr) : 0;
    reader.closeConfig();
    // The answer doubles as the UI error number, so it is both remembered and reported unchanged.
    if (missing != 0) {
        c.m_lastQVReturn = uint32_t(missing);
        return ErrorReport(missing, 0);
    }
    if (ui)
        ui->initOCREngin();
    if (linked && !eScan && ui) {
        const int first = ui->readIntValueFromMainConfigWithKey(kMainFirstConnect);
        // For a linked normal scan the profile's resolution is replaced by 5 in the open store
        // when the first-connect type lies in 0..13 or 20..29. Nothing is saved to disk at this
        // point.
        if (InRange(first, 0, 13) || InRange(first, 20, 29))
            NConfigMethods::SetConfig(settings::kResolutions, 5L);
    }
    return std::nullopt;
}

std::optional<uint32_t> ScanStart::OpenJobExtAppSettings()
{
    const bool quickMenu = ui && ui->quickMenuOn();
    // Stays 0 when the quick menu is on and nothing was linked, so no extension application is
    // taken as the target.
    long position = 0;
    if (c.m_bExtAppScan) {
        position = c.m_siExtAppOrder;
    } else if (!(quickMenu && !linked)) {
        // The linked ID replaces the profile's in the open store, so the lookup below and later
        // reads of the ID find the linked application.
        if (linked)
            NConfigMethods::SetConfig(settings::kApplicationID, static_cast<long>(c.m_nActiveAppID));
        position = settings::GetAppListPopupButtonIndex(scan::ProfileInt(settings::kApplicationID));
    }
    const bool targetIsExt = position > 0 && settings::IsExtensionApp(static_cast<int>(position + 1));
    // The first half covers a target chosen by the user or by registration on a fresh start; the
    // second covers a linked application unless the job is resumed. A continued scan otherwise
    // keeps the settings opened earlier.
    const bool wanted = (targetIsExt && !isContinue && (!quickMenu || c.m_bExtAppScan)) ||
                        (c.m_nExtAppIndex != 0 && !c.m_bScanCanceled);
    if (!wanted)
        return std::nullopt;
    // Converts a popup position to an index in the extension list by taking off the applications
    // listed before it: with a count of 5, position 7 gives index 2.
    const long listIndex = position - settings::GetAppListCount(true);
    const std::optional<std::string> location =
        settings::GetExtensionAppListConfigString(listIndex, settings::kExtAppFieldLocation);
    std::optional<std::string> relative =
        settings::GetExtensionAppListConfigString(listIndex, settings::kExtAppFieldPlistLocation);
    std::optional<std::filesystem::path> file;
    // Plain string concatenation, not a path join, so the separator must come from the registered
    // values. The full install location is used when either part is missing.
    if (location && relative)
        file = *location + *relative;
    else if (auto full = settings::GetExtensionAppListConfigString(listIndex, settings::kExtAppFieldPlistInstallLocation))
        file = *full;
    if (!file) {
        QV_SCAN_START_LOG(kQVErrGeneral, "The extension application's settings file is not registered");
        return StartFailure(kQVErrGeneral);
    }
    long type = 0;
    settings::GetExtensionAppListConfig(listIndex, settings::kExtAppFieldType, &type);
    // Set before the settings are opened and put back to 0 if that fails. CheckConnectionAndFolder
    // uses it later to choose between the two save-folder errors.
    settings::gIntApplicationType = static_cast<int>(type);
    if (const QVResult rc = NExtAppConfigMethods::OpenConfig(*file, c.m_bIsEScanModeScan); rc != 0) {
        settings::gIntApplicationType = 0;
        QV_SCAN_START_LOG(rc, ("fullPath = " + file->string()).c_str());
        return StartFailure(rc);
    }
    // The same file is opened a second time through the controller's own reader, which serves the
    // crop window and the file name. Starting from a fresh object drops whatever a former job left
    // in it.
    c.m_ctrlExtAppConfig = settings::QVExtAppConfigController{};
    c.m_ctrlExtAppConfig.setEScanMode(c.m_bIsEScanModeScan);
    if (const QVResult rc = c.m_ctrlExtAppConfig.openConfig(*file); rc != 0)
        return StartFailure(rc);
    if (ui)
        ui->setExtAppConfigToCropWnd(&c.m_ctrlExtAppConfig);
    // An index set by AutoLink has priority; otherwise the target opened here becomes the job's
    // application.
    if (c.m_nExtAppIndex == 0 && !c.m_bScanCanceled)
        c.m_nExtAppIndex = static_cast<int32_t>(listIndex);
    return std::nullopt;
}

std::optional<uint32_t> ScanStart::CardMode()
{
    long cardMode = 0, compression = 0;
    // Depends on OpenJobExtAppSettings having opened the application's settings. It must also run
    // before CheckConnectionAndFolder, so that the folder tested there is the temporary one set
    // here.
    if (!eScan && c.m_nExtAppIndex != 0 && NExtAppConfigMethods::GetConfig(17, &cardMode) == 0 && cardMode == 1) {
        std::string folder;
        if (GetTempFolder(&folder, "CardModeFiles") != 0)
            return QuietEnd();
        // The overrides send the cards to the temporary folder and switch both kinds of OCR off.
        // They are made in the open store, not saved, so the profile on disk keeps the user's
        // choices.
        NConfigMethods::SetConfig(settings::kSaveFolder, folder);
        NConfigMethods::SetConfig(kFileNamingMethod, 1L);
        NConfigMethods::SetConfig(kPDFSearchable, 0L);
        NConfigMethods::SetConfig(kDoMarkerOCR, 0L);
        NExtAppConfigMethods::GetConfig(16, &compression); // "Compression"
        c.m_BizCardPropInfo.CARD_MODE_VALID = 1;
        c.m_BizCardPropInfo.COMPRESS_LEVEL = static_cast<uint8_t>(compression);
    }
    // The card application's compression setting as the byte the device expects.
    const long card = eScan ? 0 : c.m_BizCardPropInfo.COMPRESS_LEVEL;
    // A level outside 1..5 is converted as 0, so 7 gives the same byte as no setting; eScan starts
    // from 0 whatever the card data says.
    c.m_BizCardPropInfo.COMPRESS_LEVEL = scan::CompressLevelOfSetting(InRange(card, 1, 5) ? card : 0);
    if (!c.m_bScanCanceled) {
        c.m_u32PageCnt = 0;
        // The counter starts one below the configured first number: a start index of 1 gives 0.
        c.m_s32FNameNum = static_cast<int32_t>(scan::ProfileInt(kFileIndexStart, 1) - 1);
    }
    return std::nullopt;
}

std::optional<uint32_t> ScanStart::CheckConnectionAndFolder(QVDevCtl* active)
{
    if (!c.m_IsDeviceConnected) {
        if (ui) {
            ui->setMonitorStatus(7);
            refresh();
        }
        active->m_ulSheetImgIndex = 0;
        int uiError = kUIErrNotConnected;
        uint32_t driver = 0;
        // The causes are tried in order: an occupied scanner explains the missing connection
        // better than a lost Wi-Fi link, and an empty battery better than a plain disconnect. With
        // none of them the answer is not connected.
        if (c.isMobileOccupy() || c.isDeviceQvCloudOccupied()) {
            uiError = kUIErrOccupied;
        } else if (ui && ui->wifiDisconnected()) {
            if (ui->wifiBatteryRanOut()) {
                uiError = kUIErrWifiBattery;
            } else {
                uiError = kUIErrBatch;
                driver = 0x10004;
            }
        }
        if (ui) {
            ui->doWithError(uiError, driver);
            // Cleared after the message, so the same Wi-Fi loss is not reported again at the next
            // start.
            if (uiError == kUIErrWifiBattery || uiError == kUIErrBatch)
                ui->clearWifiDisconnected();
            ui->updateDockMenu();
        }
        EndCommon();
        return uint32_t(uiError);
    }
    const unsigned hw = c.m_ucHardWareType;
    // ResetNewJob clears this flag and MakeArray sets it later in the start, so the test matters
    // mainly when a long-page job is resumed on a type outside these ranges.
    if (c.m_bLongPageSizeScan && !(InRange(hw, 14, 19) || InRange(hw, 22, 30))) {
        if (QVDevCtl* one = c.m_DeviceCtl)
            c.changeActiveDevice(one->m_ucHardWareType);
        return ErrorReport(kUIErrLongPage, 0);
    }
    // The configured folder and base name must keep the results where they are meant to
    // go, before the folder's write test.
    std::filesystem::path folder;
    int16_t rc = c.getSaveFolder(&folder);
    std::optional<std::string> base;
    // The application's own file name comes first and the profile's name head fills in when it has
    // none, so the name that is checked follows the same job.
    if (c.isExtAppJob())
        base = c.m_ctrlExtAppConfig.getStringConfig(settings::kExtFileName);
    if (!base)
        NConfigMethods::GetConfig(settings::kFileNameHead, &base);
    // Runs only when the folder was obtained. A refusal becomes kParamErr, skips the write test
    // and is reported below as a save-folder error.
    if (rc == 0 && (!scan::IsSafeConfiguredFolder(folder.string()) || !scan::IsSafeConfiguredName(base.value_or(""), 4)))
        rc = static_cast<int16_t>(kParamErr);
    if (rc == 0)
        rc = c.checkSaveFolder();
    if (rc != 0) {
        // A continued scan keeps its counts, because pages already scanned are still part of the
        // job.
        if (!isContinue) {
            c.m_u32PageCnt = 0;
            c.m_ulScannedPaperCount = 0;
            active->m_ulSheetImgIndex = 0;
        }
        // checkSaveFolder's disk-full answer has the same number as the UI error and passes
        // through; every other failure is named by the application type.
        const int uiError = rc == kUIErrDiskFull                      ? kUIErrDiskFull
                            : settings::gIntApplicationType == 1 ? kUIErrSaveFolderType1
                                                                 : kUIErrSaveFolder;
        return ErrorReport(uiError, 0);
    }
    return std::nullopt;
}

uint32_t ScanStart::Run()
{
    if (ui) {
        ui->resetAppLaunchFlags();
    }
    c.m_iFaceOrBackErr = 0;
    // The batch is opened before the status and the active device are examined. The page count
    // cleared there also decides the Acrobat reset below.
    if (auto end = OpenBatch())
        return *end;
    const unsigned hw = c.m_ucHardWareType;
    // For these two types the device must be open in batch mode and free of a mobile or cloud
    // user. The second controller is tried in eScan mode only; if neither is open, the later
    // connection check decides.
    if (hw == 16 || hw == 32) {
        QVDevCtl* dev = IsDeviceOpen(c.m_J3960DevCtl.get()) ? c.m_J3960DevCtl.get() : nullptr;
        if (!dev && eScan && IsDeviceOpen(c.m_J840DevCtl.get()))
            dev = c.m_J840DevCtl.get();
        if (dev && (c.isMobileOccupy() || c.isDeviceQvCloudOccupied() || !dev->m_bBatchMode))
            return ErrorReport(kUIErrOccupied, 0);
    }
    if (c.m_u32PageCnt == 0 && ui)
        ui->clearAcrobatFlags();
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    // The status as the coordinator set it: a held job's window (error, continue) sets 0 as
    // it closes to scan on, and the job it holds must not read as a scan still busy.
    const int status = ui ? int(ui->monitorStatus()) : refresh();
    if (!active || status != 0) {
        if (eScan)
            QV_SCAN_START_LOG(0, !active ? "g_pobjActiveDeviceCtl == NULL"
                                         : ("m_pUIController->m_MonitorStatus = " + std::to_string(status)).c_str());
        // A start that arrives while another is under way ends here without a message.
        return QuietEnd();
    }
    if (ui) {
        // From here the status is no longer 0, so a second start is turned away by the test above.
        ui->setMonitorStatus(6);
        refresh();
    }
    // ResetNewJob does the same for a new job; this covers a resumed one as well.
    if (c.m_iScanButtonClickedStatusJ2180 == 2) {
        c.m_iScanFinishFlag = 0;
        c.releaseA3Image();
    }
    c.m_iScanButtonClickedStatusJ2180 = 0;
    if (c.m_bScanCanceled)
        c.m_IMFRStartIndex += c.m_arrSheetImage.LatestScanCount();
    else
        ResetNewJob(active);
    active->m_ulSheetImgIndex = 0;
    c.m_nIMFRSaveImageError = 0;
    c.m_arrSheetImage.ResetLatestScanCount();
    c.m_lastScanType = scanType;
    c.m_lastQVReturn = 0;

    // Comes after ResetNewJob, which sets the mode passed here, and before the steps below, which
    // read and override the open profile.
    if (const QVResult rc = NConfigMethods::OpenConfig(c.m_ucHardWareType, c.m_bIsEScanModeScan); rc != 0) {
        QV_SCAN_START_LOG(rc, "NConfigMethods::OpenConfig failed");
        return StartFailure(rc);
    }
    const bool registered = ui && ui->isRegisterByExtApp();
    // A registered application is the target itself, so it switches the quick menu off. Otherwise
    // the profile decides, with separate settings for eScan and normal mode.
    if (ui) {
        if (registered)
            ui->setQuickMenu(false, 1);
        else if (eScan)
            ui->setQuickMenu(scan::ProfileInt(settings::kEScanQuickmenuMode) == 1, 1);
        else
            ui->setQuickMenu(scan::ProfileInt(settings::kQuickmenuMode) == 1,
                             static_cast<int>(scan::ProfileInt(settings::kQuickmenuModeIndex)));
    }
    if (!c.m_bScanCanceled && registered) {
        c.m_bExtAppScan = true;
        // registered can only be true with a coordinator, so ui needs no test here.
        c.m_siExtAppOrder = static_cast<int32_t>(settings::GetAppListPopupButtonIndex(ui->registerApplicationID()));
    }
    // A resumed normal job keeps the link it started with; eScan drops it, since automatic linking
    // is not used there.
    if (!c.m_bScanCanceled && !eScan) {
        if (auto end = AutoLink())
            return *end;
    } else if (eScan) {
        c.m_bActiveScan = false;
    }
    // The order of these four steps matters: the target settles the application, its settings must
    // be open for the card mode, and the card mode may replace the folder that the last step
    // tests.
    if (auto end = TargetAndOCREngine())
        return *end;
    if (auto end = OpenJobExtAppSettings())
        return *end;
    if (auto end = CardMode())
        return *end;
    if (auto end = CheckConnectionAndFolder(active))
        return *end;

    uint32_t type = scanType;
    // Type 0 leaves the side to the settings, where the application's value wins over the
    // profile's. Any result but 2 becomes 1, so an odd value such as 3 scans as 1.
    if (type == 0) {
        long side = 0;
        const bool fromApp = NExtAppConfigMethods::Loaded() && NExtAppConfigMethods::GetConfig(25, &side) == 0;
        type = static_cast<uint32_t>(fromApp ? side : scan::ProfileInt(9, 1)); // "ScanningSide" / "Button Defination"
        type = type == 2 ? 2 : 1;
    }
    // Applied last, so it overrides an explicit type as well as one taken from the settings.
    if (FrontOnlyType(hw))
        type = 2;

    // Raised before the long part of the start; every ending below reaches EndCommon, which lowers
    // it again.
    c.m_bScanOrProcessing = true;
    c.makeA3CarrierSheetProperty();
    QV_PROP props[scan::kScanPropertyCount];
    // The whole array is cleared, so entries past count hold zeros rather than stack contents.
    std::memset(props, 0, sizeof props);
    uint8_t count = 0;
    const uint32_t built = eScan ? c.makeEScanPropertyArray(props, type, &count) : c.makePropertyArray(props, type, &count);
    if (built != 0) {
        if (ui)
            ui->msgAlert("Failed to collect properties for scanning!", "General Error!", 0);
        CancelRunningOCR();
        return StartFailure(0);
    }
    if (eScan)
        c.setEScanSettingsForQVCrop(props, count);
    else
        c.setScanningSettingsForQVCrop(props, count);
    // Runs after the snapshot because it adds the OCR fields to the same structure. snap below is
    // a reference, so it shows these fields too.
    c.getOCRLanguageIDAndSetOCRInfoForCrop();
    const QV_SCANNING_SETTING& snap = c.m_ScanningSettingForQVCrop;
    if (ui)
        ui->setOCRSettingPageMode(snap.iSearchablePDFMode, snap.iPageCntSplit, snap.iPageSplitCnt);

    if (c.m_iSupportCustSize != 0) {
        // Without mixed paper sizes the scan is refused each time. With them the user is warned
        // once: the flag survives because the error window holds the job and a resumed job skips
        // ResetNewJob, so the second attempt passes.
        const QV_PROP* mixed = scan::FindProperty(props, count, kPropMixedPaperSize);
        if (!mixed || scan::PropertyWord(*mixed) == 0)
            return ErrorWindow(kUIErrCustSize);
        if (!c.m_bNotSupportCustSizeErr) {
            c.m_bNotSupportCustSizeErr = true;
            return ErrorWindow(kUIErrCustSizeMixed);
        }
    }
    // The properties go to the device before the scan window opens, and the check further down
    // reads the device's own record of them.
    if (active->WriteProps(props, count) != 0) {
        if (ui)
            ui->msgAlert("Failed to write properties to scanner!", "General Error!", 0);
        CancelRunningOCR();
        return StartFailure(0);
    }
    // Past this point ui is known to be non-null, which the code below relies on.
    if (!ui || ui->openScanWindow(static_cast<int>(type)) != 0)
        return StartFailure(0);
    c.m_nowScanType = type;
    // Long pages at 600 dpi are refused in normal mode. The second window appears only when
    // earlier pages exist, and EndCommon runs once after both.
    if (!eScan && active->m_stProp.PAGES_SIZE_CODE == scan::kPageLong && active->m_stProp.SCAN_RES_X == 600) {
        ui->closeScanWindow();
        OpenErrorWindow(kUIErrA3At600);
        if (c.m_u32PageCnt != 0)
            OpenErrorWindow(kUIErrA3PagesKept);
        EndCommon();
        return kUIErrA3At600;
    }
    // Checked for new jobs only: both windows hold the job, so resuming it skips the test and
    // scans on. The base package comes before the language, which is of no use without it.
    if (!c.m_bScanCanceled && (snap.iIsDoMarkerOCR || snap.iIsDoSearchablePDF)) {
        if (!ui->languageCheckPakage()) {
            ui->closeScanWindow();
            c.m_bBasePackageErrorShowed = true;
            return ErrorWindow(kUIErrOCRBase);
        }
        if (!c.m_bLanguagePackageExist) {
            ui->closeScanWindow();
            c.m_bLanguagePackageErrorShowed = true;
            return ErrorWindow(kUIErrOCRLanguage);
        }
    }
    // When an overhead scan has a confirm window, the OCR process is not launched ahead at this
    // point.
    const bool confirmStep = OverheadType(hw) && snap.iConfirmWindowStatus != 0;
    if (!ui->isOCRProcessRunning() && ui->getOCRCanceledMode() == 0 && !confirmStep && ui->checkIsDoOCR()) {
        // A failed launch is just logged; the scan itself goes on.
        if (!ui->launchOCRProcessForScan(static_cast<int>(type)))
            QV_SCAN_START_LOG(0, "sendScanStartToOCRProcess failed.");
    }
    ui->startOCRTimerAction();
    // The held mark has served all the steps above and is cleared right before the device starts,
    // so the next start is a new job unless an error window sets it again.
    c.m_bScanCanceled = false;
    c.m_bContinueScan = isContinue;
    if (!isContinue)
        c.resetErrorContinueScan();
    // The scan window is already open here; StartFailure closes it along with the settings.
    if (active->Start() != 0) {
        CancelRunningOCR();
        return StartFailure(0);
    }
    ui->updateDockMenu();
    return 0;
}

} // namespace

uint32_t QVScanController::doScan(uint32_t scanType, bool isContinue)
{
    // A new job picks its mode from the present settings. A continued eScan job must still qualify
    // for eScan; it is refused rather than finished in normal mode, and a normal job stays normal
    // even if eScan was switched on meanwhile.
    if (!isContinue) {
        if (isUseEScanModeToScan())
            return doEScan(scanType, isContinue);
    } else if (m_bIsEScanModeScan) {
        if (isUseEScanModeToScan())
            return doEScan(scanType, isContinue);
        // No ScanStart exists yet, so the steps of an error report are carried out here directly.
        if (m_pUIController) {
            m_pUIController->setMonitorStatus(7);
            RefreshMonitorStatus();
            m_pUIController->doWithError(kUIErrEScanOff, 0);
            m_pUIController->closeContinueScanWindow();
            m_pUIController->updateDockMenu();
        }
        m_bScanOrProcessing = false;
        if (checkCanDeviceAdd())
            postAddDeviceByController();
        return kUIErrEScanOff;
    }
    return ScanStart(*this, scanType, isContinue, false, [this] { return RefreshMonitorStatus(); }).Run();
}

uint32_t QVScanController::doEScan(uint32_t scanType, bool isContinue)
{
    return ScanStart(*this, scanType, isContinue, true, [this] { return RefreshMonitorStatus(); }).Run();
}

bool QVScanController::isDeviceSupportEScan(QVDevCtl* device)
{
    return scan::IsDeviceSupportEScan(device);
}

bool QVScanController::isUseEScanModeToScan()
{
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    // Also rules out a null device, since the test answers false for it; the type of active can
    // therefore be read further down.
    if (!isDeviceSupportEScan(active))
        return false;
    QVUIControllerServices* ui = m_pUIController;
    if (ui && ui->isRegisterByExtApp()) {
        // For a registered application, start mode 2 asks for eScan, 0 leaves it to the
        // application's settings file, which must answer 2, and any other value means a normal
        // scan.
        if (m_siStartScanMode == 2)
            return isDeviceSupportEScan(active);
        if (m_siStartScanMode != 0)
            return false;
        if (ui->getEScanModeFromExtAppSettingFileByCommandId(ui->registerApplicationID()) != 2)
            return false;
        return isDeviceSupportEScan(active);
    }
    const bool overhead = OverheadType(active->m_ucHardWareType);
    // Each family has its own switch, chosen by the active device's type; 0 or a negative value
    // means off.
    if (!ui || ui->readIntValueFromMainConfigWithKey(overhead ? kMainEScanModeForHW400 : kMainEScanMode) <= 0)
        return false;
    long qmMode = 1;
    // A failed read puts the value back to 1, which skips the application check below.
    if (settings::ConfigEnv().getEScanQuickMenuModeWithSelectDevice(&qmMode, overhead ? 1 : 0) != 0)
        qmMode = 1;
    // The eScan application of the family must still support the mode; the store is only
    // opened here when no job holds it open.
    if (qmMode != 1 && !NConfigMethods::IsOpen() &&
        NConfigMethods::OpenConfig(active->m_ucHardWareType, true) == 0) {
        const long app = scan::ProfileInt(settings::kApplicationID);
        // An application that no longer supports eScan is replaced by ID 0. This is saved at once,
        // because the store is closed again straight after and doEScan later opens it afresh.
        if (!ui->checkAppWhetherSupportEScan(app)) {
            NConfigMethods::SetConfig(settings::kNonViewer, 1L);
            NConfigMethods::SetConfig(settings::kApplicationID, 0L);
            NConfigMethods::SaveConfig();
        }
        NConfigMethods::CloseConfig();
    }
    return isDeviceSupportEScan(active);
}

} // namespace qv
