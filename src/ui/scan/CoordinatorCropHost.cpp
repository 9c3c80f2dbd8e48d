/*
 * Connects the crop windows to the running application by passing each call to the UI coordinator
 * or the scan job controller. Published() looks both up and binds them to one shared host, so it
 * must succeed before any other method is used. Nothing is cached besides the two pointers:
 * answers reflect the state at the moment of the call. A few methods also translate, such as
 * turning a bool into a result code or skipping empty sheet slots.
 */
#include "ui/scan/CoordinatorCropHost.h"

#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/windows/HelpPages.h"
#include "core/Localization.h"
#include "core/services/MonitorBridge.h"
#include "scan/controller/QVScanController.h"

namespace qv::ui {

CoordinatorCropHost* CoordinatorCropHost::Published()
{
    // The cast gives null both for an unset global and for a coordinator of another type.
    auto* ui = dynamic_cast<app::QVUIController*>(g_pUIController);
    QVScanController* scan = g_pScanController.load();
    if (!ui || !scan)
        return nullptr;
    // One host serves both windows; it only forwards.
    static CoordinatorCropHost host(nullptr, nullptr);
    // Bound afresh on each successful call, so a host pointer obtained earlier follows a replaced
    // coordinator or controller from then on.
    host.m_ui = ui;
    host.m_scan = scan;
    return &host;
}

bool CoordinatorCropHost::activeScan() { return m_scan->isActiveScan(); }
void CoordinatorCropHost::setCropReportOff() { m_scan->m_sCropReport = 0; }
void CoordinatorCropHost::updateDockIcon() { m_ui->updateDockIcon(); }
void CoordinatorCropHost::cropMsgWindowCloseCallBack() { m_ui->cropMsgWindowCloseCallBack(); }
int CoordinatorCropHost::sendEvent(const std::string& bundleId, int code) { return m_ui->sendAppleEvent(bundleId, code); }

void CoordinatorCropHost::openHelp(const std::string& urlKey)
{
    // A key without a localized page opens nothing.
    if (std::optional<std::string> page = FindLocalizedString(urlKey))
        app::LocateHelpPage(&*page, nullptr);
}

std::vector<std::shared_ptr<QV_SHEET_IMG>> CoordinatorCropHost::sheets()
{
    std::vector<std::shared_ptr<QV_SHEET_IMG>> out;
    // Null slots are left out, so positions can shift: with slot 1 of three empty, slot 2 comes
    // back as entry 1.
    for (size_t i = 0; i < m_scan->m_arrSheetImage.Count(); ++i)
        if (auto sheet = m_scan->m_arrSheetImage.At(i))
            out.push_back(std::move(sheet));
    return out;
}

int CoordinatorCropHost::bookDivideType() { return m_scan->m_ScanningSettingForQVCrop.iBookDivideType; }

bool CoordinatorCropHost::eScanWithoutCorrectionCheck()
{
    return m_scan->m_bIsEScanModeScan && !m_ui->isPreCorrectionEnableForEScan();
}

std::optional<std::vector<std::filesystem::path>> CoordinatorCropHost::cropInfoFiles() { return m_ui->getCropInfoPlist(); }
void CoordinatorCropHost::setCropModeForQVCrop(int mode) { m_scan->setCropModeForQVCrop(mode); }
uint32_t CoordinatorCropHost::setPlistByModeForCrop(int mode) { return m_scan->setPlistByModeForCrop(mode) ? 0 : 0xF0000001; }

uint32_t CoordinatorCropHost::launchImgConfirm(const std::optional<std::vector<std::filesystem::path>>& files,
                                               const std::string& confirmType)
{
    return m_ui->launchImgConfirm(files, confirmType);
}

void CoordinatorCropHost::endJobWithResult(uint32_t code)
{
    // Stored before the notification goes out, so a receiver finds the new result.
    m_scan->m_lastQVReturn = code;
    SendNotificationQueueToMonitor(FourCC("soer"), 1);
}

int CoordinatorCropHost::checkImageCombine(bool readCropInfo) { return m_ui->checkImageCombine(readCropInfo); }
void CoordinatorCropHost::startImageCombine() { m_ui->startImageCombine(); }
void CoordinatorCropHost::finishScan(bool discard, bool validate, bool launch) { m_ui->scanJob().finishScan(discard, validate, launch); }
void CoordinatorCropHost::setWindowTypeWhenWindowClose() { m_ui->setWindowTypeWhenWindowClose(); }
int CoordinatorCropHost::mainSetting(int key) { return m_ui->readIntValueFromMainConfigWithKey(key); }
// The coordinator takes the value first and the key second, the reverse of this interface.
void CoordinatorCropHost::setMainSetting(int key, int value) { m_ui->saveIntValueForMainConfigValue(value, key); }

} // namespace qv::ui
