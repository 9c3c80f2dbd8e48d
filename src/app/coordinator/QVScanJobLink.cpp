/*
 * Passes the coordinator's scan job calls to one QVScanController and reads or sets the fields of
 * its record. Results are reshaped where the port wants another form: paths become strings, a bool
 * becomes a result code and a missing device becomes type -1. The job's state stays in the
 * controller, but the active device is the global g_pobjActiveDeviceCtl, which setActiveDevice()
 * keeps in step with the controller's hardware type. A few answers are worked out here, namely the
 * numbered values, the blank check over the sheets and the naming settings with their extension
 * application overrides.
 */
#include "app/coordinator/QVScanJobLink.h"

#include <algorithm>

#include "app/coordinator/DevicePairCodes.h"
#include "app/coordinator/ImageConfirmRules.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "devicectl/QVDevCtl.h"
#include "scan/output/FinishSettings.h"
#include "scan/controller/QVScanController.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppKeys.h"

namespace qv::app {
namespace {

// The -1 for a null pointer is what scanIntValue() relies on: a type >= 0 means the slot holds a
// device, and type 0 still counts as one.
int TypeOf(const QVDevCtl* d) { return d ? int(d->m_ucHardWareType) : -1; }

} // namespace

bool QVScanJobLink::isDeviceConnected() { return m_c.m_IsDeviceConnected; }
int QVScanJobLink::hardWareType() { return m_c.m_ucHardWareType; }
QVDevCtl* QVScanJobLink::activeDevice() { return g_pobjActiveDeviceCtl; }
QVDevCtl* QVScanJobLink::pressedDevice(const UserInfo& info) { return m_c.deviceOfPress(info); }
int QVScanJobLink::deviceHardwareType(QVDevCtl* device) { return TypeOf(device); }

void QVScanJobLink::setActiveDevice(QVDevCtl* device)
{
    // Null is ignored and the former device stays active; it does not clear the choice.
    if (!device)
        return;
    g_pobjActiveDeviceCtl = device;
    // Has to change together with the global, or hardWareType() would go on answering for the
    // former device.
    m_c.m_ucHardWareType = device->m_ucHardWareType;
}

void QVScanJobLink::changeActiveDevice(int deviceType) { m_c.changeActiveDevice(deviceType); }

bool QVScanJobLink::activeDeviceScanningClosed()
{
    QVDevCtl* d = g_pobjActiveDeviceCtl;
    // True for a device that is still marked as scanning although it is no longer created, so its
    // connection went away during the scan. The global is copied first so that the three tests
    // look at the same device.
    return d && d->m_bScanning && !d->m_bDeviceCreated;
}

// Kinds without a case, such as 1 and 5, give -1. With slot 1 empty and a device of type 7 in slot
// 2, kind 0 gives 7, kind 2 gives 7, kind 3 gives -1 and kind 4 gives 1.
int QVScanJobLink::scanIntValue(int kind)
{
    const int t1 = TypeOf(m_c.m_DeviceCtl), t2 = TypeOf(m_c.m_DeviceCtl2);
    switch (kind) {
    case 0: // the combined type of the connected devices
        // Two types are merged into one code only when both slots are filled; otherwise the single
        // type is returned as it is, or -1 when both are empty.
        if (t1 >= 0 && t2 >= 0)
            return GetMultiDeviceType(t1, t2);
        return t1 >= 0 ? t1 : t2;
    case 2:
        return t1 >= 0 ? t1 : t2;
    case 3:
        // The second device exists only beside a first. A lone device in slot 2 is already the
        // answer to kind 2 and must not be reported twice.
        return t1 >= 0 && t2 >= 0 ? t2 : -1;
    case 4:
        // Each comparison adds 0 or 1, which gives the number of filled slots.
        return (t1 >= 0) + (t2 >= 0);
    case 6:
        return m_c.m_iScanFinishFlag;
    case 7:
        return int(m_c.m_u32PageCnt);
    case 8:
        return int(m_c.m_ulPDFSimilarSize);
    case 9:
        return int(m_c.m_uiScannedPaperCount);
    case 10:
        return int(m_c.m_ArrayFilesURL.size());
    default:
        return -1;
    }
}

void QVScanJobLink::publishMonitorStatus(int status, int windowType) { m_c.monitorStatusChanged(status, windowType); }

bool QVScanJobLink::isDeviceConnecting(int hardwareType)
{
    // A slot matches as soon as it holds a device object, open or not. Pass a real type, since -1
    // equals what an empty slot yields.
    return TypeOf(m_c.m_DeviceCtl) == hardwareType || TypeOf(m_c.m_DeviceCtl2) == hardwareType;
}

uint32_t QVScanJobLink::lastQVReturn() { return m_c.m_lastQVReturn; }
void QVScanJobLink::setLastQVReturn(uint32_t code) { m_c.m_lastQVReturn = code; }
void QVScanJobLink::setScanCanceled(bool on) { m_c.m_bScanCanceled = on; }
void QVScanJobLink::clearScannedPaperCount() { m_c.m_ulScannedPaperCount = 0; }
void QVScanJobLink::setStartScanMode(int mode) { m_c.m_siStartScanMode = mode; }
bool QVScanJobLink::absoluteErr() { return m_c.m_bAbsoluteErr; }
void QVScanJobLink::setAbsoluteErr(bool on) { m_c.m_bAbsoluteErr = on; }
bool QVScanJobLink::scanOrProcessing() { return m_c.m_bScanOrProcessing; }
void QVScanJobLink::setScanOrProcessing(bool on) { m_c.m_bScanOrProcessing = on; }
bool QVScanJobLink::combineIMFRFileErr() { return m_c.m_bCombineIMFRFileErr; }
int QVScanJobLink::imfrSaveImageError() { return m_c.m_nIMFRSaveImageError; }
bool QVScanJobLink::allWhitePageErr() { return m_c.m_bAllWhitePageErr; }
bool QVScanJobLink::extAppScan() { return m_c.m_bExtAppScan; }
uint32_t QVScanJobLink::pageCount() { return m_c.m_u32PageCnt; }
void QVScanJobLink::setCheckReflectionKavik(bool on) { m_c.m_bCheckReflection_Kavik = on; }
void QVScanJobLink::setCameraDetect(bool on) { m_c.m_bIsCameraDetect = on; }
std::string QVScanJobLink::appBundleID() { return m_c.m_strAppBundleID; }
bool QVScanJobLink::longPageScan() { return m_c.m_bLongPageSizeScan; }
bool QVScanJobLink::eScanModeScan() { return m_c.m_bIsEScanModeScan; }
bool QVScanJobLink::isMultiDevError() { return m_c.getBIsMultiDevError() > 0; }
std::string QVScanJobLink::missingFirmwareFile() { return m_c.missingFirmwareFile(); }
int QVScanJobLink::scanFinishFlag() { return m_c.m_iScanFinishFlag; }
bool QVScanJobLink::isTimerScan() { return m_c.isTimerScan(); }
int QVScanJobLink::getLastScanType() { return int(m_c.getLastScanType()); }
bool QVScanJobLink::checkCanDeviceAdd() { return m_c.checkCanDeviceAdd(); }

uint64_t QVScanJobLink::scanFileSize() { return m_c.m_u32ScanFileSize; }

std::optional<std::string> QVScanJobLink::saveFolderPath()
{
    std::filesystem::path folder;
    // The folder is used only when the call returns 0; a failure becomes nullopt and not an empty
    // path.
    if (m_c.getSaveFolder(&folder) == 0)
        return folder.string();
    return std::nullopt;
}

uint32_t QVScanJobLink::doScan(int scanType, bool isContinue) { return m_c.doScan(uint32_t(scanType), isContinue); }
void QVScanJobLink::doScanFinish() { m_c.doScanFinish(); }
void QVScanJobLink::finishScan(bool deleteFiles, bool imfrValidate, bool launchApp)
{
    m_c.finishScan(deleteFiles, imfrValidate, launchApp);
}
ScanJobPort::OCRFinishFlags QVScanJobLink::ocrFinishFlags()
{
    // The braces fill the struct by position, in the order in which finishScan() takes its flags.
    // Keep that order, as a swapped pair could go unnoticed by the compiler.
    return {m_c.m_bOCRForDelete, m_c.m_bOCRForIMFRValidate, m_c.m_bOCRForLaunchApp};
}
void QVScanJobLink::continueScan() { m_c.continueScan(); }
void QVScanJobLink::flushScanPapeNumber() { m_c.flushScanPapeNumber(); }
void QVScanJobLink::needAddDeviceByController() { m_c.needAddDeviceByController(); }
void QVScanJobLink::doScanCancelForJ2180() { m_c.DoScanCancelForJ2180(); }
void QVScanJobLink::terminateAppWhenUSBDriverError() { m_c.terminateAppWhenUSBDriverError(); }
void QVScanJobLink::terminateApp() { m_c.terminateApp(); }
void QVScanJobLink::setTimerScanFlagAsLightFlag() { m_c.setTimerScanFlagAsLightFlag(); }
void QVScanJobLink::setTimerScanFlagAsScanStartFlag() { m_c.setTimerScanFlagAsScanStartFlag(); }
void QVScanJobLink::setTimerScanStopFlag(int flag) { m_c.setTimerScanStopFlag(flag); }
void QVScanJobLink::cancelScan() { m_c.cancelScan(); }
void QVScanJobLink::setStopButtonClicked() { m_c.setHW400StopButtonClickStatus(true); }
int QVScanJobLink::continueScanTime() { return m_c.m_ScanningSettingForQVCrop.iContinueScanTime; }
int QVScanJobLink::startScanTime() { return m_c.m_ScanningSettingForQVCrop.iStartScanTime; }

void QVScanJobLink::doSearchablePDFFinish() { m_c.DoSearchablePDFFinish(); }
void QVScanJobLink::doSearchablePDFError() { m_c.DoSearchablePDFError(); }
void QVScanJobLink::doCreatThreadError() { m_c.DoCreatThreadError(); }
void QVScanJobLink::setFinishSearchablePDF(bool on) { m_c.m_bFinishSearchablePDF = on; }
void QVScanJobLink::doCancelSearchablePDF() { m_c.DoCancelSearchablePDF(); }

std::vector<std::string> QVScanJobLink::resultFiles()
{
    std::vector<std::string> out;
    for (const auto& f : m_c.m_ArrayFilesURL)
        out.push_back(f.string());
    return out;
}

// Only the list is emptied; the files themselves stay on disk.
void QVScanJobLink::clearResultFiles() { m_c.m_ArrayFilesURL.clear(); }
void QVScanJobLink::releaseSheetArray(bool withTemporaryFolders) { m_c.releaseSheetArray(withTemporaryFolders); }
void QVScanJobLink::handOffAfterCropMessage() { m_c.handOffAfterCropMessage(); }
void QVScanJobLink::handOffAfterEScanNotice() { m_c.handOffAfterEScanNotice(); }
uint32_t QVScanJobLink::applyMultiFeedChoice(bool deleteSheet) { return m_c.applyMultiFeedChoice(deleteSheet); }
void QVScanJobLink::clearBizTempFiles() { m_c.m_arrBizTempFile.clear(); }

void QVScanJobLink::deleteCropInfoArray()
{
    std::string temp;
    // The test for an empty text matters: joined with "CropInfo" it would give a relative path,
    // and the listing would then look in the current directory. Without a temporary folder nothing
    // is done.
    if (GetTempFolder(&temp, nullptr) == 0 && !temp.empty())
        m_c.deleteCropInfoArray(
            ListCropInfoFiles(std::filesystem::path(temp) / "CropInfo").value_or(std::vector<std::filesystem::path>{}));
}

// The controller answers with a bool, so true becomes 0 and false becomes the error code, in line
// with the port's convention that 0 is success.
uint32_t QVScanJobLink::setPlistByModeForCrop(int mode) { return m_c.setPlistByModeForCrop(mode) ? 0 : 0xF0000001; }
int32_t QVScanJobLink::startCombineCropFiles(bool readCropInfo) { return m_c.startCombineCropFiles(readCropInfo); }
int32_t QVScanJobLink::combinePDFForCrop() { return m_c.combinePDFForCrop(); }

// --- image confirmation ---
std::string QVScanJobLink::thumbNailImgForErrWnd() { return m_c.getThumbNailImgForErrWnd().string(); }

int QVScanJobLink::prepareMultiFeedReview()
{
    m_c.occourIMFRErr();
    // Cleaning is skipped for an empty array. The count is taken again afterwards, so the caller
    // learns how many sheets are left and not how many there were.
    if (m_c.m_arrSheetImage.Count() > 0)
        m_c.cleanSheetArray();
    return int(m_c.m_arrSheetImage.Count());
}

void QVScanJobLink::disposeMultiFeedHeldPages() { m_c.disposeIMFRHeldPages(); }
bool QVScanJobLink::isActiveScan() { return m_c.isActiveScan(); }
void QVScanJobLink::occurScanError(uint32_t code) { m_c.occurScanError(code); }

bool QVScanJobLink::hasSheets() { return m_c.m_arrSheetImage.Count() > 0; }

int32_t QVScanJobLink::activeAppID() { return m_c.getActiveAppID(); }

bool QVScanJobLink::allSheetsBlank()
{
    const size_t n = m_c.m_arrSheetImage.Count();
    // A job without sheets is not a blank job; without this test the loop would run zero times and
    // answer true.
    if (n == 0)
        return false;
    for (size_t i = 0; i < n; ++i) {
        // The shared pointer keeps the sheet alive while its images are examined, even if the
        // array lets go of it meanwhile.
        std::shared_ptr<QV_SHEET_IMG> sheet = m_c.m_arrSheetImage.At(i);
        if (!sheet)
            return false;
        // A sheet with no images on either side would pass the loops below unchecked, so its face
        // flag decides instead.
        if (sheet->arrFacePageImg.empty() && sheet->arrBackPageImg.empty()) {
            if (!sheet->bFaceBlank)
                return false;
            continue;
        }
        // One image that is missing or not white settles the answer for the whole job. With one
        // white face image and two back images of which the second is not white, the result is
        // false.
        for (const auto* list : {&sheet->arrFacePageImg, &sheet->arrBackPageImg})
            for (const QV_CROP_IMAGE* crop : *list)
                if (!crop || !crop->bIsWhite)
                    return false;
    }
    return true;
}
// The image thread counts the job's sheets in the sheet array, page intake on the controller.
uint32_t QVScanJobLink::scannedSheetCount()
{
    // Both counters follow the same sheets, so the larger one is taken and not the sum: 3 and 5
    // give 5.
    return std::max(m_c.scannedPaperCount(), m_c.m_arrSheetImage.ScannedPaperCount());
}
QV_SCANNING_SETTING QVScanJobLink::scanningSetting() { return m_c.m_ScanningSettingForQVCrop; }
bool QVScanJobLink::doBatchStarting() { return m_c.getDoBatchStarting(); }
void QVScanJobLink::setDoBatchStarting(bool on) { m_c.setDoBatchStarting(on); }
void QVScanJobLink::sentJobEndCommandForW730() { m_c.sentJobEndCommandForW730(); }
// The port returns nothing here, so the controller's result is dropped on purpose.
void QVScanJobLink::sentDoBatchCommandForW730(bool on) { (void)m_c.sentDoBatchCommandForW730(on); }
void QVScanJobLink::setCropWndOpenStatus(bool on) { m_c.setCropWndOpenStatus(on); }

ScanJobPort::RenameNaming QVScanJobLink::renameNaming()
{
    // The profile's settings; an extension application's own where it has them.
    constexpr uint32_t kNamingMethod = 3, kNameHead = 4, kIndexDigits = 5;
    RenameNaming n;
    long v = 0;
    // v starts at 0, so a setting that the call leaves untouched reads as 0.
    settings::NConfigMethods::GetConfig(kNamingMethod, &v);
    n.method = int(v);
    std::optional<std::string> head;
    settings::NConfigMethods::GetConfig(kNameHead, &head);
    n.name = head.value_or("");
    // Reset because v still holds the naming method; a method of 2 would otherwise pass for two
    // digits if the next read left v alone.
    v = 0;
    settings::NConfigMethods::GetConfig(kIndexDigits, &v);
    n.digits = int(v);
    // Each of the three values is replaced on its own. An application that sets only the digits
    // keeps the profile's method and name.
    if (m_c.isExtAppJob()) {
        int i = 0;
        if (m_c.m_ctrlExtAppConfig.getIntConfig(settings::kExtFileNameFormat, &i) == 0)
            n.method = i;
        if (auto name = m_c.m_ctrlExtAppConfig.getStringConfig(settings::kExtFileName))
            n.name = *name;
        if (m_c.m_ctrlExtAppConfig.getIntConfig(settings::kExtFileCounterDigits, &i) == 0)
            n.digits = i;
    }
    return n;
}

uint32_t QVScanJobLink::savePanelDidEnd(const std::optional<std::filesystem::path>& panelPath,
                                        const std::optional<std::string>& nameField, bool extensionHidden,
                                        int returnCode, int digits, std::vector<std::filesystem::path>& files,
                                        bool replaceConfirmed)
{
    return m_c.savePanelDidEnd(panelPath, nameField, extensionHidden, returnCode, digits, files, replaceConfirmed);
}
// --- end image confirmation ---

} // namespace qv::app
