// The life cycle of a device object: initialise, create, release, start and stop a job and
// the preparation sequence. Properties and the serial number are in QVDevCtlProps.cpp.
#include "devicectl/QVDevCtl.h"

#include "core/log/TraceRing.h"
#include "devicectl/DevCtlLog.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/QVDeviceScanServices.h"
#include "devicectl/QVUSBDriver.h"
#include "devicectl/QvSvcColour.h"
#include "platform/clock/Clock.h"
#include "platform/folders/Folders.h"
#include "platform/usb/UsbBus.h"

namespace qv {

std::atomic<bool> g_bCheckMemory{false};

namespace {

// Falls back to the plain product-id mapping while the scan controller services do not exist.
int DeviceTypeOf(uint16_t productId)
{
    if (g_pScanControllerServices)
        return g_pScanControllerServices->getDeviceType(productId);
    return HardwareTypeOfProductId(productId);
}

} // namespace

QVDevCtl::QVDevCtl() = default;

// The derived part is already destroyed when this body runs, so ending the job here comes too late
// for a thread that still uses the derived class. The join still has to precede the rest, because
// the job's threads use the page queue, the mutexes and the tables freed below.
QVDevCtl::~QVDevCtl()
{
    EndScanJob();
    m_pobjQVUSBDriver = nullptr;
    QvSvcDisposeColorWorld(m_cmWorld);
    m_cmWorld = nullptr;
    {
        // The queue mutex exists only after a successful Initialize, so the lock may stay empty.
        // The inner scope releases it before the mutex itself is destroyed.
        std::unique_lock<std::mutex> lock;
        if (m_pQueueMutex)
            lock = std::unique_lock(*m_pQueueMutex);
        for (QV_SCAN_IMAGE* page : m_arrImageProcess)
            delete page;
        m_arrImageProcess.clear();
    }
    m_pQueueMutex.reset();
    m_pImageMutex.reset();
    for (int i = 0; i < 11; ++i) {
        QvSvcReleaseGammaLUT(m_pRBTGammaLUT[i]);
        QvSvcReleaseGammaLUT(m_pRBTGammaLUT2[i]);
        m_pRBTGammaLUT[i] = m_pRBTGammaLUT2[i] = nullptr;
    }
}

QVResult QVDevCtl::JobEnd() { return 0; }

// The base version only records the mode and sends nothing to the scanner.
QVResult QVDevCtl::DoBatch(bool on)
{
    m_bBatchMode = on;
    return 0;
}

// DoInitailize comes first because it supplies the file name of the colour profile loaded next.
// The mutexes are made last, so a first call that fails leaves them null. A null driver is
// accepted here and counts as product id 0; CreateDevice is the one that refuses it.
QVResult QVDevCtl::Initialize(QVUSBDriver* driver)
{
    DevCtlTraceScope trace("QVDevCtl::Initialize");
    m_pobjQVUSBDriver = driver;
    std::string name;
    if (QVResult rc = DoInitailize(&name); rc != 0) {
        DevCtlFail("Initialize", rc, "The DoInitailize() function returns an error");
        return rc;
    }
    int type = DeviceTypeOf(driver ? uint16_t(driver->m_usProductID) : 0);
    // Frees the colour world of an earlier call before a new one takes its place.
    QvSvcDisposeColorWorld(m_cmWorld);
    m_cmWorld = nullptr;
    if (QVResult rc = QvSvcCreateCWfromDevClrProfile(&m_cmWorld, platform::ResourcesFolder() / name, type);
        rc != 0) {
        DevCtlFail("Initialize", rc, "The CreateCWfromDevClrProfile() function returns an error");
        // The specific code goes to the log only; the caller gets the general error.
        return kQVErrGeneral;
    }
    m_pQueueMutex = std::make_unique<std::mutex>();
    m_pImageMutex = std::make_unique<std::mutex>();
    return 0;
}

// Opens the transport and then runs the condition check, the ready check and the class's creation
// step under one device lock. When a step fails, the code is mapped by the class, the transport is
// closed and m_bDeviceCreated is cleared, so a later call can start afresh.
QVResult QVDevCtl::CreateDevice()
{
    DevCtlTraceScope trace("QVDevCtl::CreateDevice");
    QVUSBDriver* driver = m_pobjQVUSBDriver;
    if (!driver) {
        DevCtlFail("CreateDevice", kQVErrNoUSBDriver, "m_pobjQVUSBDriver is NULL");
        DevCtlTextLog(3, "m_pobjQVUSBDriver is NULL", "QVDevCtl::CreateDevice", kQVErrNoUSBDriver);
        return kQVErrNoUSBDriver;
    }
    if (m_bDeviceCreated) {
        DevCtlFail("CreateDevice", kQVErrDeviceAlreadyOpen, "Device already opened");
        DevCtlTextLog(3, "device already opened", "QVDevCtl::CreateDevice", kQVErrDeviceAlreadyOpen);
        return kQVErrDeviceAlreadyOpen;
    }
    if (driver->OpenDevice() != 0) {
        m_ulLastUSBError = driver->m_ulLastError;
        DevCtlFail("CreateDevice", kQVErrDeviceOpenFailed, "Can not open the first matched device on USB bus");
        return kQVErrDeviceOpenFailed;
    }
    m_bDeviceCreated = true;
    QVDeviceLock lock;
    QVResult rc = QVDeviceLock::Lock(driver, &lock, 3, nullptr, QVDeviceLock::kMainThreadMaxWaitMs);
    bool createFailed = false;
    // The chain stops at the first failure, and rc carries that step's code to the common failure
    // path below.
    if (rc != 0) {
        DevCtlFail("CreateDevice", rc, "LockDevice failed");
    } else if ((rc = DoCheckDeviceCondition()) != 0) {
        DevCtlFail("CreateDevice", rc, "Getting firmware version failed");
    } else if ((rc = DoCheckScanReady()) != 0) {
        DevCtlFail("CreateDevice", rc, "Not ready for scanning");
    } else {
        rc = DoCreateDevice();
        if (dwTrcOnOffFlg & 0x100501) {
            const uint32_t record[2] = {rc, 0};
            WriteTraceLog(0x501, sizeof record, record, nullptr);
        }
        if (rc != 0) {
            createFailed = true;
            DevCtlFail("CreateDevice", rc, "The DoCreateDevice() function returns an error");
        }
    }
    uint16_t product = driver->m_usProductID;
    // These two products are the kJ3960 rows of the product table. They are switched to batch mode
    // and asked for their occupancy while the lock is still held. m_bBatchSwitching is set just
    // for the DoBatch call, so an override can tell this switch from an ordinary one.
    if (rc == 0 && (product == 0x132B || product == 0x13F4)) {
        m_bBatchSwitching = true;
        DoBatch(true);
        m_bBatchSwitching = false;
        QVOccupancyFlags flags;
        auto* source = dynamic_cast<QVHardwareStatusSource*>(this);
        // A class that does not offer QVHardwareStatusSource gets the general error here, which
        // fails the creation. The occupancy members change only when the status was read.
        rc = source ? source->GetHardwareStatus(&flags) : kQVErrGeneral;
        if (rc != 0) {
            DevCtlFail("CreateDevice", rc, "The GetHardwareStatus() function returns an error");
        } else {
            m_bOccupied = flags.bOccupied;
            m_bOccupiedByWifi = flags.bOccupiedByWifi;
            m_bOccupiedByTool = flags.bOccupiedByTool;
            m_bOccupiedByFirmUpTool = flags.bOccupiedByFirmUpTool;
            m_bOccupiedByCloud = flags.bOccupiedByCloud;
            m_bOccupiedByCloudTool = flags.bOccupiedByCloudTool;
            m_bCloudEnabled = flags.bCloudEnabled;
        }
    }
    if (rc == 0)
        return lock.Unlock();

    // A failed lock is reported as it is; a failed step goes through the class's mapping.
    QVResult result = lock.OwnsLock() ? DoCheckReturnError(rc) : rc;
    if (result != 0)
        DevCtlFail("CreateDevice", result, "Check error");
    lock.Unlock();
    uint32_t last = driver->m_ulLastError;
    // Only a stall during DoCreateDevice is recorded as a missing device; after a failed lock or
    // check the driver's own code is kept.
    if (createFailed && last == platform::usb::kUsbErrPipeStalled)
        last = platform::usb::kUsbErrNoDevice;
    m_ulLastUSBError = last;
    driver->CloseDevice();
    m_bDeviceCreated = false;
    // The device is closed whatever the mapping says, so the failure is never reported as success.
    return result != 0 ? result : rc;
}

// Leaves batch mode where the hardware type needs it, then releases and closes the device. Failing
// to get the lock only skips the batch step. The transport is closed and m_bDeviceCreated cleared
// even when DoReleaseDevice fails, and its code is still returned.
QVResult QVDevCtl::ReleaseDevice()
{
    DevCtlTraceScope trace("QVDevCtl::ReleaseDevice");
    if (!m_bDeviceCreated) {
        DevCtlFail("ReleaseDevice", kQVErrDeviceNotCreated, "Device is not open");
        return kQVErrDeviceNotCreated;
    }
    QVUSBDriver* driver = m_pobjQVUSBDriver;
    QVDeviceLock lock;
    switch (m_ucHardWareType) {
    case 23:
    case 40:
        if (QVDeviceLock::TryLock(driver, &lock) == 0)
            DoBatch(false);
        break;
    case 16:
    case 32:
        // Types 16 and 32 take two calls: one with m_bBatchSwitching clear and one with it set,
        // the second matching the DoBatch(true) that CreateDevice makes under the same flag.
        if (QVResult rc = QVDeviceLock::TryLock(driver, &lock); rc == kQVErrLockBusy) {
            DevCtlSysLog("Release Device: LockDevice return device locked, and do not call DoBatch(false).");
        } else if (rc == 0) {
            DoBatch(false);
            m_bBatchSwitching = true;
            DoBatch(false);
            m_bBatchSwitching = false;
        }
        break;
    default: break;
    }
    // The lock taken for the batch step is given up here, so DoReleaseDevice does not run under
    // it.
    lock.Unlock();
    QVResult rc = DoReleaseDevice();
    if (rc != 0)
        DevCtlFail("ReleaseDevice", rc, "The DoRealseDevice() function returns an error");
    if (driver)
        driver->CloseDevice();
    m_bDeviceCreated = false;
    return rc;
}

// Checks the properties, resets the state of the previous job and has the class start its reading
// thread. m_bScanning is set first and taken back on both failure paths; after a successful start
// it is still set on return, since the job goes on in its own thread.
QVResult QVDevCtl::Start()
{
    DevCtlTraceScope trace("QVDeviceCtl::Start");
    m_bScanning = true;
    // Holds the caller in 100 ms steps without a time limit, so another thread has to clear the
    // flag.
    while (m_bSystemSleeping)
        platform::SleepMs(100);
    if (QVResult rc = DoCheckPropList(); rc != 0) {
        DevCtlFail("Start", rc, "The DoCheckPropList() function returns an error");
        m_bScanning = false;
        return rc;
    }
    // The stop flags must be down before the thread exists: with m_bStopScan left over from the
    // last job, its pauses would end at once and StopScan would answer that a stop is already
    // requested.
    m_bStopScan = false;
    m_bEndingJob = false;
    m_ulImageProcessError = 0;
    m_ulLoadPaperResult = 0;
    m_bMultiCropError = false;
    g_bCheckMemory = false;
    if (QVResult rc = CreateMainScanThread(); rc != 0) {
        DevCtlFail("Start", rc, "The CreateMainScanThread() returns an error");
        m_bScanning = false;
        return rc;
    }
    return 0;
}

QVResult QVDevCtl::StopScan()
{
    DevCtlTraceScope trace("QVDeviceCtl::StopScan");
    // The exchange lets just one request per job through to wake the pauses; later ones get
    // kQVErrStopRequested until Start clears the flag.
    if (m_bStopScan.exchange(true)) {
        DevCtlFail("StopScan", kQVErrStopRequested, "Stop scan");
        return kQVErrStopRequested;
    }
    WakePauses();
    return 0;
}

void QVDevCtl::EndScanJob()
{
    // Set before m_bStopScan, so a job thread that sees the stop can already tell from EndingJob
    // that the job is being ended and not stopped by the user.
    m_bEndingJob = true;
    m_bStopScan = true;
    WakePauses();
    // The join follows the wake-up, otherwise it would have to sit out whatever pause the job is
    // in. This function can run twice on one object, from the derived destructor and from the base
    // one.
    m_ScanJobThread.Join();
}

void QVDevCtl::WakePauses()
{
    // Under the mutex: a pause that has just found the flag clear is already waiting.
    std::lock_guard lock(m_PauseMutex);
    m_PauseWake.notify_all();
}

// Tests the flag under the mutex WakePauses takes, so a stop cannot slip in between the test and
// the wait.
bool QVDevCtl::PauseUnlessStopped(std::chrono::nanoseconds d)
{
    std::unique_lock lock(m_PauseMutex);
    return platform::GetClock().WaitFor(lock, m_PauseWake, d, [this] { return m_bStopScan.load(); });
}

// Runs the steps in table order and stops at the first failure, returning its code. Steps already
// done are not undone. The member pointers name virtual functions, so each call reaches the
// scanner class's own implementation.
QVResult QVDevCtl::ScanPrepare()
{
    DevCtlTraceScope trace("QVDevCtl::ScanPrepare");
    m_ulSheetImgIndex = 0;
    struct Step {
        QVResult (QVDevCtl::*op)();
        const char* text;
    };
    static constexpr Step kSteps[] = {
        {&QVDevCtl::DoCheckScanReady, "The DoCheckScanReady() function returns an error"},
        {&QVDevCtl::DoScanModeSetting, "The DoScanModeSetting() fucntion returns an error"},
        {&QVDevCtl::DoSetWindowInfo, "The DoSetWindowInfo() function returns an error"},
        {&QVDevCtl::DoADFCheck, "The DoADFCheck() function returns an error"},
        {&QVDevCtl::DoSendLUTTable, "Sending LUT table to device failed"},
        {&QVDevCtl::DoTryLampOn, "Can not turn on the lamp"},
        {&QVDevCtl::DoCheckQTThreadSafe, "The DoCheckQTThreadSafe() function returns an error"},
    };
    for (const Step& step : kSteps) {
        if (QVResult rc = (this->*step.op)(); rc != 0) {
            DevCtlFail("ScanPrepare", rc, step.text);
            return rc;
        }
    }
    return 0;
}

// A null device, or a class without the carrier-sheet interface, makes the cast null and the call
// does nothing.
void QVDevCtl::ResetJ2180A3Flag(QVDevCtl* dev)
{
    if (auto* holder = dynamic_cast<QVA3SheetHolder*>(dev))
        holder->ClearA3FirstHalf();
}

// Both names lead to the same code, because the cast to QVA3SheetHolder, not the model, decides
// what happens.
void QVDevCtl::ResetKT300A3Flag(QVDevCtl* dev) { ResetJ2180A3Flag(dev); }

// Unlike ResetJ2180A3Flag, this also has the holder clean up the sheet of the pending half, not
// just forget it.
void QVDevCtl::ResetJ2180A3FlagWhenStopScan(QVDevCtl* dev)
{
    if (auto* holder = dynamic_cast<QVA3SheetHolder*>(dev))
        holder->DeleteLastScannedA3SheetImageWhenStopScan();
}

void QVDevCtl::ResetKT300A3FlagWhenStopScan(QVDevCtl* dev) { ResetJ2180A3FlagWhenStopScan(dev); }

} // namespace qv
