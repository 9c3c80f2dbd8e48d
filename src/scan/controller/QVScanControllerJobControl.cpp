// Job control around a scan: the scan-button reports of the device threads, cancel,
// the recording of a device error, the batch commands to particular models, the held A3
// half and the guards that other parts ask before they add devices, sleep or terminate.
#include "scan/controller/QVScanController.h"

#include "core/services/UIControllerServices.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/QVWaitingScanEnd.h"
#include "scan/devices/DeviceLockSupport.h"
#include "platform/clock/Clock.h"

namespace qv {

namespace {

// Both ends of the first range count, and the second is open-ended: types 30, 39 and 170 pass,
// while 40 and 169 do not.
bool PortableFamily(int type)
{
    return (type >= 30 && type <= 39) || type >= 170;
}

} // namespace

// Hands the fresh status and window type to monitorStatusChanged before returning the status.
// Without a UI controller the last snapshot is the answer. Checks below that read
// m_iWindowTypeSnapshot call this first.
int QVScanController::RefreshMonitorStatus()
{
    if (!m_pUIController)
        return m_iMonitorStatusSnapshot;
    const int status = m_pUIController->getMonitorStatus();
    monitorStatusChanged(status, m_pUIController->getScanIntValueWithType(11));
    return status;
}

// Shared by the three click reports, which differ only in their code. A result of 0 means the
// press was handed to the queue, not that a scan started; deviceOfPress turns the reference back
// into a device on the receiving side.
uint32_t QVScanController::PostScanClick(QVDevCtl* device, uint32_t code)
{
    if (!IsDeviceOpen(device))
        return kQVErrGeneral;
    // A stable reference, never the address: the device may be gone when the code arrives.
    const QVDeviceRef ref = DeviceRegistry().RefOf(device);
    // Generation 0 counts as no usable reference, so nothing is posted for it.
    if (ref.generation == 0)
        return kQVErrGeneral;
    UserInfo info;
    info.emplace(kDevicePointerKey, DeviceRefToValue(ref));
    SendNotificationQueueToMonitorToUSerInfo(code, 2, &info);
    return 0;
}

uint32_t QVScanController::scanClick(QVDevCtl* device)
{
    return PostScanClick(device, FourCC("sclk"));
}

uint32_t QVScanController::scanClickForAutoFeed(QVDevCtl* device)
{
    return PostScanClick(device, FourCC("sccs"));
}

uint32_t QVScanController::scanClickFromPageMekuri(QVDevCtl* device)
{
    return PostScanClick(device, FourCC("hwmc"));
}

// Reverses PostScanClick. The result is null when the key is missing, the value does not decode,
// the registry no longer resolves it or the device has closed since the press, so callers must
// check it.
QVDevCtl* QVScanController::deviceOfPress(const UserInfo& info)
{
    auto it = info.find(kDevicePointerKey);
    auto ref = DeviceRefFromValue(it == info.end() ? nullptr : &it->second);
    if (!ref)
        return nullptr;
    QVDevCtl* dev = DeviceRegistry().Resolve(*ref);
    return IsDeviceOpen(dev) ? dev : nullptr;
}

// Takes one of two ways: with the continue window open the cancel is posted as a message, and
// during a scan (status 6) the device itself is stopped. A result of 0 can also mean that there
// was nothing to cancel.
uint32_t QVScanController::cancelScan()
{
    const int status = RefreshMonitorStatus();
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    // Tested before the status, so an open continue window wins even when the status is 6, and
    // StopScan is not called then.
    if (m_iContinueScanWndOpenning == 1) {
        if (active && PortableFamily(active->m_ucHardWareType)) {
            if (active->m_ucHardWareType == 32)
                QVDevCtl::ResetKT300A3FlagWhenStopScan(active);
            else
                QVDevCtl::ResetJ2180A3FlagWhenStopScan(active);
        }
        return uint32_t(SendNotificationQueueToMonitor(FourCC("sccl"), 2));
    }
    if (status == 6 && active) {
        // Set before StopScan, so that whatever runs during the stop already finds the scan marked
        // as cancelled.
        m_bScanCanceled = true;
        return active->StopScan();
    }
    return 0;
}

// Records a job's error and posts 'soer', blocking the calling thread for half a second first. The
// result is 0 whether the code was recorded or dropped. Outside status 6 an error counts only when
// a sheet image failed to save.
uint32_t QVScanController::occurScanError(uint32_t code)
{
    platform::SleepMs(500);
    // A device thread: the monitor status is read from the main thread's last snapshot.
    const int status = m_iMonitorStatusSnapshot;
    const int32_t saveError = m_nIMFRSaveImageError;
    if (status != 6 && saveError == 0)
        return 0;
    const uint32_t recorded = m_lastQVReturn;
    // The first error stays, with one exception: a recorded kQVJobErrMultiFeed gives way once
    // m_nIMFRSaveImageError is set. With that field at 0, a second error after a multi-feed is
    // dropped.
    if (recorded != 0 && !(recorded == kQVJobErrMultiFeed && saveError != 0))
        return 0;
    m_lastQVReturn = code;
    SendNotificationQueueToMonitor(FourCC("soer"), 1);
    return 0;
}

// With a held A3 half the job is finished through the UI and the click status becomes 2. Without
// one it becomes 1, which makes isNeedOpenContinueScanWindow refuse the window for the portable
// types.
void QVScanController::DoScanCancelForJ2180()
{
    QVDevCtl* j2180 = m_J2180DevCtl.get();
    if (j2180 && m_pImgPreviousFace) {
        m_iScanButtonClickedStatusJ2180 = 2;
        if (m_pUIController)
            m_pUIController->doScanFinishForJ2180();
        return;
    }
    m_iScanButtonClickedStatusJ2180 = 1;
    if (m_pUIController) {
        const int window = m_pUIController->getScanIntValueWithType(11);
        if (window == 14 || window == 17)
            m_pUIController->setScanWindowScanCancelStatus(true);
    }
}

void QVScanController::resetStatusWhenCropOrEScanMsgCallBack()
{
    m_urlThumbNail.clear();
    m_urlThumbNailForErrWnd.clear();
    m_bExtAppScan = false;
    m_bIsCropWndOpened = false;
    m_bScanOrProcessing = false;
    // The job flags above are cleared before these calls, but m_enumScanMode still holds the ended
    // scan's mode until they return.
    if (m_pUIController) {
        m_pUIController->statusEndNotify();
        m_pUIController->updateDockMenu();
        m_pUIController->updateDockIcon();
        m_pUIController->updateRegisterStatusAfterScan();
    }
    // A device change held back by sleep is handed over here: checkCanDeviceAdd refuses while the
    // first flag is set, and needAddDeviceByController acts on the second.
    if (m_bDeviceNotConnectBySleep) {
        m_bDeviceNotConnectBySleep = false;
        m_bIsNeedDoDeviceChangeByManyScanner = true;
    }
    m_enumScanMode = 0;
    m_bCheckTurnedPage_Kavik = false;
    m_bCheckReflection_Kavik = false;
    if (m_pUIController)
        m_pUIController->resetTimerScanInterval();
}

// The order of the tests decides. A stop click beats everything, and scan mode 1 looks only at the
// timer flag, ignoring continueSetting. With continueSetting 1 and no pages yet, a portable type
// that was not cancelled gets the window, while other types do not.
bool QVScanController::isNeedOpenContinueScanWindow(int32_t continueSetting)
{
    if (m_bHW400StopButtonClicked)
        return false;
    if (m_enumScanMode == 1)
        return m_iTimerScanStopFlag == 1;
    if (PortableFamily(m_ucHardWareType)) {
        if (m_iScanButtonClickedStatusJ2180 == 1)
            return false;
        // A held A3 half opens the window even when the continue setting is off, since its second
        // half is still to come.
        return continueSetting == 1 || (m_pUIController && m_pUIController->isJ2180A3Half());
    }
    return continueSetting == 1 && m_u32PageCnt > 0;
}

// Types 40 to 149 answer false without a look at the sheets. For the rest, the first blank side
// found ends the search.
bool QVScanController::isBlankPageExist()
{
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    if (active && active->m_ucHardWareType >= 40 && active->m_ucHardWareType <= 149)
        return false;
    for (size_t i = 0, n = m_arrSheetImage.Count(); i < n; ++i) {
        // The shared pointer keeps the sheet alive during its check, and an empty entry is
        // skipped.
        std::shared_ptr<QV_SHEET_IMG> sheet = m_arrSheetImage.At(i);
        if (!sheet)
            continue;
        if (!sheet->arrFacePageImg.empty() || !sheet->arrBackPageImg.empty()) {
            for (const auto* list : {&sheet->arrFacePageImg, &sheet->arrBackPageImg})
                for (const QV_CROP_IMAGE* crop : *list)
                    if (crop && crop->bIsWhite)
                        return true;
            // A sheet with crop lists is judged by them alone; its single-image fields below are
            // not consulted.
            continue;
        }
        // A side without a scan file was not scanned and cannot be blank. A one-sided sheet has
        // both back paths empty, yet its missing back crop does not count.
        const bool faceScanned = !sheet->urlFaceScanFile.empty();
        const bool backScanned = !sheet->urlBackScanFile.empty();
        if (faceScanned && (sheet->urlFaceCropImage.empty() || sheet->bFaceBlank))
            return true;
        if (backScanned && (sheet->urlBackCropImage.empty() || sheet->bBackBlank))
            return true;
    }
    return false;
}

void QVScanController::sentDoBatchCommandForJ2460i(bool on)
{
    BatchUnderLock(m_J2460iDevCtl.get(), on);
}

uint32_t QVScanController::sentDoBatchCommandForJ3960(bool on)
{
    QVDevCtl* one = m_DeviceCtl;
    if (!IsDeviceOpen(one))
        return 0;
    // The connection of the device in slot one picks the target: type 1 gives m_J3960DevCtl, type
    // 2 gives m_kT900WifiDevCtl, and any other type passes null on.
    QVDevCtl* target = one->m_iConnectType == 1 ? m_J3960DevCtl.get()
                       : one->m_iConnectType == 2 ? m_kT900WifiDevCtl.get()
                                                  : nullptr;
    return BatchUnderLock(target, on);
}

uint32_t QVScanController::sentDoBatchCommandForW730(bool on)
{
    return BatchUnderLock(m_W730DevCtl.get(), on);
}

void QVScanController::sentJobEndCommandForJ2180()
{
    QVDevCtl* dev = m_J2180DevCtl.get();
    if (!IsDeviceOpen(dev))
        return;
    // Declared outside the condition so that the lock object lives until the return and covers
    // JobEnd.
    QVDeviceLock lock;
    if (LockWhileOpen(dev, &lock) == 0)
        dev->JobEnd();
}

// Ends the scanner's wait for a further sheet, for a class that has one.
static void EndWaitingScan(QVDevCtl* dev)
{
    // The cast gives null both for a null device and for a class without this interface, so either
    // case ends quietly.
    auto* ender = dynamic_cast<QVWaitingScanEnd*>(dev);
    if (!ender || !IsDeviceOpen(dev))
        return;
    QVDeviceLock lock;
    if (LockWhileOpen(dev, &lock) == 0)
        ender->DoEndWaitingScan();
}

void QVScanController::sentJobEndCommandForKT300()
{
    QVDevCtl* one = m_DeviceCtl;
    if (IsDeviceOpen(one) && one->m_iConnectType == 1)
        EndWaitingScan(one);
}

void QVScanController::sentJobEndCommandForW730()
{
    EndWaitingScan(m_W730DevCtl.get());
}

// Takes over the image. The old half is released first, so that a null desc leaves m_hPreviousFace
// empty and not describing the previous image.
void QVScanController::setA3Image(QvImgPtr image, const ImageDescription* desc)
{
    releaseA3Image();
    m_pImgPreviousFace = std::move(image);
    if (desc)
        m_hPreviousFace = *desc;
}

void QVScanController::releaseA3Image()
{
    m_pImgPreviousFace.reset();
    m_hPreviousFace.reset();
}

bool QVScanController::checkCanDeviceAdd()
{
    const int status = RefreshMonitorStatus();
    if (m_bDeviceNotConnectBySleep || status > 13)
        return false;
    switch (status) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 11: case 13:
        return true;
    // In status 7 the window type decides: only 14, 1 and 2 let a device be added.
    case 7: {
        const int window = m_iWindowTypeSnapshot;
        return window == 14 || window == 1 || window == 2;
    }
    default:
        return false;
    }
}

// Narrower than checkCanDeviceAdd: statuses 0 to 5 and 13 are refused here, though a device may be
// added in them.
bool QVScanController::checkDoReleaseDeviceSleep()
{
    const int status = RefreshMonitorStatus();
    if (status == 11)
        return true;
    const int window = m_iWindowTypeSnapshot;
    return status == 7 && (window == 14 || window == 2 || window == 1);
}

bool QVScanController::checkCanDeviceSleep()
{
    // Called for the refresh alone; the answer rests on the active device's scanning flag, and
    // without an active device sleep is allowed.
    RefreshMonitorStatus();
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    return !(active && active->m_bScanning);
}

void QVScanController::needAddDeviceByController()
{
    if (m_bIsNeedShowDeviceSleepingAlert) {
        m_bIsNeedShowDeviceSleepingAlert = false;
        m_bAbsoluteErr = true;
        if (m_pUIController) {
            m_pUIController->setMonitorStatus(7);
            m_pUIController->showMessageWithHelp("KyrQvMon", "FailToCreateDevice", kQVErrDeviceOpenFailed,
                                                 "AlertFailToCreateDeviceURL");
        }
        m_bAbsoluteErr = false;
        // Makes the next condition true, so the add is tried right after the message is shown.
        m_bIsNeedDoDeviceChangeByManyScanner = true;
    }
    if (m_bIsDeviceSleep || m_bIsNeedDoDeviceChangeByManyScanner || m_bIsNeedDoDeviceChangeBySwitchHandler) {
        // All three requests are cleared before the call, so however many were set they lead to a
        // single add.
        m_bIsDeviceSleep = false;
        m_bIsNeedDoDeviceChangeByManyScanner = false;
        m_bIsNeedDoDeviceChangeBySwitchHandler = false;
        m_bIsDevicePowerOff = false;
        m_bIsMultiDevError = 0;
        m_uiQvCloudDevLocationID = 0;
        if (m_ioServiceClient)
            m_ioServiceClient->AddDeviceForController();
    }
}

void QVScanController::terminateAppWhenUSBDriverError()
{
    if (!m_IsDeviceConnected)
        return;
    // Stays set, unlike in needAddDeviceByController, because the application is about to end.
    m_bAbsoluteErr = true;
    if (m_pUIController) {
        m_pUIController->setAppExitError(true);
        m_pUIController->setMonitorStatus(7);
        m_pUIController->showMessageWithHelp("KyrQvMon", "FailToCreateDevice", kQVErrDeviceOpenFailed,
                                             "AlertFailToCreateDeviceURL");
    }
    terminateApp();
}

void QVScanController::terminateApp()
{
    if (!m_pUIController)
        return;
    m_pUIController->closeAllSheetWindow();
    m_pUIController->terminateApplication();
}

// Takes ownership; without a UI controller the preview is destroyed on return.
void QVScanController::addScanPreviewImage(std::unique_ptr<QVScanPreview> preview)
{
    if (m_pUIController)
        m_pUIController->addScanPreviewImage(std::move(preview));
}

} // namespace qv
