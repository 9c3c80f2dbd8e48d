/*
 * Answers the questions of the error, multi-feed and scan windows and carries out their commands
 * on the UI coordinator and the scan job controller. Published() must come first: it hands out one
 * shared host bound to both. Many methods forward in one line, while continueFacts, summaryInputs,
 * continueLayoutFacts and the two sheet lists copy values into plain structs that the windows can
 * work on without touching the job. Profile settings go through a store whose open state is
 * shared, so the code here opens it only if it is closed and then closes it again.
 */
#include "ui/scan/CoordinatorWindowHost.h"

#include <algorithm>
#include <memory>

#include "app/coordinator/DeviceNames.h"
#include "app/coordinator/QVUIController.h"
#include "devicectl/QVDevCtl.h"
#include "scan/controller/QVScanController.h"
#include "scan/output/KeptResult.h"
#include "scan/output/SheetBookkeeping.h"
#include "app/windows/HelpPages.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/services/MonitorBridge.h"
#include "settings/ConfigEnvironment.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"

namespace qv::ui {
namespace {

constexpr int kMultiFeedDeleteKey = 57; // "Multifeed Delete Scanned File"

} // namespace

// Gives null unless a coordinator of the expected type and a scan controller are both present. The
// host belongs to this function, so callers must not delete it.
CoordinatorWindowHost* CoordinatorWindowHost::Published()
{
    auto* ui = dynamic_cast<app::QVUIController*>(g_pUIController);
    QVScanController* scan = g_pScanController.load();
    if (!ui || !scan)
        return nullptr;
    // One host serves every window; it only forwards.
    static std::unique_ptr<CoordinatorWindowHost> host;
    // A new host is made only when one of the two objects has changed; that destroys the old host,
    // so a pointer kept from an earlier call is then no longer valid.
    if (!host || host->m_ui != ui || host->m_scan != scan)
        host.reset(new CoordinatorWindowHost(ui, scan));
    return host.get();
}

// Kind 0 gives the connected device's type, 1 the scan's hardware type and 7 the page count, as
// continueLayoutFacts and pageCount use them.
int CoordinatorWindowHost::query(int kind) { return m_ui->getScanIntValueWithType(kind); }
int CoordinatorWindowHost::hardwareType() { return m_scan->m_ucHardWareType; }
bool CoordinatorWindowHost::longPageScan() { return m_scan->m_bLongPageSizeScan; }

std::optional<ErrorWindowHost::SaveFolderLoss> CoordinatorWindowHost::saveFolderLoss()
{
    const auto fault = m_scan->saveFolderFault();
    if (!fault)
        return std::nullopt;
    // Only the two codes for a full disk or directory pass the faulty folder on; any other code
    // passes an empty path, so the kept-result location is worked out without it.
    const bool full = fault->rc == kDskFulErr || fault->rc == kDirFulErr;
    return SaveFolderLoss{fault->folder.string(), fault->rc,
                          WhereAResultWouldBeKept(full ? fault->folder : std::filesystem::path()).string()};
}
int CoordinatorWindowHost::disconnectedDeviceType() { return m_ui->getDisconnectDeviceType(); }
std::optional<std::string> CoordinatorWindowHost::deviceName(int type) { return app::CreateDeviceName(type); }

std::optional<std::string> CoordinatorWindowHost::deviceNameByFormat(int type)
{
    // The coordinator reports no name as an empty string; it becomes nullopt so that callers have
    // one test for a missing name.
    std::string name = m_ui->creatDeviceNameByNameFormat(type);
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

bool CoordinatorWindowHost::faceOrBackError() { return m_scan->m_iFaceOrBackErr == 1; }
void CoordinatorWindowHost::addScannedPaperCount() { m_scan->addScannedPaperCount(); }
// The job's sheets are flushed into m_ulScannedPaperCount before an error window opens;
// scannedPaperCount holds the ones counted by hand since the job started.
uint32_t CoordinatorWindowHost::scannedPaperCount()
{
    // The larger count wins, not the sum: 5 flushed and 2 by hand give 5. Negative values are
    // raised to 0 before the cast, as -1 would otherwise become 4294967295 and win.
    return std::max(uint32_t(std::max(m_scan->m_ulScannedPaperCount, 0)), m_scan->scannedPaperCount());
}
bool CoordinatorWindowHost::multiDevError() { return m_scan->getBIsMultiDevError() > 0; }

int CoordinatorWindowHost::currentDeviceHardwareType()
{
    // Read once, so the null test and the use see the same pointer. Without an active device the
    // type is 0.
    QVDevCtl* d = g_pobjActiveDeviceCtl;
    return d ? int(d->m_ucHardWareType) : 0;
}

void CoordinatorWindowHost::setLastScanError(int code) { m_ui->setLastScanError(code); }
void CoordinatorWindowHost::updateDockIcon() { m_ui->updateDockIcon(); }
void CoordinatorWindowHost::setWindowTypeWhenWindowOpen(int type) { m_ui->setWindowTypeWhenWindowOpen(type); }
void CoordinatorWindowHost::setWindowTypeWhenWindowClose() { m_ui->setWindowTypeWhenWindowClose(); }
void CoordinatorWindowHost::statusEndNotify() { m_ui->statusEndNotify(); }
bool CoordinatorWindowHost::activeScan() { return m_scan->isActiveScan(); }
void CoordinatorWindowHost::notifyResidentApp(int code) { m_ui->sendAppleEventToReisdingApp(code); }

void CoordinatorWindowHost::postAddDeviceByController()
{
    if (m_scan->checkCanDeviceAdd())
        m_scan->needAddDeviceByController();
}

void CoordinatorWindowHost::sentJobEndCommandForJ2180() { m_scan->sentJobEndCommandForJ2180(); }
// The scan job controller has no cancel of a pending Wi-Fi read yet: the read ends by its
// own time-out.
void CoordinatorWindowHost::cancelReadForKT300Wifi() {}
bool CoordinatorWindowHost::connectedOverWifi() { return m_scan->getScannnerConnectStatusUSBorWIFI() == 2; }
// The controller returns 0 for success, which becomes true here.
bool CoordinatorWindowHost::changeActiveDevice(int type) { return m_scan->changeActiveDevice(type) == 0; }

ContinueFacts CoordinatorWindowHost::continueFacts()
{
    // The facts are copies taken now; a window that waits for the user has to ask again to see
    // later changes.
    ContinueFacts f;
    f.multiDevError = multiDevError();
    f.connecting = m_ui->isCurrentDeviceConnecting(m_ui->getCurrentDeviceType());
    f.eScanMode = m_scan->m_bIsEScanModeScan;
    QVDevCtl* d = g_pobjActiveDeviceCtl;
    // The pointer is tested first because the last call needs a device. A device occupied by a
    // mobile or the cloud counts as unsupported, whatever that last call would say.
    f.supportsEScan = d && m_scan->m_IsDeviceConnected && !m_scan->isMobileOccupy() &&
                      !m_scan->isDeviceQvCloudOccupied() && m_scan->isDeviceSupportEScan(d);
    const QV_SCANNING_SETTING& s = m_scan->m_ScanningSettingForQVCrop;
    f.ocrWanted = s.iIsDoMarkerOCR == 1 || s.iIsDoSearchablePDF == 1;
    f.languagePackage = m_scan->m_bLanguagePackageExist;
    f.languageErrorShown = m_scan->m_bLanguagePackageErrorShowed;
    f.mobileOccupied = m_scan->isMobileOccupy();
    f.occupyStatus = m_ui->m_iOccupyStatus;
    f.cloudOccupied = m_scan->isDeviceQvCloudOccupied();
    f.lostInSleep = m_scan->m_bDeviceNotConnectBySleep;
    // Reading leaves the flag set; clearWifiDisconnected resets it.
    f.wifiDisconnected = m_ui->getDeviceWifiDisconnect();
    f.batteryRanOut = m_ui->getBatteryLostDisconnect();
    return f;
}

void CoordinatorWindowHost::setLanguagePackageErrorShowed() { m_scan->m_bLanguagePackageErrorShowed = true; }
void CoordinatorWindowHost::clearWifiDisconnected() { m_ui->setDeviceWifiDisconnect(false); }
void CoordinatorWindowHost::setSheetIMGStatusWhenContinueScan() { m_scan->setSheetIMGStatusWhenContinueScan(); }

void CoordinatorWindowHost::continueJob()
{
    // The error mark is set before the scan goes on. resumeJob continues without it and leaves the
    // dock icon alone.
    m_scan->setErrorContinueScan();
    m_scan->continueScan();
    m_ui->updateDockIcon();
}

bool CoordinatorWindowHost::cropWindowOpenedBefore() { return m_scan->isCropWndOpenedBefore(); }

void CoordinatorWindowHost::finishScan(bool discard, bool validate, bool launch)
{
    m_scan->finishScan(discard, validate, launch);
}

void CoordinatorWindowHost::doCropBySetting(bool discard, bool validate, bool launch)
{
    m_ui->doCropBySetting(discard, validate, launch);
}

void CoordinatorWindowHost::openErrorWindow(int code, uint32_t unknownCode, bool caution)
{
    m_ui->openErrorWindow(code, unknownCode, caution);
}

// ---- the multi-feed review ----

std::vector<MultiFeedSheet> CoordinatorWindowHost::sheets()
{
    std::vector<MultiFeedSheet> out;
    for (const std::shared_ptr<QV_SHEET_IMG>& s : SheetsOf(m_scan->m_arrSheetImage)) {
        MultiFeedSheet m;
        m.state = int(s->ulStatus);
        // An empty path leaves m.face at its default, so the window is not handed an empty path as
        // if it were an image.
        if (!s->urlFaceIMFRImage.empty())
            m.face = s->urlFaceIMFRImage;
        if (!s->urlBackIMFRImage.empty())
            m.back = s->urlBackIMFRImage;
        m.carrier = s->bCarrierSheet != 0;
        m.faceBlank = s->bFaceBlank != 0;
        m.backBlank = s->bBackBlank != 0;
        m.a3Mode = int(s->ulA3Separate);
        m.uniteOrder = int(s->ulCarrierKind);
        out.push_back(std::move(m));
    }
    return out;
}

bool CoordinatorWindowHost::simplexScan() { return m_scan->m_nowScanType == 2; }
bool CoordinatorWindowHost::deviceConnected() { return m_scan->m_IsDeviceConnected; }

bool CoordinatorWindowHost::activeDeviceOpen()
{
    QVDevCtl* d = g_pobjActiveDeviceCtl;
    return d && d->m_bDeviceCreated;
}

bool CoordinatorWindowHost::needOpenMultiFeedWindow() { return m_ui->isNeedOpenMultiFeedWindow(); }
void CoordinatorWindowHost::setNeedOpenMultiFeedWindow(bool open) { m_ui->setNeedOpenMultiFeedWindow(open); }
void CoordinatorWindowHost::setMultiFeedNeedDeleteFile(bool drop) { m_ui->setMultiFeedNeedDeleteFile(drop); }

int CoordinatorWindowHost::multiFeedDeleteSetting() { return m_ui->readIntValueFromMainConfigWithKey(kMultiFeedDeleteKey); }

void CoordinatorWindowHost::saveMultiFeedDeleteSetting(int value)
{
    m_ui->saveIntValueForMainConfigValue(value, kMultiFeedDeleteKey);
}

void CoordinatorWindowHost::discardLastSheet()
{
    const size_t n = m_scan->m_arrSheetImage.Count();
    // Also keeps n - 1 from wrapping round to a huge index on an empty array.
    if (n == 0)
        return;
    // The sheet leaves the array before its files are freed, so no later listing shows a sheet
    // without its files; the local pointer keeps the object alive meanwhile.
    if (std::shared_ptr<QV_SHEET_IMG> sheet = m_scan->m_arrSheetImage.Remove(n - 1))
        FreeSheetFiles(*sheet, true);
}

void CoordinatorWindowHost::setLastSheetState(int state)
{
    const size_t n = m_scan->m_arrSheetImage.Count();
    // Changes the sheet object held by the array, so sheets() reports the new state afterwards.
    // With no sheets nothing happens.
    if (std::shared_ptr<QV_SHEET_IMG> sheet = n ? m_scan->m_arrSheetImage.At(n - 1) : nullptr)
        sheet->ulStatus = uint32_t(state);
}

int CoordinatorWindowHost::keepHeldPages() { return int(m_scan->saveIMFRHeldPages()); }
void CoordinatorWindowHost::disposeHeldPages() { m_scan->disposeIMFRHeldPages(); }
int CoordinatorWindowHost::imfrSaveImageError() { return m_scan->m_nIMFRSaveImageError; }

void CoordinatorWindowHost::setIMFRStartIndex()
{
    // Zero-based position of the latest scan's first sheet: 10 sheets with 3 from the latest scan
    // give 7, and entries 7, 8 and 9 are the new ones.
    m_scan->m_IMFRStartIndex = int32_t(m_scan->m_arrSheetImage.Count()) - m_scan->m_arrSheetImage.LatestScanCount();
}

void CoordinatorWindowHost::addIMFRScanCount() { ++m_scan->m_IMFRScanCount; }
void CoordinatorWindowHost::resumeJob() { m_scan->continueScan(); }
void CoordinatorWindowHost::closeMultiFeedWindow() { m_ui->closeMultiFeedWindow(); }
void CoordinatorWindowHost::openErrorWindowWhenSleepOrPowerOff() { m_ui->openErrorWindowWhenSleepOrPowerOff(); }
void CoordinatorWindowHost::updateMonitorStatus() { m_ui->updateMonitorStatus(); }

// ---- the scan window ----

namespace {

// A profile setting of the current device's family; -1 when absent or unreadable. The
// store is opened here only when no one holds it open.
long ProfileValue(app::QVUIController& ui, uint32_t key)
{
    long v = -1;
    using settings::NConfigMethods;
    // Remembers who opened the store. Closing it when another caller had opened it would cut off
    // that caller's later reads and writes.
    const bool openHere = !NConfigMethods::IsOpen();
    if (openHere && NConfigMethods::OpenConfig(uint8_t(ui.getScanIntValueWithType(0)), false) != 0)
        return v;
    NConfigMethods::GetConfig(key, &v);
    if (openHere)
        NConfigMethods::CloseConfig();
    return v;
}

// Empty when the read fails, so a stored 0 stays distinct from a missing key.
std::optional<long> ExtValue(int key)
{
    long v = 0;
    if (settings::NExtAppConfigMethods::GetConfig(key, &v) != 0)
        return std::nullopt;
    return v;
}

} // namespace

bool CoordinatorWindowHost::flag(int kind) { return m_ui->getBoolValueWithType(kind); }

// The job counts its sheets in its sheet array; the error window's hand count adds to it.
uint32_t CoordinatorWindowHost::sheetCount()
{
    // The larger count is taken, the two are not added: 4 sheets in the array and 6 from
    // scannedPaperCount give 6.
    return std::max(m_scan->m_arrSheetImage.ScannedPaperCount(), scannedPaperCount());
}
bool CoordinatorWindowHost::isFirstPageDrawed() { return m_ui->isFirstPageDrawed(); }
void CoordinatorWindowHost::setIsFirstPageDrawed(bool drawn) { m_ui->setIsFirstPageDrawed(drawn); }
bool CoordinatorWindowHost::isTimerScan() { return m_scan->isTimerScan(); }
bool CoordinatorWindowHost::cameraDetection() { return m_scan->m_bIsCameraDetect; }
bool CoordinatorWindowHost::j2180A3Pending() { return m_ui->isJ2180A3Half(); }
int CoordinatorWindowHost::pageCount() { return m_ui->getScanIntValueWithType(7); }
void CoordinatorWindowHost::cancelScan() { m_scan->cancelScan(); }
void CoordinatorWindowHost::timerScanStopTimer() { m_ui->timerScanStopTimer(); }
void CoordinatorWindowHost::setTimerScanStopFlag(int flag) { m_scan->setTimerScanStopFlag(flag); }
int CoordinatorWindowHost::mainSetting(int key) { return m_ui->readIntValueFromMainConfigWithKey(key); }
// The coordinator wants the value before the key, the reverse of the order here.
void CoordinatorWindowHost::setMainSetting(int key, int value) { m_ui->saveIntValueForMainConfigValue(value, key); }
int CoordinatorWindowHost::profileSetting(int key) { return int(ProfileValue(*m_ui, uint32_t(key))); }

void CoordinatorWindowHost::setProfileSetting(int key, int value)
{
    using settings::NConfigMethods;
    // Same open and close rule as in ProfileValue. If the store cannot be opened, nothing is
    // written.
    const bool openHere = !NConfigMethods::IsOpen();
    if (openHere && NConfigMethods::OpenConfig(uint8_t(m_ui->getScanIntValueWithType(0)), false) != 0)
        return;
    NConfigMethods::SetConfig(uint32_t(key), long(value));
    NConfigMethods::SaveConfig(uint32_t(key));
    if (openHere)
        NConfigMethods::CloseConfig();
}

SummaryInputs CoordinatorWindowHost::summaryInputs(int scanType)
{
    using settings::NConfigMethods;
    // Three sources feed the summary: the profile store, the extension's own settings for an
    // extension job, and the live state of coordinator and controller.
    SummaryInputs in;
    in.hardwareType = m_ui->getScanIntValueWithType(1);
    in.scanType = scanType;
    in.langId = settings::CurrentLangId();
    const bool openHere = !NConfigMethods::IsOpen();
    // Entered with a store already open or one opened here. If opening fails, the profile fields
    // keep their defaults and the live values below are still filled in.
    if (!openHere || NConfigMethods::OpenConfig(uint8_t(m_ui->getScanIntValueWithType(0)), false) == 0) {
        auto get = [](uint32_t key) {
            // Starts from 0, so a key that the read leaves untouched shows as 0, where
            // ProfileValue would give -1.
            long v = 0;
            NConfigMethods::GetConfig(key, &v);
            return int(v);
        };
        in.resolution = get(7);
        in.colour = get(8);
        in.blankSkip = get(12);
        long format = 0;
        NConfigMethods::GetFileFormatConfig(&format);
        in.fileFormat = int(format);
        in.compression = get(36);
        in.rotation = get(14);
        in.paperType = get(30);
        in.continueScan = get(37);
        in.continue4J2180 = get(38);
        in.hw400ContinueMode = get(49);
        in.hw400ContinueSetting = get(50);
        in.pageSizeSheetFed = get(26);
        in.pageSizeOverhead = get(27);
        const long appId = get(1);
        long index = 0;
        // The current profile's index has to be known before its name, item 43, can be read; a
        // profile without a name shows an empty one.
        NConfigMethods::GetConfigSettingIndex(&index);
        std::optional<std::string> name;
        NConfigMethods::GetConfigAtIndex(index, 43, &name);
        in.profileName = name.value_or("");
        // Turns the application's id into its position in the list, since the name is looked up by
        // position.
        const long position = settings::GetAppListPopupButtonIndex(appId);
        in.applicationName = m_ui->getApplicationNameWithIndex(position);
        in.extensionPath = m_scan->isExtAppJob();
        if (openHere)
            NConfigMethods::CloseConfig();
    }
    // Only settings that can be read enter the map, so its users must expect absent keys.
    if (in.extensionPath)
        for (int key : {kExtScanMode, kExtColorMode, kExtFormat, kExtBlankPageSkip, kExtRotation, kExtPaperSize,
                        kExtPaperSizeW730, kExtPaperType, kExtCompression, kExtCardMode, kExtContinueScan,
                        kExtContinueScanMode})
            if (std::optional<long> v = ExtValue(key))
                in.ext[key] = int(*v);
    // Read outside the store block, so these do not depend on whether it could be opened.
    in.firstConnect = m_ui->readIntValueFromMainConfigWithKey(100);
    in.quickMenu = m_ui->quickMenuOn();
    in.quickMenuMode = m_ui->quickMenuPreset();
    in.extensionIndex = m_scan->m_nExtAppIndex;
    in.bookMode = m_scan->m_bBookModeScan;
    in.longPageScan = m_scan->m_bLongPageSizeScan;
    in.eScanMode = m_ui->getBoolValueWithType(3);
    in.activeScan = m_scan->isActiveScan();
    return in;
}

std::vector<StripSheet> CoordinatorWindowHost::stripSheets()
{
    std::vector<StripSheet> out;
    // One entry per sheet, in the order SheetsOf returns them. An empty image path becomes an
    // empty string here, whereas sheets() leaves the field at its default.
    for (const std::shared_ptr<QV_SHEET_IMG>& s : SheetsOf(m_scan->m_arrSheetImage)) {
        StripSheet m;
        m.hardwareType = int(s->ulHardWareType);
        m.frontPreview = s->urlFaceIMFRImage.string();
        m.backPreview = s->urlBackIMFRImage.string();
        m.frontBlank = s->bFaceBlank != 0;
        m.backBlank = s->bBackBlank != 0;
        m.carrierSheet = s->bCarrierSheet != 0;
        m.combine = s->ulUnitedWithPrevious != 0;
        m.a3FirstHalf = s->bA3FirstHalf != 0;
        out.push_back(std::move(m));
    }
    return out;
}

ContinueLayoutFacts CoordinatorWindowHost::continueLayoutFacts()
{
    ContinueLayoutFacts f;
    f.hardwareType = m_ui->getScanIntValueWithType(1);
    f.connectedDeviceType = m_ui->getScanIntValueWithType(0);
    f.scanFinishFlag = m_scan->m_iScanFinishFlag.load();
    f.eScanMode = m_ui->getBoolValueWithType(3);
    f.longPageScan = m_scan->m_bLongPageSizeScan;
    f.timerScan = m_scan->isTimerScan();
    f.bookMode = m_scan->m_bBookModeScan;
    f.cameraDetection = m_scan->m_bIsCameraDetect;
    // Taken from the controller's settings for the job and not from the profile store, so no store
    // has to be open.
    const QV_SCANNING_SETTING& s = m_scan->m_ScanningSettingForQVCrop;
    f.continueSetting = s.iContinueScanSetting;
    f.continueMode = s.iContinueScanMode;
    // Book mode overrides the stored pair: settings of 0 and 2 both come out as 1.
    if (f.bookMode) {
        f.continueSetting = 1;
        f.continueMode = 1;
    }
    f.deviceName = app::CreateDeviceName(f.hardwareType).value_or("");
    return f;
}

void CoordinatorWindowHost::setScanControllerContinueScanWindow(bool open)
{
    m_scan->m_iContinueScanWndOpenning = open ? 1 : 0;
}

bool CoordinatorWindowHost::multiFeedNeedDeleteFile() { return m_ui->multiFeedNeedDeleteFile(); }

void CoordinatorWindowHost::endJobWithResult(int code)
{
    // The result is in place before the notification, so a receiver can read it. The argument 2
    // differs from the 1 that the crop windows' host sends.
    m_scan->m_lastQVReturn = uint32_t(code);
    SendNotificationQueueToMonitor(FourCC("soer"), 2);
}

void CoordinatorWindowHost::setQuorvaneWindowEnable(int windowType, bool enable)
{
    m_ui->setQuorvaneWindow(windowType, enable);
}

uint32_t CoordinatorWindowHost::setSettingToQVCropPlist(const std::string& path, long sheetIndex, int scanIndex,
                                                        int cropIndex, int scanCount, bool face)
{
    return m_scan->setSettingToQVCropPlist(path, sheetIndex, scanIndex, cropIndex, scanCount, face);
}

// The application has no window of its own to raise: the continue window comes forward
// when it is shown.
void CoordinatorWindowHost::bringApplicationFront() {}

void CoordinatorWindowHost::openHelp(const std::string& urlKey)
{
    if (std::optional<std::string> page = FindLocalizedString(urlKey))
        app::LocateHelpPage(&*page, nullptr);
}

} // namespace qv::ui
