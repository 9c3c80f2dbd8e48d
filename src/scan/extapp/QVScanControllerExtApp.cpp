// Requests of extension applications on the scan job controller: the scan request of the
// registered application, the scan-setting values the scan-result file reports, and the
// scanner-information file. Main thread.
#include "scan/controller/QVScanController.h"

#include <syslog.h>

#include "core/apps/BundlePaths.h"
#include "core/services/UIControllerServices.h"
#include "platform/syslog/SysLog.h"
#include "scan/extapp/ExtAppLookup.h"
#include "scan/extapp/QVAssociatedAPPParam.h"
#include "scan/extapp/ScannerInfoFile.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/lists/MainBundleInfo.h"

namespace qv {
namespace {

using settings::NConfigMethods;

constexpr uint32_t kFileNamingMethodKey = 3;
constexpr uint32_t kFileIndexDigitsKey = 5;

// Logs a refusal and hands the code back, so a check can do both in one return. The caller passes
// func and line because __func__ in here would name this helper.
uint32_t Refuse(const char* func, int line, uint32_t code)
{
    platform::WriteSystemLog(LOG_NOTICE, std::string(func) + "," + std::to_string(line) + " result " + std::to_string(code));
    return code;
}

// Turns a device that is absent or not yet created into null, so the callers need only one test.
QVDevCtl* Open(QVDevCtl* dev) { return dev && dev->m_bDeviceCreated ? dev : nullptr; }

std::optional<uint32_t> Counter(QVDevCtl* dev, uint16_t id)
{
    QV_PROPVALUE v{};
    if (dev->ReadProps(id, &v) != 0)
        return std::nullopt;
    // The counter is the first four bytes of the property in this machine's byte order; memcpy
    // avoids any alignment demand on the buffer.
    uint32_t n = 0;
    std::memcpy(&n, v.bytes, sizeof n);
    return n;
}

std::optional<std::string> Text(QVDevCtl* dev, uint16_t id)
{
    QV_PROPVALUE v{};
    if (dev->ReadProps(id, &v) != 0)
        return std::nullopt;
    return ScannerInfoText(v.bytes, sizeof v.bytes);
}

} // namespace

// The checks run from the sender to the device: identity, registration, connection, the
// application's files, device status, then the parameter. The scan itself does not run here. A
// four-character code goes to the monitor, and kExtAppDone says only that the request was passed
// on.
uint32_t QVScanController::doExtAppScan(uint32_t command, uint32_t parameter, const std::string& bundleId)
{
    if (bundleId.empty())
        return kExtAppUnknownSender;
    // Only the application that registered may ask.
    QVUIControllerServices* ui = m_pUIController;
    if (!ui || !ui->isRegisterByExtApp() || ui->registeredExtAppBundleID() != bundleId)
        return Refuse(__func__, __LINE__, kExtAppNotRegistered);
    if (!m_IsDeviceConnected)
        return Refuse(__func__, __LINE__, kExtAppNoScanner);
    int order = 0;
    // A registered application whose folder or information file has since gone is refused here,
    // before the device status is refreshed.
    if (!CheckExtAppLocation(bundleId, &order) || order == 0)
        return Refuse(__func__, __LINE__, kExtAppBadParameter);
    // Any status other than 0 is answered as busy, and this answer writes no system log line.
    if (RefreshMonitorStatus() != 0)
        return kExtAppBusy;
    if (parameter > 1)
        return Refuse(__func__, __LINE__, kExtAppBadParameter);
    QVDevCtl* sheetFed = Open(m_DeviceCtl.load());
    QVDevCtl* overhead = Open(m_DeviceCtl2.load());
    // An open sheet-fed device still does not count while a mobile client or the cloud service
    // occupies it.
    const bool sheetFedUsable = sheetFed && !isMobileOccupy() && !isDeviceQvCloudOccupied();
    uint32_t code = 0;
    if (command == kExtAppEScan) {
        if (!ui->checkAppWhetherSupportEScan(ui->registerApplicationID()))
            return Refuse(__func__, __LINE__, kExtAppWithoutEScan);
        if (ui->getScanIntValueWithType(4) == 2)
            return Refuse(__func__, __LINE__, kExtAppNoEScan);
        // An open overhead device takes precedence for eScan, even when the sheet-fed one is
        // usable. The flag and the pointer must follow the same choice, because the flag picks the
        // code sent below.
        const bool sheetFedChecked = !overhead && sheetFedUsable;
        QVDevCtl* checked = overhead ? overhead : (sheetFedUsable ? sheetFed : nullptr);
        if (checked && !isDeviceSupportEScan(checked))
            return Refuse(__func__, __LINE__, kExtAppNoEScan);
        // The application may have turned eScan on in its information file since the list of
        // eScan applications was last made; the eScan scan finds it, and hands it the files,
        // through that list.
        settings::AddExtAppListForEscan();
        // Reset only after the refusals of this branch, so a refused eScan request leaves the
        // cancel flag and the sheet count of the earlier scan alone.
        m_bScanCanceled = false;
        m_ulScannedPaperCount = 0;
        // The parameter matters only for the sheet-fed device: 1 sends "Essc" and 0 sends "Esc1".
        // The overhead device gets "Esc2" for both.
        code = sheetFedChecked ? (parameter == 1 ? FourCC("Essc") : FourCC("Esc1")) : FourCC("Esc2");
    } else {
        m_bScanCanceled = false;
        m_ulScannedPaperCount = 0;
        // The active hardware type decides first. Type 40 with the overhead device open gives
        // "Nsc2". Type 16 gives "Nssc" or "Nsc1" when the sheet-fed device is usable, and falls
        // back to "Nsc2" when it is occupied but the overhead one is open.
        const bool overheadActive = m_ucHardWareType >= 40;
        if (overheadActive && overhead)
            code = FourCC("Nsc2");
        else if (!sheetFedUsable && !overheadActive && overhead)
            code = FourCC("Nsc2");
        else if (!sheetFedUsable)
            return Refuse(__func__, __LINE__, kExtAppNoScanner);
        else
            code = parameter == 1 ? FourCC("Nssc") : FourCC("Nsc1");
    }
    sendCommondToMonitor(code);
    return kExtAppDone;
}

// Kinds 9 to 12 come from the settings kept for the extension application, while 17 and 19 are
// looked up at the time of the call. An unknown kind gives 0, which a caller cannot tell from a
// real 0.
long QVScanController::getScanSettingValueForExtApp(int kind)
{
    const bool extTarget = isExtAppJob();
    int fromApp = 0;
    switch (kind) {
    case 9:
        return m_ScanSettingsForExtApp.iScanSide;
    case 10:
        return m_ScanSettingsForExtApp.iResolution;
    case 11:
        return m_ScanSettingsForExtApp.iColorMode;
    case 12:
        return m_ScanSettingsForExtApp.iPageSizeCode;
    case 17:
    case 19: {
        const int appKey = kind == 17 ? settings::kExtFileNameFormat : settings::kExtFileCounterDigits;
        // The application's own setting wins only if the job goes to an extension application and
        // the key can be read. Otherwise the general setting answers, so a missing key is not an
        // error.
        if (extTarget && m_ctrlExtAppConfig.getIntConfig(appKey, &fromApp) == 0)
            return fromApp;
        long value = 0;
        NConfigMethods::GetConfig(kind == 17 ? kFileNamingMethodKey : kFileIndexDigitsKey, &value);
        return value;
    }
    default:
        return 0;
    }
}

// Answers kind 18 only. The application's own file name is preferred for its jobs; without one the
// general name head is used, which may itself be absent.
std::optional<std::string> QVScanController::copyScanSettingStringValueForExtApp(int kind)
{
    if (kind != 18)
        return std::nullopt;
    if (isExtAppJob())
        if (auto name = m_ctrlExtAppConfig.getStringConfig(settings::kExtFileName))
            return name;
    std::optional<std::string> head;
    NConfigMethods::GetConfig(settings::kFileNameHead, &head);
    return head;
}

// Gathers the data of each open device and leaves the path checks to WriteScannerInfoFile. The
// cheap refusals come first, so no device property is read for an empty path, a missing scanner or
// a busy device.
uint32_t QVScanController::saveScannerInfoToExtAppPlist(const std::string& path, uint32_t callerUid)
{
    if (path.empty())
        return Refuse(__func__, __LINE__, kExtAppBadParameter);
    if (!m_IsDeviceConnected)
        return Refuse(__func__, __LINE__, kExtAppNoScanner);
    if (RefreshMonitorStatus() != 0)
        return Refuse(__func__, __LINE__, kExtAppBusy);
    std::vector<ScannerInfoDevice> devices;
    // The order of this list sets the numbering in the file: with both open, m_DeviceCtl becomes
    // SCANNER1. If only m_DeviceCtl2 is open, it becomes SCANNER1 itself, so the number does not
    // identify the kind of device.
    for (QVDevCtl* dev : {Open(m_DeviceCtl.load()), Open(m_DeviceCtl2.load())}) {
        if (!dev)
            continue;
        ScannerInfoDevice d;
        d.hardwareType = dev->m_ucHardWareType;
        d.deviceName = m_pUIController ? m_pUIController->deviceNameOfType(d.hardwareType) : std::string();
        const std::string icon = "ScannerIcon.png";
        d.iconPath = CreatePicturePath(dev->m_ucHardWareType, &icon, true).value_or("");
        // Every connection type except 1 counts as Wi-Fi. ScannerInfoDictionary uses this to
        // decide whether the serial number may be written.
        d.connectedOverWifi = dev->m_iConnectType != 1;
        d.supportsEScan = isDeviceSupportEScan(dev);
        const int t = d.hardwareType;
        // A property that cannot be read leaves its optional empty, and the key is then left out
        // of the file instead of showing a false 0.
        d.pageCount = Counter(dev, 33);
        // These types are not asked for consumable counters. Type 16 is asked for the roller count
        // only, which also serves as its pad count. Keep this list in step with noConsumables in
        // ScannerInfoDictionary.
        if (!(t == 30 || t == 31 || t == 32 || t == 40)) {
            d.rollerCount = Counter(dev, 34);
            if (t != 16)
                d.padCount = Counter(dev, 35);
        }
        d.serialNumber = Text(dev, 52);
        d.firmwareVersion = Text(dev, 31);
        devices.push_back(std::move(d));
    }
    const uint32_t rc = WriteScannerInfoFile(path, callerUid,
                                             ScannerInfoRoot(devices, settings::MainBundleInfoString("CFBundleShortVersionString")));
    if (rc != 0)
        platform::WriteSystemLog(LOG_NOTICE, std::string(__func__) + "," + std::to_string(__LINE__) +
                                       ",WritePropertyListToFile failed");
    return rc;
}

// Collects the job's state as it stands at the call, so it has to be called before that state is
// reset for another job. Card files are passed on as path strings, in their stored order.
QVScanControllerServices::HandOffJob QVScanController::handOffJob()
{
    HandOffJob job;
    job.extAppScan = m_bExtAppScan;
    job.extAppOrder = m_siExtAppOrder;
    job.extAppIndex = m_nExtAppIndex;
    job.activeScan = m_bActiveScan;
    job.eScanModeScan = m_bIsEScanModeScan;
    job.cardBigPage = m_bTallovexHasBigPage;
    job.lastDoubleScan = m_bLastDoubleScan;
    job.hardwareType = m_ucHardWareType;
    for (const auto& card : m_arrBizTempFile)
        job.bizTempFiles.push_back({card.string()});
    return job;
}

} // namespace qv
