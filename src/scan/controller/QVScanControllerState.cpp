// The switch of the active device, the small state accessors and the occupancy
// predicates. The predicates run on any thread without a lock: each reads a slot pointer
// once and then that object's flags.
#include "scan/controller/QVScanController.h"

#include "core/services/UIControllerServices.h"
#include "settings/NConfigMethods.h"

namespace qv {

namespace {

// Hardware types for which the cloud predicates look at the cloud flags at all: 18 or 156 passes,
// while 20 or 40 makes them answer false whatever the flags say.
bool CloudCapable(int type)
{
    return (type >= 16 && type <= 19) || (type >= 32 && type <= 39) || type == 156 || type == 172;
}

// The slot-1 object when it is open, else null.
QVDevCtl* OpenOrNull(QVDevCtl* dev)
{
    return dev && dev->m_bDeviceCreated ? dev : nullptr;
}

// Needs a non-null device; the callers test the pointer first. Type 32 with connect type 2 fails
// here, so only connect type 1 counts.
bool UsbMobileModel(const QVDevCtl* dev)
{
    return dev->m_iConnectType == 1 && (dev->m_ucHardWareType == 16 || dev->m_ucHardWareType == 32);
}

// Types that changeActiveDevice looks for in slot 1: 16 and 32 pass, while 40 belongs to slot 2
// and is handled apart.
bool Slot1Type(int type)
{
    return (type >= 0 && type <= 2) || (type >= 10 && type <= 16) || (type >= 20 && type <= 23) ||
           (type >= 30 && type <= 32);
}

} // namespace

// Returns 0 after a switch, 3 when the type has no slot or its slot is empty, closed or holds
// another model, and 162 when the slot-1 device is occupied. The global device pointer and
// m_ucHardWareType change together, and only on 0.
uint16_t QVScanController::changeActiveDevice(int32_t hardwareType)
{
    constexpr uint16_t kNotThere = 3, kOccupied = 162;
    QVDevCtl* dev = nullptr;
    if (Slot1Type(hardwareType))
        dev = m_DeviceCtl;
    else if (hardwareType == 40)
        dev = m_DeviceCtl2;
    else
        return kNotThere;
    if (!dev || dev->m_ucHardWareType != hardwareType)
        return kNotThere;

    uint16_t result = 0;
    // The occupancy predicates look at slot 1, so type 40, which sits in slot 2, skips them.
    if (!dev->m_bDeviceCreated)
        result = kNotThere;
    else if (hardwareType != 40 && (isMobileOccupy() || isDeviceQvCloudOccupied()))
        result = kOccupied;
    else {
        g_pobjActiveDeviceCtl = dev;
        m_ucHardWareType = dev->m_ucHardWareType;
    }
    // The configuration call also runs for a closed or occupied device; only the early returns
    // skip it. Value 101 is saved on success alone: 0 for a slot-1 type, 1 for type 40.
    if (m_pUIController) {
        settings::NConfigMethods::ChangeConfigWithDevice(uint8_t(m_pUIController->getScanIntValueWithType(0)));
        if (result == 0)
            m_pUIController->saveIntValueForMainConfigValue(hardwareType >= 40 ? 1 : 0, 101);
    }
    return result;
}

// Adds the active device's sheet index to the running total: 10 counted and index 3 give 13. The
// index is not reset here, so a second call adds it again.
void QVScanController::flushScanPapeNumber()
{
    if (m_bCombineIMFRFileErr)
        return;
    if (QVDevCtl* dev = g_pobjActiveDeviceCtl)
        m_ulScannedPaperCount += int32_t(dev->m_ulSheetImgIndex);
}

int QVScanController::getScannnerConnectStatusUSBorWIFI()
{
    QVDevCtl* dev = OpenOrNull(m_DeviceCtl);
    return dev ? dev->m_iConnectType : 0;
}

// Unlike the method above, this reports the connect type of a closed device too.
int QVScanController::slot1ConnectType()
{
    QVDevCtl* dev = m_DeviceCtl;
    return dev ? dev->m_iConnectType : 0;
}

void QVScanController::occourIMFRErr()
{
    m_bScanCanceled = true;
    if (QVDevCtl* dev = g_pobjActiveDeviceCtl)
        m_ulScannedPaperCount += int32_t(dev->m_ulSheetImgIndex);
}

// Status 1 to 5 passes even during a scan, 0 only while none runs. The status is read once so that
// both tests judge the same value.
bool QVScanController::checkManagerStatusCanExecUSBError()
{
    const int status = m_iMonitorStatusSnapshot;
    return (status >= 1 && status <= 5) || (status == 0 && !m_bScanOrProcessing);
}

// Mode 1 selects book correction, mode 0 multi correction, and each switches the other off; any
// other mode leaves the settings alone.
void QVScanController::setCropModeForQVCrop(int32_t mode)
{
    QV_SCANNING_SETTING& s = m_ScanningSettingForQVCrop;
    if (mode == 1) {
        // Correction setting 2 acts in mode 1, setting 1 in mode 0, and 3 in both. The flag is
        // only raised here, so a value of 1 set earlier stays.
        if (s.iContentsCorrection == 2 || s.iContentsCorrection == 3)
            s.iDoContentsCorrection = 1;
        s.iBookPreCorrection = 1;
        s.iMultiPreCorrection = 0;
        // Divide type 2 gives 4, 1 gives 3, anything else 2. The other mode yields 0 or 1, so the
        // number also tells the modes apart.
        s.iCropModeForPlist = s.iBookDivideType == 2 ? 4 : s.iBookDivideType == 1 ? 3 : 2;
    } else if (mode == 0) {
        if (s.iContentsCorrection == 1 || s.iContentsCorrection == 3)
            s.iDoContentsCorrection = 1;
        s.iMultiPreCorrection = 1;
        s.iBookPreCorrection = 0;
        s.iCropModeForPlist = s.iMultiCrop == 1 ? 1 : 0;
    }
}

// Types 0 to 29 and 150 to 169 give the remembered type, or the settings' scan mode while that is
// 0; other types, such as 40, give 2.
uint32_t QVScanController::getLastScanType()
{
    const int type = m_ucHardWareType;
    if ((type >= 0 && type <= 29) || (type >= 150 && type <= 169))
        return m_lastScanType != 0 ? m_lastScanType : uint32_t(m_ScanningSettingForQVCrop.iScanMode);
    return 2;
}

bool QVScanController::isTimerScan()
{
    return m_enumScanMode == 1 && m_ucHardWareType >= 40 && m_ucHardWareType <= 149;
}

// An open slot-1 device decides alone; the separate Wi-Fi flag counts only while the slot is empty
// or closed.
bool QVScanController::isMobileOccupy()
{
    if (QVDevCtl* dev = OpenOrNull(m_DeviceCtl))
        return UsbMobileModel(dev) && dev->m_bOccupied;
    return m_bIsMobileOccupyOfWifi;
}

bool QVScanController::isWIFIOccupy()
{
    QVDevCtl* dev = OpenOrNull(m_DeviceCtl);
    return dev && UsbMobileModel(dev) && dev->m_bOccupiedByWifi && dev->m_bOccupied;
}

bool QVScanController::isToolOccupy()
{
    if (QVDevCtl* dev = OpenOrNull(m_DeviceCtl))
        return UsbMobileModel(dev) && dev->m_bOccupiedByTool && dev->m_bOccupied;
    return m_bIsToolOccupyOfWifi;
}

bool QVScanController::isQvCloudToolOccupy()
{
    if (QVDevCtl* dev = OpenOrNull(m_DeviceCtl))
        return dev->m_iConnectType == 1 && CloudCapable(dev->m_ucHardWareType) && dev->m_bOccupiedByCloudTool &&
               dev->m_bOccupiedByTool && dev->m_bOccupied;
    return m_bIsQvCloudToolOccupyOfWiFi;
}

bool QVScanController::isDeviceQvCloudEnabledIgnorOccupied()
{
    QVDevCtl* dev = OpenOrNull(m_DeviceCtl);
    return dev && CloudCapable(dev->m_ucHardWareType) && dev->m_bCloudEnabled;
}

bool QVScanController::isDeviceQvCloudOccupied()
{
    QVDevCtl* dev = OpenOrNull(m_DeviceCtl);
    return dev && CloudCapable(dev->m_ucHardWareType) && dev->m_bOccupiedByCloud;
}

bool QVScanController::isDeviceQvCloudEnabled()
{
    QVDevCtl* dev = OpenOrNull(m_DeviceCtl);
    return dev && CloudCapable(dev->m_ucHardWareType) && !isMobileOccupy() && dev->m_bCloudEnabled;
}

// Acts only for an open type 32 device with connect type 2. The reset below has the same
// condition, so it leaves the flag alone once that device is closed.
void QVScanController::setErrorContinueScan()
{
    QVDevCtl* dev = OpenOrNull(m_DeviceCtl);
    if (dev && dev->m_iConnectType == 2 && dev->m_ucHardWareType == 32)
        m_bErrorContinueScan = true;
}

void QVScanController::resetErrorContinueScan()
{
    QVDevCtl* dev = OpenOrNull(m_DeviceCtl);
    if (dev && dev->m_iConnectType == 2 && dev->m_ucHardWareType == 32)
        m_bErrorContinueScan = false;
}

QVUSBDriver* QVScanController::usbDriver(int slot)
{
    return slot == 1 ? m_usbDriver.get() : slot == 2 ? m_usbDriver2.get() : nullptr;
}

QVDevCtl* QVScanController::deviceCtl(int slot)
{
    return slot == 1 ? m_DeviceCtl.load() : slot == 2 ? m_DeviceCtl2.load() : nullptr;
}

uint32_t QVScanController::connectingDeviceLocationID(int slot)
{
    return slot == 1 ? m_uiConnectingDeviceLocationID.load()
                     : slot == 2 ? m_uiConnectingDeviceLocationID2.load() : 0;
}

// Null is tested first because an empty slot is null too, and a null device would otherwise match
// it.
int QVScanController::SlotOf(const QVDevCtl* device)
{
    if (!device)
        return 0;
    return device == m_DeviceCtl ? 1 : device == m_DeviceCtl2 ? 2 : 0;
}

// Slot 1 counts only when open and unoccupied, slot 2 whenever open, so an occupied slot 1 beside
// an open slot 2 still gives true.
void QVScanController::RecomputeDeviceConnected()
{
    QVDevCtl* one = OpenOrNull(m_DeviceCtl);
    const bool slot1 = one && !isMobileOccupy() && !isDeviceQvCloudOccupied();
    m_IsDeviceConnected = slot1 || OpenOrNull(m_DeviceCtl2) != nullptr;
}

} // namespace qv
