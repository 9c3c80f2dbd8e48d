/*
 * Answers the event handlers by passing each request to the UI coordinator, the scan job
 * controller or the command dispatcher, and turns their state into the plain values the handlers
 * expect. Construction also plants two callbacks in the UI coordinator, one for the quick menu's
 * end and one that builds a usage record; destruction takes them out again. The three objects are
 * held by reference, so they must outlive this one. Requests that belong to other topics go
 * through optional hooks, tested at each call, so a hook may be set at any time after
 * construction.
 */
#include "app/events/CoordinatorEventPort.h"

#include "app/coordinator/CommandDispatcher.h"
#include "app/coordinator/QVUIController.h"
#include "app/events/UsageInfoRecord.h"
#include "app/shell/SiblingApps.h"
#include "core/apps/BundlePaths.h"
#include "devicectl/QVDeviceRegistry.h"
#include "scan/extapp/ScannerInfoFile.h"
#include "core/lang/LanguageIds.h"
#include "scan/extapp/QVAssociatedAPPParam.h"
#include "scan/controller/QVScanController.h"
#include "settings/extapp/ExtAppKeys.h"

namespace qv::app {

CoordinatorEventPort::CoordinatorEventPort(QVUIController& ui, QVScanController& scan, CommandDispatcher& dispatcher)
    : m_ui(ui), m_scan(scan), m_dispatcher(dispatcher)
{
    // Sends the same QMCLOSE notice as quickMenuClosed, but with no close data attached.
    m_ui.m_onQuickMenuEnded = [this] { m_dispatcher.QMNotification(QVNotification{"QMCLOSE", nullptr, std::nullopt}); };
    m_ui.m_makeUsageRecord = [this]() -> std::optional<platform::PlistValue> {
        // The device is looked up when the record is asked for, not when the callback is set; with
        // no active device there is no record.
        QVDevCtl* dev = g_pobjActiveDeviceCtl;
        if (!dev)
            return std::nullopt;
        UsageContext c;
        c.settings = m_scan.m_ScanningSettingForQVCrop;
        c.hardwareType = dev->m_ucHardWareType;
        c.deviceName = m_ui.creatDeviceNameByNameFormat(c.hardwareType);
        QV_PROPVALUE v{};
        // ReadProps returns 0 on success. When the read fails the serial number keeps its default
        // and the record is still built.
        if (dev->ReadProps(52, &v) == 0)
            c.serialNumber = ScannerInfoText(v.bytes, sizeof v.bytes);
        // Every connection type other than 1 is recorded as Wi-Fi.
        c.overWifi = dev->m_iConnectType != 1;
        c.quickMenuOn = m_ui.quickMenuOn();
        c.quickMenuPreset = m_ui.quickMenuPreset();
        c.ocrSdkLanguage = c.settings.iOCRLanguageID;
        c.scannedSheets = m_scan.scannedPaperCount();
        c.lastScanError = m_ui.lastScanError();
        c.namingMethod = int(m_scan.getScanSettingValueForExtApp(17));
        c.counterDigits = int(m_scan.getScanSettingValueForExtApp(19));
        QV_PROPVALUE power{};
        // The value is looked at only after a successful read, so a failed read is recorded as not
        // USB powered.
        c.usbPowered = dev->ReadProps(36, &power) == 0 && power.bytes[0] == 1;
        return CreateInfoForCollectTool(c);
    };
}

CoordinatorEventPort::~CoordinatorEventPort()
{
    // Both callbacks capture this object, so leaving them set would let the UI coordinator call
    // into a destroyed port.
    m_ui.m_onQuickMenuEnded = nullptr;
    m_ui.m_makeUsageRecord = nullptr;
}

void CoordinatorEventPort::welcomeWizardEnded(std::optional<int32_t> wizardCheck)
{
    // The status, Dock menu and Dock icon are refreshed whether or not the wizard gave an answer,
    // and before the hook runs; the hook receives an absent answer too.
    m_ui.updateMonitorStatus();
    m_ui.updateDockMenu();
    m_ui.updateDockIcon();
    if (onWelcomeEnded)
        onWelcomeEnded(wizardCheck);
}

uint32_t CoordinatorEventPort::registerMainWindow(const std::string& id) { return m_ui.registerMainWindowWithSettings(id); }
uint32_t CoordinatorEventPort::releaseMainWindow(const std::string& id) { return m_ui.releaseMainWindowWithSettings(id); }
bool CoordinatorEventPort::isRegisterByExtApp() { return m_ui.isRegisterByExtApp(); }

uint32_t CoordinatorEventPort::doExtAppScan(uint32_t command, uint32_t parameter, const std::string& bundleId)
{
    return m_scan.doExtAppScan(command, parameter, bundleId);
}

uint32_t CoordinatorEventPort::saveScannerInfo(const std::string& path, uint32_t callerUid)
{
    return m_scan.saveScannerInfoToExtAppPlist(path, callerUid);
}

int CoordinatorEventPort::monitorStatus() { return m_ui.getMonitorStatus(); }

uint32_t CoordinatorEventPort::checkOcrLanguage(int languageIndex)
{
    // The caller's index is first mapped to a language id, since the installed-package check works
    // on ids. Both checks must pass; failing either one reports the language as missing.
    const int languageId = getConfigValueFromExtAppLanguageIndex(languageIndex);
    if (!m_ui.languageCheckPakage() || !m_ui.isOCRLanguagePackageInstalled(languageId))
        return kExtAppOcrMissing;
    return kExtAppDone;
}

int CoordinatorEventPort::extAppWaiting() { return m_ui.m_iExtAppWaiting; }
pid_t CoordinatorEventPort::launchingProcess() { return pid_t(m_ui.m_psnLaunching); }
std::string CoordinatorEventPort::launchedAppBundleID() { return m_scan.m_strAppBundleID; }

void CoordinatorEventPort::noteApplicationDidTerminate()
{
    // The hook replaces the coordinator's own handling rather than adding to it, so whoever sets
    // it takes over noting that the application ended.
    if (onApplicationEnded)
        onApplicationEnded();
    else
        m_ui.noteExtAppEnded();
}

pid_t CoordinatorEventPort::quickMenuProcess() { return pid_t(m_ui.quickMenuPid()); }

// The two values are independent, so one may be updated alone. The return code is stored as
// unsigned 32 bits: -1 becomes 4294967295.
void CoordinatorEventPort::setCropResult(std::optional<int64_t> returnCode, std::optional<int64_t> modified)
{
    // setCropErrorCode: and setCropModifiedStatus: (what is absent stays).
    if (returnCode)
        m_ui.m_iCropErrorCode = uint32_t(*returnCode);
    if (modified)
        m_ui.m_iCropModifiedStatus = int(*modified);
}

// --- image confirmation ---
pid_t CoordinatorEventPort::imageConfirmProcess() { return pid_t(m_ui.imageConfirmPid()); }
std::filesystem::path CoordinatorEventPort::imageConfirmProgram() { return BundleFile(kImgConfirmProgram); }
// --- end image confirmation ---

void CoordinatorEventPort::openPreferencesWindow(int linkID)
{
    if (onOpenPreferences)
        onOpenPreferences();
    else
        m_ui.openLinkOfDeviceMessage(linkID);
}

void CoordinatorEventPort::reopenQuickMenu()
{
    if (onReopenQuickMenu)
        onReopenQuickMenu();
}

void CoordinatorEventPort::quickMenuClosed(const std::optional<platform::PlistDictionary>& closeData)
{
    // The watch ends on both paths, before any clean-up. With close data the dispatcher does the
    // rest; without it the steps below end the quick menu's task here.
    m_ui.stopQuickMenuWatch();
    if (closeData) {
        // The dispatcher's clean-up deletes only this job's own result files.
        m_dispatcher.QMNotification(QVNotification{"QMCLOSE", nullptr, *closeData});
        return;
    }
    // Without its data the quick menu's files and sheets stay.
    m_ui.makeQuickMenuTaskTerminate();
    // The launched flag is cleared before the status is updated, and the Dock icon and menu are
    // refreshed last, after the status change and any request to add a device.
    m_ui.setQMLaunched(false);
    m_ui.updateMonitorStatus();
    if (m_scan.checkCanDeviceAdd())
        m_scan.postAddDeviceByController();
    m_ui.updateDockIcon();
    m_ui.updateDockMenu();
}

bool CoordinatorEventPort::checkCanScan() { return m_ui.checkCanScan(); }
void CoordinatorEventPort::checkScanMessageClosed() { m_ui.setCheckScanMassageOpenning(false); }

// Gathers the answer afresh on each call from both the scan job controller and the UI coordinator;
// nothing is cached between calls.
ConnectionState CoordinatorEventPort::connectionState()
{
    ConnectionState s;
    s.mobileOccupy = m_scan.isMobileOccupy();
    s.wifiOccupy = m_scan.isWIFIOccupy();
    s.toolOccupy = m_scan.isToolOccupy();
    QVDevCtl* slot1 = m_scan.deviceCtl(1);
    // An empty slot and a device object that is present but not yet created both report 0, so a
    // non-zero type means slot 1 holds a created device.
    s.slot1OpenType = slot1 && slot1->m_bDeviceCreated ? slot1->m_ucHardWareType : 0;
    s.connectedType = m_ui.getScanIntValueWithType(0);
    s.deviceCount = m_ui.getScanIntValueWithType(4);
    s.firstType = m_ui.getScanIntValueWithType(2);
    s.overWifi = m_scan.getScannnerConnectStatusUSBorWIFI() == 2;
    return s;
}

pid_t CoordinatorEventPort::deviceMessageProcess() { return m_ui.notifierProcess(NotifierKind::DeviceChange); }

pid_t CoordinatorEventPort::checkScanMessageProcess() { return m_ui.notifierProcess(NotifierKind::CheckScan); }

// Without the hook the answer is 0, which the port defines as no helper started.
pid_t CoordinatorEventPort::ocrHelperProcess() { return ocrHelper ? ocrHelper() : 0; }

void CoordinatorEventPort::ocrProcessEnded(bool failed)
{
    if (onOcrEnded)
        onOcrEnded(failed);
}

void CoordinatorEventPort::ocrPageResult(const platform::PlistDictionary& params)
{
    if (onOcrPage)
        onOcrPage(params);
}

std::optional<std::string> CoordinatorEventPort::residentAppToNotify()
{
    int need = 0;
    // A failed read and any value other than 1 both mean no notice, so 0 or 2 yields nothing. The
    // bundle id is read only once the setting is known to be 1.
    if (m_scan.m_ctrlExtAppConfig.getIntConfig(settings::kExtNeedAENotify, &need) != 0 || need != 1)
        return std::nullopt;
    return m_scan.m_ctrlExtAppConfig.getStringConfig(settings::kExtAENotifyBundleID);
}

} // namespace qv::app
