#include "ui/scan/CoordinatorWindowHost.h"

#include <algorithm>
#include <memory>

#include "app/coordinator/DeviceNames.h"
#include "app/coordinator/QVUIController.h"
#include "devicectl/QVDevCtl.h"
#include "scan/controller/QVScanController.h"
#include "scan/output/SheetBookkeeping.h"
#include "settings/NConfigMethods.h"

namespace qv::ui {
namespace {

constexpr int kMultiFeedDeleteKey = 57; // "Multifeed Delete Scanned File"

} // namespace

CoordinatorWindowHost* CoordinatorWindowHost::Published()
{
    auto* ui = dynamic_cast<app::QVUIController*>(g_pUIController);
    QVScanController* scan = g_pScanController.load();
    if (!ui || !scan)
        return nullptr;
    // One host serves every window; it only forwards.
    static std::unique_ptr<CoordinatorWindowHost> host;
    if (!host || host->m_ui != ui || host->m_scan != scan)
        host.reset(new CoordinatorWindowHost(ui, scan));
    return host.get();
}

int CoordinatorWindowHost::query(int kind) { return m_ui->getScanIntValueWithType(kind); }
int CoordinatorWindowHost::hardwareType() { return m_scan->m_ucHardWareType; }
bool CoordinatorWindowHost::longPageScan() { return m_scan->m_bLongPageSizeScan; }
int CoordinatorWindowHost::disconnectedDeviceType() { return m_ui->getDisconnectDeviceType(); }
std::optional<std::string> CoordinatorWindowHost::deviceName(int type) { return app::CreateDeviceName(type); }

std::optional<std::string> CoordinatorWindowHost::deviceNameByFormat(int type)
{
    std::string name = m_ui->creatDeviceNameByNameFormat(type);
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

bool CoordinatorWindowHost::faceOrBackError() { return m_scan->m_iFaceOrBackErr == 1; }
void CoordinatorWindowHost::addScannedPaperCount() { m_scan->addScannedPaperCount(); }
// The job's sheets are flushed into m_ulScannedPaperCount before an error window opens;
// scannedPaperCount holds the ones counted by hand since the job started.
uint32_t CoordinatorWindowHost::scannedPaperCount()
{
    return std::max(uint32_t(std::max(m_scan->m_ulScannedPaperCount, 0)), m_scan->scannedPaperCount());
}
bool CoordinatorWindowHost::multiDevError() { return m_scan->getBIsMultiDevError() > 0; }

int CoordinatorWindowHost::currentDeviceHardwareType()
{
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
bool CoordinatorWindowHost::changeActiveDevice(int type) { return m_scan->changeActiveDevice(type) == 0; }

ContinueFacts CoordinatorWindowHost::continueFacts()
{
    ContinueFacts f;
    f.multiDevError = multiDevError();
    f.connecting = m_ui->isCurrentDeviceConnecting(m_ui->getCurrentDeviceType());
    f.eScanMode = m_scan->m_bIsEScanModeScan;
    QVDevCtl* d = g_pobjActiveDeviceCtl;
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
    f.wifiDisconnected = m_ui->getDeviceWifiDisconnect();
    f.batteryRanOut = m_ui->getBatteryLostDisconnect();
    return f;
}

void CoordinatorWindowHost::setLanguagePackageErrorShowed() { m_scan->m_bLanguagePackageErrorShowed = true; }
void CoordinatorWindowHost::clearWifiDisconnected() { m_ui->setDeviceWifiDisconnect(false); }
void CoordinatorWindowHost::setSheetIMGStatusWhenContinueScan() { m_scan->setSheetIMGStatusWhenContinueScan(); }

void CoordinatorWindowHost::continueJob()
{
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
    if (n == 0)
        return;
    if (std::shared_ptr<QV_SHEET_IMG> sheet = m_scan->m_arrSheetImage.Remove(n - 1))
        FreeSheetFiles(*sheet, true);
}

void CoordinatorWindowHost::setLastSheetState(int state)
{
    const size_t n = m_scan->m_arrSheetImage.Count();
    if (std::shared_ptr<QV_SHEET_IMG> sheet = n ? m_scan->m_arrSheetImage.At(n - 1) : nullptr)
        sheet->ulStatus = uint32_t(state);
}

int CoordinatorWindowHost::keepHeldPages() { return int(m_scan->saveIMFRHeldPages()); }
void CoordinatorWindowHost::disposeHeldPages() { m_scan->disposeIMFRHeldPages(); }
int CoordinatorWindowHost::imfrSaveImageError() { return m_scan->m_nIMFRSaveImageError; }

void CoordinatorWindowHost::setIMFRStartIndex()
{
    m_scan->m_IMFRStartIndex = int32_t(m_scan->m_arrSheetImage.Count()) - m_scan->m_nLastestScanCount;
}

void CoordinatorWindowHost::addIMFRScanCount() { ++m_scan->m_IMFRScanCount; }
void CoordinatorWindowHost::resumeJob() { m_scan->continueScan(); }
void CoordinatorWindowHost::closeMultiFeedWindow() { m_ui->closeMultiFeedWindow(); }
void CoordinatorWindowHost::openErrorWindowWhenSleepOrPowerOff() { m_ui->openErrorWindowWhenSleepOrPowerOff(); }
void CoordinatorWindowHost::updateMonitorStatus() { m_ui->updateMonitorStatus(); }

} // namespace qv::ui
