// Device attach and detach: which class serves a scanner that comes up, its object in
// slot 1 (sheet-fed) or slot 2 (overhead), the open with its retries, the several-scanners
// and in-use errors, the report to the UI coordinator and the hand-over to the cloud
// service. Main thread; the object swap runs under g_Lock, the open outside it.
#include "scan/devices/DeviceLockSupport.h"
#include "scan/controller/QVScanController.h"

#include <algorithm>
#include <cstdio>

#include "core/services/UIControllerServices.h"
#include "devicectl/DevCtlLog.h"
#include "devicectl/ProductTable.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "drivers/cmdblock/QVDevCtlJ840.h"
#include "drivers/cmdblock/QVDevCtlJ860.h"
#include "drivers/escape/QVDevCtlJ2460i.h"
#include "drivers/j2180/QVDevCtlJ2180.h"
#include "drivers/overhead/QVDevCtlW730.h"
#include "drivers/overhead/QVDevCtl_Camera.h"
#include "platform/camera/CameraSource.h"
#include "platform/clock/Clock.h"

namespace qv {

// Returns a copy made under the lock, because DeviceArrival rewrites the string after an open: the
// file name when the open failed, an empty string when it succeeded.
std::string QVScanController::missingFirmwareFile() const
{
    std::lock_guard guard(m_missingFirmwareLock);
    return m_strMissingFirmwareFile;
}

namespace {

constexpr uint32_t kErrMultiDevice = 0xD0010002;
constexpr uint32_t kErrDeviceTimeOut = 0xD00400A0;
constexpr uint32_t kErrDeviceInUse = 0xD00400A1;
constexpr uint32_t kErrInUseKT900 = 0xD00400A3;
constexpr uint32_t kErrInUseKT300 = 0xD00400A5;
// A nonzero answer of CreateDevice that is no failure in itself, so DeviceArrival has to test for
// it before the branch that treats other nonzero results as errors.
constexpr uint32_t kFirmwareDownloaded = 0x10009;
// Saved USB errors of the last open: the device vanished or could not be served now.
constexpr uint32_t kUsbNoResources = 0xE00002BE;
// Together with kUsbNotResponding this marks a scanner that left the bus during its open.
// DeviceArrival then ends without an error message, since the user has nothing to act on.
constexpr uint32_t kUsbNoDevice = 0xE00002C0;
constexpr uint32_t kUsbNotResponding = 0xE00002ED;
constexpr uint16_t kOverheadId = 0x128E;
// Counts the first open too, so at most five retries follow, with 5 x 500 ms = 2.5 s of waiting on
// the main thread.
constexpr int kOpenTries = 6;
constexpr int kOpenRetryMs = 500;

// Tests hardware types, not product ids: 35 passes, while 40, the overhead scanner's type, does
// not and so never goes to the cloud service.
bool CloudCapable(int type)
{
    return (type >= 16 && type <= 19) || (type >= 32 && type <= 39) || type == 156 || type == 172;
}

// Used for the log text only. The switch has no default, so a compiler that warns about unhandled
// enumerators points here when a device class is added; a value outside the enumeration gives "?".
const char* ClassName(QVDeviceClass c)
{
    switch (c) {
    case QVDeviceClass::k7342: return "QVDevCtl7342";
    case QVDeviceClass::kJ840: return "QVDevCtlJ840";
    case QVDeviceClass::kJ860: return "QVDevCtlJ860";
    case QVDeviceClass::kJ620: return "QVDevCtlJ620";
    case QVDeviceClass::kJ2460: return "QVDevCtlJ2460";
    case QVDeviceClass::kJ2460i: return "QVDevCtlJ2460i";
    case QVDeviceClass::kJ2180: return "QVDevCtlJ2180";
    case QVDeviceClass::kJ3960: return "QVDevCtlJ3960";
    case QVDeviceClass::kW730: return "QVDevCtlW730";
    }
    return "?";
}

// The built-in factory, used when m_env supplies no makeDevice. A null answer means the class is
// not served, and DeviceArrival then leaves the scanner alone instead of reporting an error.
std::unique_ptr<QVDevCtl> MakeServedDevice(QVDeviceClass c, uint16_t productId)
{
    switch (c) {
    case QVDeviceClass::k7342: return std::make_unique<QVDevCtl7342>();
    case QVDeviceClass::kJ840: return std::make_unique<QVDevCtlJ840>();
    case QVDeviceClass::kJ860: return std::make_unique<QVDevCtlJ860>();
    case QVDeviceClass::kJ620: return std::make_unique<QVDevCtlJ620>();
    case QVDeviceClass::kJ2460: return std::make_unique<QVDevCtlJ2460>();
    case QVDeviceClass::kJ2460i: return std::make_unique<QVDevCtlJ2460i>();
    case QVDeviceClass::kJ3960: {
        // One class for the kT900 and the kT300: the product id picks the model's steps.
        auto dev = std::make_unique<QVDevCtlJ3960>();
        dev->setProductID(productId);
        return dev;
    }
    case QVDeviceClass::kJ2180: return std::make_unique<QVDevCtlJ2180>(); // the J2180 and J2180i
    case QVDeviceClass::kW730: {
        // The overhead scanner's camera is the process's (none: its camera is never in order).
        auto dev = std::make_unique<QVDevCtlW730>();
        if (platform::camera::CameraDevice* camera = platform::camera::GetCameraDevice())
            dev->SetCamera(std::make_unique<overhead::QVDevCtl_Camera>(*camera));
        return dev;
    }
    default: return nullptr;
    }
}

} // namespace

// Hands out the owning pointer by reference so DeviceArrival can replace the object in place.
// There is one object per class, and the slots and g_pobjActiveDeviceCtl hold only raw pointers to
// it, so these must be cleared before the owner is reassigned. The last return only serves values
// outside the enumeration.
std::unique_ptr<QVDevCtl>& QVScanController::OwnerOf(QVDeviceClass c)
{
    switch (c) {
    case QVDeviceClass::k7342: return m_7342DevCtl;
    case QVDeviceClass::kJ840: return m_J840DevCtl;
    case QVDeviceClass::kJ860: return m_J860DevCtl;
    case QVDeviceClass::kJ620: return m_J620DevCtl;
    case QVDeviceClass::kJ2460: return m_J2460DevCtl;
    case QVDeviceClass::kJ2460i: return m_J2460iDevCtl;
    case QVDeviceClass::kJ2180: return m_J2180DevCtl;
    case QVDeviceClass::kJ3960: return m_J3960DevCtl;
    case QVDeviceClass::kW730: return m_W730DevCtl;
    }
    return m_7342DevCtl;
}

// An unknown product gives -1, which equals no real hardware type, so comparisons with it simply
// fail.
int QVScanController::getDeviceType(uint16_t productId)
{
    const QVProductRow* row = FindProduct(productId);
    return row ? row->hardwareType : -1;
}

// True means the arriving scanner must be refused. A sheet-fed scanner conflicts with one that is
// open in slot 1 or handed to the cloud service; an open overhead scanner does not count against
// it. An overhead scanner conflicts with another open one and with certain types in slot 1.
// DeviceArrival calls this under g_Lock, before the slots change.
bool QVScanController::checkIsMultiDevConnected(uint16_t productId)
{
    switch (productId) {
    // These products are accepted whatever else is connected.
    case 0x1096: case 0x10E6: case 0x10F2: case 0x10FE: case 0x1135:
        return false;
    default:
        break;
    }
    QVDevCtl* one = m_DeviceCtl;
    const bool slot1Open = IsDeviceOpen(one);
    if (productId == kOverheadId) {
        if (IsDeviceOpen(m_DeviceCtl2))
            return true;
        // A closed object can still stand in slot 1 after a release. It counts only while the
        // cloud service has the scanner, which a nonzero location id shows.
        if (!one || (!slot1Open && m_uiQvCloudDevLocationID == 0))
            return false;
        // Only these older pairings exclude each other: with type 16 open in slot 1 the overhead
        // scanner is accepted beside it, with type 10 it is refused.
        const int t = one->m_ucHardWareType;
        return t == 0 || t == 1 || t == 2 || t == 10 || t == 12;
    }
    if (!FindProduct(productId))
        return false;
    return slot1Open || m_uiQvCloudDevLocationID != 0;
}

// Gives 2 when both slots are open and 1 otherwise, never 0, because the result is stored in
// m_bIsMultiDevError, where 0 stands for no error.
int32_t QVScanController::checkIsTwoOrThreeDev()
{
    return IsDeviceOpen(m_DeviceCtl) && IsDeviceOpen(m_DeviceCtl2) ? 2 : 1;
}

// Closes the device while it is still registered, then takes it out of the registry. The object
// itself is not destroyed here but stays with its owner pointer, which is why callers may read its
// type and status afterwards. An empty slot is left as it is.
void QVScanController::ReleaseSlot(int slot)
{
    std::lock_guard lock(*g_Lock); // no poll may hold the device while it goes
    QVDevCtl* dev = slot == 1 ? m_DeviceCtl.load() : m_DeviceCtl2.load();
    if (!dev)
        return;
    if (IsDeviceOpen(dev))
        dev->ReleaseDevice();
    DeviceRegistry().Detach(uint8_t(slot));
    RecomputeDeviceConnected();
    if (slot == 1) {
        // Zero marks the slot as having no location. Whoever still needs the old value must read
        // it before the release, as deviceChangeForQvCloud does.
        m_uiConnectingDeviceLocationID = 0;
        const int t = dev->m_ucHardWareType;
        if (m_pUIController && m_pUIController->getScanIntValueWithType(11) == 7 && !(t >= 30 && t <= 32))
            m_bManipulateWndDeviceTurnOff = true;
    } else {
        m_uiConnectingDeviceLocationID2 = 0;
    }
}

// The gate before DeviceArrival and DeviceRemoval. Arrivals that come at a bad moment are put off
// by setting m_bIsNeedDoDeviceChangeByManyScanner and answering 0, so 0 does not mean that the
// scanner was taken. Removals skip these tests, because a device that has gone must be released in
// any case.
uint32_t QVScanController::deviceChangeUsbObject(bool added, QVUSBDriver* driver)
{
    if (!driver)
        return kQVErrGeneral;
    const uint16_t productId = driver->m_usProductID;
    if (added) {
        const int windowType = m_pUIController ? m_pUIController->getScanIntValueWithType(11) : 0;
        if (windowType == 25 || !checkCanDeviceAdd()) {
            m_bIsNeedDoDeviceChangeByManyScanner = true;
            return 0;
        }
        if (m_bDoBatchStarting) {
            QVDevCtl* active = g_pobjActiveDeviceCtl;
            // While a batch is starting, an arrival goes on only if there is no active device, or
            // if the active one is closed, of the same hardware type and not of connect type 2.
            // This lets the batch's own scanner return but no other take its place.
            if (active && (IsDeviceOpen(active) || active->m_ucHardWareType != getDeviceType(productId) ||
                           active->m_iConnectType == 2)) {
                DevCtlTextLog(3,
                              "The device is different from the last device in scan status,so device cann't be "
                              "connected\n",
                              "QVScanController::deviceChange");
                m_bIsNeedDoDeviceChangeByManyScanner = true;
                return 0;
            }
        }
        // Once the several-scanners error stands, each further arrival repeats the message and is
        // not opened.
        if (m_bIsMultiDevError == 1 || m_bIsMultiDevError == 2) {
            m_bIsMultiDevError = 2;
            SendNotificationErrorCodeToMonitor(kErrMultiDevice, 1);
            return 0;
        }
        m_bIsDevicePowerOff = false;
        m_bIsDeviceSleep = false;
        if (m_pUIController && m_pUIController->appExitError())
            return kQVErrGeneral;
    }
    if (m_bIsNeedShowDeviceSleepingAlert && driver->m_bRemoving)
        m_bIsNeedShowDeviceSleepingAlert = false;

    const int status = m_pUIController ? m_pUIController->getMonitorStatus() : 0;
    if (!m_bCurrentUser && status != 6) {
        // Another user's session is in front: a removal is bookkept quietly, nothing else.
        if (added || !(m_IsDeviceConnected || isMobileOccupy() || isDeviceQvCloudOccupied()))
            return 0;
        const uint32_t location = driver->m_ulLocationID;
        int slot = location == m_uiConnectingDeviceLocationID ? 1 : location == m_uiConnectingDeviceLocationID2 ? 2 : 0;
        if (slot == 0)
            return 0;
        QVDevCtl* dev = slot == 1 ? m_DeviceCtl.load() : m_DeviceCtl2.load();
        // Must come before ReleaseSlot. The cast passes over types 30 to 32 whose class holds no
        // A3 sheet, and during a scan the image is left alone.
        if (slot == 1 && dev && dev->m_ucHardWareType >= 30 && dev->m_ucHardWareType <= 32 && !dev->m_bScanning)
            if (auto* holder = dynamic_cast<QVA3SheetHolder*>(dev))
                holder->DeleteLastScannedA3SheetImageWhenStopScan();
        ReleaseSlot(slot);
        if (m_pUIController && dev)
            m_pUIController->deviceChange(dev->m_ucHardWareType, false, dev->m_iDeviceStatus);
        m_bIsDevicePowerOff = true;
        return 0;
    }
    return added ? DeviceArrival(driver) : DeviceRemoval(driver);
}

// Finds the slot by USB location, since the product id cannot tell which slot the device was in. A
// location that belongs to neither slot, such as that of a refused scanner, leaves leftType at -1,
// and Report then takes the type from the product id.
uint32_t QVScanController::DeviceRemoval(QVUSBDriver* driver)
{
    const uint32_t location = driver->m_ulLocationID;
    // The report names the device that left: the transport's product id may be that of a
    // later arrival that was refused on the same transport.
    int leftType = -1;
    // Zero is the value of an empty slot, so a driver without a location must not be matched
    // against it.
    if (location != 0 && location == m_uiConnectingDeviceLocationID) {
        QVDevCtl* dev = m_DeviceCtl;
        if (dev && dev->m_ucHardWareType >= 30 && dev->m_ucHardWareType <= 32 && !dev->m_bScanning)
            if (auto* holder = dynamic_cast<QVA3SheetHolder*>(dev))
                holder->DeleteLastScannedA3SheetImageWhenStopScan();
        leftType = dev ? dev->m_ucHardWareType : -1;
        ReleaseSlot(1);
    } else if (location != 0 && location == m_uiConnectingDeviceLocationID2) {
        QVDevCtl* dev = m_DeviceCtl2;
        leftType = dev ? dev->m_ucHardWareType : -1;
        ReleaseSlot(2);
    }
    RecomputeDeviceConnected();
    m_bIsDevicePowerOff = true;
    return Report(false, driver->m_usProductID, leftType);
}

// Runs in three stages: under g_Lock it checks for conflicts and swaps the new object into its
// slot; without the lock it opens the device; then it records type and location and offers the
// scanner to the UI or the cloud service. g_Lock is let go before FinalEnd and ErrorEnd, as the
// latter reaches ReleaseSlot, which takes it again.
uint32_t QVScanController::DeviceArrival(QVUSBDriver* driver)
{
    const uint16_t productId = driver->m_usProductID;
    const uint32_t location = driver->m_ulLocationID;
    StopWifiForUsbArrival(productId);
    std::unique_lock lock(*g_Lock);
    const QVProductRow* row = FindProduct(productId);
    if (!row) {
        lock.unlock();
        FinalEnd(productId);
        return kQVErrGeneral;
    }
    if (checkIsMultiDevConnected(productId)) {
        lock.unlock();
        return ErrorEnd(kErrMultiDevice, productId);
    }

    QVDevCtl* created = nullptr;
    QVDevCtl* active = g_pobjActiveDeviceCtl;
    // Read before the swap, because the active object may be the one about to be destroyed. The
    // new object continues with this image index: after index 12 it also starts from 12.
    const uint32_t sheets = active ? active->m_ulSheetImgIndex : 0;
    // Drops the class's previous object, first taking it out of the slot and the active device.
    auto retire = [&](QVDevCtl* old) {
        if (!old)
            return;
        // Without this the global would point to a destroyed object, and the test further down
        // would not make the new object the active one.
        if (g_pobjActiveDeviceCtl == old)
            g_pobjActiveDeviceCtl = nullptr;
        for (int s = 1; s <= 2; ++s) {
            std::atomic<QVDevCtl*>& slot = s == 1 ? m_DeviceCtl : m_DeviceCtl2;
            if (slot == old) {
                slot = nullptr;
                DeviceRegistry().Detach(uint8_t(s));
            }
        }
    };
    // Built before the old object is retired, so a class that is not served returns with owner and
    // slots unchanged.
    std::unique_ptr<QVDevCtl> made = m_env.makeDevice ? m_env.makeDevice(row->deviceClass, productId)
                                                      : MakeServedDevice(row->deviceClass, productId);
    if (!made) {
        // A class this application does not serve yet: the scanner is left alone.
        char text[96];
        std::snprintf(text, sizeof text, "Product 0x%04X needs the device class %s, which is not available",
                      productId, ClassName(row->deviceClass));
        DevCtlTextLog(3, text, "QVScanController::deviceChange");
        return 0;
    }
    std::unique_ptr<QVDevCtl>& owner = OwnerOf(row->deviceClass);
    // The order matters: the assignment that follows destroys the previous object, so no slot may
    // still point to it.
    retire(owner.get());
    owner = std::move(made);
    created = owner.get();
    created->m_ulSheetImgIndex = sheets;
    // Each slot has its own transport, which lets an overhead and a sheet-fed scanner be open at
    // the same time.
    QVUSBDriver* transport = row->slot == 2 ? m_usbDriver2.get() : m_usbDriver.get();
    // On failure the new object stays with its owner but enters no slot, so neither the button
    // poll nor a removal will find it there.
    if (QVResult rc = created->Initialize(transport); rc != 0) {
        lock.unlock();
        FinalEnd(productId);
        return rc;
    }
    const uint8_t slot = row->slot;
    (slot == 1 ? m_DeviceCtl : m_DeviceCtl2) = created;
    DeviceRegistry().Attach(slot, created);
    // A scanner that arrives beside an active one does not take over; the controller's
    // m_ucHardWareType keeps describing the active device.
    if (!g_pobjActiveDeviceCtl) {
        g_pobjActiveDeviceCtl = created;
        m_ucHardWareType = row->hardwareType;
    }
    OnScannerInSlot();
    lock.unlock();

    // The open runs outside g_Lock, under the device's own lock.
    QVResult rc = created->CreateDevice();
    // Kept from the first open, and the branches below judge by it. It tells a scanner that left
    // the bus from one that is present but fails.
    const uint32_t saved = created->m_ulLastUSBError;
    {
        std::lock_guard guard(m_missingFirmwareLock);
        m_strMissingFirmwareFile = rc != 0 ? created->m_strMissingFirmwareFile : std::string();
    }
    auto failed = [&](std::vector<uint32_t>& list) {
        list.push_back(location);
        if (m_pUIController)
            m_pUIController->setMonitorStatus(7);
    };
    if (rc == kFirmwareDownloaded) {
        // After a firmware download the scanner is expected to drop off the bus, so these values
        // are normal here; another saved error is reported as a time-out.
        if (saved == 0 || saved == kUsbNoDevice || saved == kUsbNotResponding) {
            FinalEnd(productId); // the scanner comes back on the bus with its new firmware
            return 0;
        }
        failed(m_arrLcocationIDError);
        SendNotificationErrorCodeToMonitor(kErrDeviceTimeOut, 1);
        return FinalEnd(productId);
    }
    if (rc == kQVErrDeviceOpenFailed) {
        if (saved == kUsbNoResources || saved == kUsbNoDevice || saved == kUsbNotResponding)
            return 0;
        // Starts at 1 because the open above was the first try: attempts 1 to 5 each wait and open
        // again, until one returns 0.
        for (int attempt = 1; attempt < kOpenTries && rc != 0; ++attempt) {
            platform::SleepMs(kOpenRetryMs);
            rc = created->CreateDevice();
        }
        if (rc != 0) {
            // The entry also affects later arrivals: while the list is not empty, a scanner that
            // opens well is released again further down.
            failed(m_arrLcocationIDOtherUsedError);
            return ErrorEnd(kErrDeviceInUse, productId);
        }
    } else if (rc == kQVErrDeviceAlreadyOpen) {
        if (m_pUIController)
            m_pUIController->setMonitorStatus(7);
        if (m_bIsMultiDevError == 0)
            m_bIsMultiDevError = checkIsTwoOrThreeDev();
        return ErrorEnd(kErrMultiDevice, productId);
    } else if (rc != 0) {
        // Unlike the open-failed branch, kUsbNoResources is not passed over here but reported as a
        // time-out.
        if (saved == kUsbNoDevice || saved == kUsbNotResponding)
            return 0;
        failed(m_arrLcocationIDError);
        SendNotificationErrorCodeToMonitor(kErrDeviceTimeOut, 1);
        return FinalEnd(productId);
    }

    if (!m_arrLcocationIDOtherUsedError.empty()) {
        // Some device is in use by another computer: this one is not taken either.
        ReleaseSlot(slot);
        if (m_pUIController)
            m_pUIController->setMonitorStatus(7);
        return ErrorEnd(kErrDeviceInUse, productId);
    }
    {
        // The system-power thread reads them under g_Lock once the slot holds the device.
        std::lock_guard relock(*g_Lock);
        created->m_ucHardWareType = row->hardwareType;
        // Marks a USB connection. ErrorEnd releases the scanner in slot 1 only when it finds this
        // value.
        created->m_iConnectType = 1;
    }
    (slot == 2 ? m_uiConnectingDeviceLocationID2 : m_uiConnectingDeviceLocationID) = location;
    // A connect that goes on off the main thread ends before the scanner is offered: the
    // J2180's calibration, which needs the slot empty (a sheet put in at "ready" then
    // scans), and the HW400's shading maps, read from their cache file or the device.
    const QVDeviceRef ref = DeviceRegistry().RefOf(created);
    // offer may run on a later turn, when the object could already be replaced, so it captures
    // plain values and a registry reference instead of the created pointer.
    const uint8_t type = row->hardwareType;
    auto offer = [this, ref, location, productId, type]() -> uint32_t {
        // The scanner may have gone, or another taken its slot, while its connect went on.
        const uint32_t at = ref.slot == 2 ? m_uiConnectingDeviceLocationID2 : m_uiConnectingDeviceLocationID;
        // ReleaseSlot sets the location to 0, so the comparison also catches a slot that was
        // released in between.
        if (!IsDeviceOpen(DeviceRegistry().Resolve(ref)) || at != location)
            return 0;
        RecomputeDeviceConnected();
        // A cloud-capable scanner is not reported as connected but handed over. The argument is
        // false because deviceChangeForQvCloud does nothing for true.
        if (CloudCapable(type) && m_DeviceCtl && isDeviceQvCloudEnabled() && m_pUIController &&
            m_pUIController->getQvCloudMode() == 1)
            return deviceChangeForQvCloud(false, type);
        return Report(true, productId);
    };
    const auto whenConnectEnds = [created](std::function<void()> done) {
        // True means the connect is still going on and done will be called later; false means
        // nothing is pending and the caller offers the scanner at once.
        if (auto* j2180 = dynamic_cast<QVDevCtlJ2180*>(created))
            return j2180->WhenConnectEnds(std::move(done));
        if (auto* w730 = dynamic_cast<QVDevCtlW730*>(created))
            return w730->WhenConnectEnds(std::move(done));
        return false;
    };
    // The end may come on another thread, so offer is posted to the main thread. The UI's answer
    // is then no longer available to the caller, who gets 0.
    if (whenConnectEnds([this, offer] { PostToMain([offer] { offer(); }); }))
        return 0;
    return offer();
}

// A hardwareType of 0 or more overrides the type derived from productId. Callers run
// RecomputeDeviceConnected first, because the firmware tool is considered only while
// m_IsDeviceConnected is set.
uint32_t QVScanController::Report(bool added, uint16_t productId, int hardwareType)
{
    const int type = hardwareType >= 0 ? hardwareType : getDeviceType(productId);
    bool connect = added;
    // While a mobile device or the cloud service occupies these models, the UI is told they are
    // not connected although they arrived on USB.
    if (added && (productId == 0x132B || productId == 0x13F4) && (isMobileOccupy() || isDeviceQvCloudOccupied()))
        connect = false;
    // The firmware-update tool: not for the scanners found at start-up (the start-up has its
    // own check), only for those that come and go while the watcher runs.
    if (m_IsDeviceConnected && m_bIsUSBInit &&
        (productId == kOverheadId || productId == 0x132B || productId == 0x13F4) && isLaunchFirmupdateTool(productId))
        launchFirmupdateTool(productId);
    if (added && productId != kOverheadId) {
        m_bIsMobileOccupyOfWifi = false;
        m_bIsToolOccupyOfWifi = false;
        m_bIsQvCloudToolOccupyOfWiFi = false;
    }
    QVDevCtl* one = m_DeviceCtl;
    uint32_t answer = 0;
    if (m_pUIController)
        answer = m_pUIController->deviceChange(type, connect, one ? one->m_iDeviceStatus : 1);
    // The status is handed to the UI once and then returns to 1, so a special status does not
    // colour the next report.
    if (one)
        one->m_iDeviceStatus = 1;
    if (!added)
        RestartWifiAfterUsb(productId);
    if (added && (type == 16 || type == 23 || type == 32 || type == 40) && m_pUIController)
        m_pUIController->setAutoSleepWhenDeviceConnect(type);
    return answer;
}

// Closes not just the arriving scanner but the open ones in both slots, except one in slot 1 that
// is not connected by USB, and tells the UI about each. The error reaches the user through the
// monitor; the return value is FinalEnd's 0.
uint32_t QVScanController::ErrorEnd(uint32_t code, uint16_t productId)
{
    // Counted before the releases below, after which the result could no longer be 2.
    if (code == kErrMultiDevice && m_bIsMultiDevError == 0)
        m_bIsMultiDevError = checkIsTwoOrThreeDev();
    if (m_pUIController)
        m_pUIController->setMonitorStatus(7);
    auto releaseAndReport = [&](int slot) {
        QVDevCtl* dev = slot == 1 ? m_DeviceCtl.load() : m_DeviceCtl2.load();
        ReleaseSlot(slot);
        if (m_pUIController)
            m_pUIController->deviceChange(dev->m_ucHardWareType, false, dev->m_iDeviceStatus);
    };
    if (QVDevCtl* one = m_DeviceCtl; IsDeviceOpen(one) && one->m_iConnectType == 1)
        releaseAndReport(1);
    if (IsDeviceOpen(m_DeviceCtl2))
        releaseAndReport(2);
    // With slot 1 closed by now, this call reaches the last branch of deviceChangeForQvCloud,
    // which clears the cloud location.
    if (m_uiQvCloudDevLocationID != 0) {
        QVDevCtl* one = m_DeviceCtl;
        deviceChangeForQvCloud(false, one ? one->m_ucHardWareType : 0);
    }
    m_bIsDevicePowerOff = true;
    if (code == kErrMultiDevice) {
        SendNotificationErrorCodeToMonitor(kErrMultiDevice, 1);
    } else {
        m_bDevOtherUsedErrOccur = true;
        const int type = getDeviceType(productId);
        // The general in-use code is narrowed by model: type 16 and type 32 have codes of their
        // own, other types keep the general one.
        SendNotificationErrorCodeToMonitor(type == 16 ? kErrInUseKT900 : type == 32 ? kErrInUseKT300 : kErrDeviceInUse,
                                           1);
    }
    return FinalEnd(productId);
}

// The common end of an arrival that did not succeed. It returns 0 because the event has been dealt
// with; callers that need to pass on an error return their own code.
uint32_t QVScanController::FinalEnd(uint16_t productId)
{
    RestartWifiAfterUsb(productId);
    RecomputeDeviceConnected();
    return 0;
}

// Has two steps, told apart by whether slot 1 is open. An open USB scanner is released and its
// location moves to m_uiQvCloudDevLocationID; a call with the slot closed sets that location to 0
// and reports the scanner as disconnected. For example, location 5 goes from
// m_uiConnectingDeviceLocationID to the cloud id, and the next call clears it.
uint32_t QVScanController::deviceChangeForQvCloud(bool connected, uint8_t hardwareType)
{
    QVDevCtl* one = m_DeviceCtl;
    // The nonzero location in this test lets a hand-over that has begun be ended even after the
    // cloud service was disabled.
    if (!one || !CloudCapable(hardwareType) || !(isDeviceQvCloudEnabled() || m_uiQvCloudDevLocationID != 0) ||
        !m_pUIController || m_pUIController->getQvCloudMode() != 1 || connected || isMobileOccupy())
        return 0;
    if (IsDeviceOpen(one)) {
        if (one->m_iConnectType == 2)
            return WifiCloudHandOver(hardwareType);
        const uint32_t location = m_uiConnectingDeviceLocationID;
        ReleaseSlot(1);
        // From here on checkIsMultiDevConnected still counts the scanner as present, although its
        // slot is closed.
        m_uiQvCloudDevLocationID = location;
        m_IsDeviceConnected = IsDeviceOpen(m_DeviceCtl2);
        m_bIsMobileOccupyOfWifi = false;
        m_bIsToolOccupyOfWifi = false;
        m_bIsQvCloudToolOccupyOfWiFi = false;
        return m_pUIController->deviceChange(hardwareType, false, 2);
    }
    m_uiQvCloudDevLocationID = 0;
    m_pUIController->deviceChange(hardwareType, false, one->m_iDeviceStatus);
    return 0;
}

// For callers on other threads: the arguments are copied into the posted call, so nothing of the
// caller's has to outlive it.
void QVScanController::deviceChangeForQvCloudOnMainThread(uint8_t hardwareType, bool connected)
{
    PostToMain([this, hardwareType, connected] { deviceChangeForQvCloud(connected, hardwareType); });
}

uint32_t QVScanController::classMethodDeviceChangeForQvCloud(const UserInfo& info)
{
    QVScanController* self = g_pScanController;
    if (!self)
        return kQVErrGeneral;
    auto type = info.find("DeviceChange_HardWareType");
    auto connect = info.find("DeviceChange_IsDeviceConnect");
    const int64_t t = type != info.end() && type->second.isInteger() ? *type->second.integer() : -1;
    const bool c = connect != info.end() && connect->second.isBoolean() && *connect->second.boolean();
    // Checked before the cast to uint8_t, where 272 would wrap to 16 and pass for a cloud-capable
    // type. A missing or non-integer entry arrives as -1 and is refused here too.
    if (t < 0 || t > 255)
        return kQVErrGeneral;
    return self->deviceChangeForQvCloud(c, uint8_t(t));
}

// Switching on hands an open scanner over; switching off adds the devices again if the cloud
// service had one, and otherwise only refreshes the dock icon.
void QVScanController::qvCloudModeDidChanged(bool on)
{
    QVDevCtl* one = m_DeviceCtl;
    if (on) {
        if (IsDeviceOpen(one) && isDeviceQvCloudEnabledIgnorOccupied())
            deviceChangeForQvCloud(false, one->m_ucHardWareType);
        return;
    }
    if (m_uiQvCloudDevLocationID != 0) {
        if (checkCanDeviceAdd()) {
            m_bIsNeedDoDeviceChangeByManyScanner = true;
            postAddDeviceByController();
        }
        return;
    }
    if (m_pUIController)
        m_pUIController->updateDockIcon();
}

void QVScanController::postAddDeviceByController()
{
    // The devices are re-added on the main thread's next turn, when the UI still allows it.
    PostToMain([this] {
        // Asked again because the UI's state may have changed between the posting and this turn.
        if (checkCanDeviceAdd())
            needAddDeviceByController();
    });
}

} // namespace qv
