/*
 * Opens a scanner on the USB bus and moves bulk data to and from it, with two named semaphores
 * serving as non-blocking locks. The device lock is left to callers such as QVDeviceLock, while
 * OpenOne, CloseDevice and Transfer take the interface lock themselves around the handle and
 * pipes. m_ulLocationID must be set before OpenDevice, because OpenOne refuses a device at any
 * other location. Methods return broad result codes, and m_ulLastError keeps the underlying USB or
 * errno value where one was stored.
 */
#include "devicectl/QVUSBDriver.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/services/ScanControllerServices.h"
#include "core/log/EventLog.h"
#include "devicectl/DevCtlLog.h"
#include "platform/clock/Clock.h"
#include "platform/folders/PrivateSemaphore.h"

namespace qv {

// Shared by all drivers of the process and atomic, so that drivers built at the same time draw
// different semaphore numbers.
std::atomic<uint32_t> g_uiLockID{0};

namespace {

using namespace platform::usb;

constexpr const char* kSource = "Manager/QVUSBDriver/QVUSBDriver";

void Fail(const char* function, uint32_t code, const char* text, const char* textLine = nullptr,
          uint16_t line = __builtin_LINE())
{
    DevCtlConsoleLog(kSource, function, code, text, line);
    if (textLine)
        DevCtlTextLog(3, textLine, function, code);
}

// Creates a named semaphore private to this user: the name carries the uid, mode 0600, and
// a name another user holds is given up for a fresh one.
sem_t* CreateSemaphore(const char* base, uint32_t number, char* name, size_t nameSize, uint32_t* error)
{
    // Base "/qvusbd.devicelock", number 0 and uid 501 give "/qvusbd.devicelock0.501".
    std::snprintf(name, nameSize, "%s%u.%u", base, number, unsigned(getuid()));
    std::string chosen = name;
    sem_t* sem = platform::CreatePrivateSemaphore(&chosen, 1);
    // The helper may have settled on another name; it is copied back because the destructor
    // unlinks the semaphore by this buffer.
    std::snprintf(name, nameSize, "%s", chosen.c_str());
    if (sem == SEM_FAILED) {
        *error = uint32_t(errno);
        Fail("QVUSBDriver", *error, "Error in sem_open", "Error in sem_open");
    }
    return sem;
}

QVResult NoSemaphore(const char* function, uint16_t line = __builtin_LINE())
{
    DevCtlTextLog(3, "No semaphore could be used.", function, kQVErrNoSemaphore);
    Fail(function, kQVErrNoSemaphore, "No semaphore could be used", nullptr, line);
    return kQVErrNoSemaphore;
}

// Never blocks. Busy is kept apart from real failures and leaves lastError alone, since the
// waiting loops repeat on kQVErrLockBusy and stop on anything else.
QVResult TryTake(sem_t* sem, bool valid, std::atomic<uint32_t>& lastError, const char* function)
{
    if (!valid)
        return NoSemaphore(function);
    if (sem_trywait(sem) == 0)
        return 0;
    if (errno == EAGAIN) {
        DevCtlTextLog(1, "Error in sem_trywait", function);
        return kQVErrLockBusy;
    }
    lastError = uint32_t(errno);
    DevCtlTextLog(3, "Error in sem_trywait", function, lastError);
    return kQVErrGeneral;
}

// Call this only after a successful TryTake: a semaphore does not know its holder, and a surplus
// post raises the count and lets an extra holder in.
QVResult Give(sem_t* sem, bool valid, std::atomic<uint32_t>& lastError, const char* function)
{
    if (!valid)
        return NoSemaphore(function);
    if (sem_post(sem) == 0)
        return 0;
    lastError = uint32_t(errno);
    Fail(function, lastError, "Error in sem_post", "Error in sem_post");
    return kQVErrGeneral;
}

} // namespace

uint16_t QVUSBDriver::DefaultProductId(uint8_t type)
{
    switch (type) {
    case 14: return 0x11A2;
    case 15: return 0x128C;
    case 16: return 0x132B;
    case 22: return 0x11ED;
    case 23: return 0x128D;
    case 31: return 0x1447;
    case 32: return 0x13F4;
    case 40: return 0x128E;
    default: return 0x1200;
    }
}

// The limit changes at type 20: type 19 gets 20000 and type 20 gets 60000.
uint32_t QVUSBDriver::PipeTimeoutMs(uint8_t hardwareType) { return hardwareType < 20 ? 20000 : 60000; }

QVUSBDriver::QVUSBDriver(uint8_t defaultDeviceType, UsbBus* bus) : m_bus(bus)
{
    uint32_t error = 0;
    // Each driver uses two numbers: built one after the other, the first gets 0 and 1 and the
    // second 2 and 3.
    uint32_t deviceNumber = g_uiLockID++;
    uint32_t interfaceNumber = g_uiLockID++;
    m_semDeviceLock = CreateSemaphore("/qvusbd.devicelock", deviceNumber, m_szDeviceLockName,
                                      sizeof m_szDeviceLockName, &error);
    m_bDeviceLockValid = m_semDeviceLock != SEM_FAILED;
    m_semInterfaceLock = CreateSemaphore("/qvusbd.interfacelock", interfaceNumber, m_szInterfaceLockName,
                                         sizeof m_szInterfaceLockName, &error);
    m_bInterfaceLockValid = m_semInterfaceLock != SEM_FAILED;
    // Stays 0 when both semaphores were created; if both failed, the second errno is the one kept.
    m_ulLastError = error;
    m_usProductID = DefaultProductId(defaultDeviceType);
}

QVUSBDriver::~QVUSBDriver()
{
    // Must run before the semaphores are closed, because CloseDevice takes the interface lock.
    CloseDevice();
    for (auto [sem, valid, name] : {std::tuple{m_semDeviceLock, m_bDeviceLockValid, m_szDeviceLockName},
                                    std::tuple{m_semInterfaceLock, m_bInterfaceLockValid, m_szInterfaceLockName}}) {
        if (!valid)
            continue;
        if (sem_close(sem) != 0) {
            m_ulLastError = uint32_t(errno);
            Fail("~QVUSBDriver", m_ulLastError, "Error in sem_close");
        }
        // Closing drops just this process's handle; the name would stay in the system without the
        // unlink.
        if (sem_unlink(name) != 0)
            Fail("~QVUSBDriver", uint32_t(errno), "Error in sem_unlink");
    }
}

QVResult QVUSBDriver::LockDevice()
{
    return TryTake(m_semDeviceLock, m_bDeviceLockValid, m_ulLastError, "QVUSBDriver::LockDevice");
}
QVResult QVUSBDriver::UnlockDevice()
{
    return Give(m_semDeviceLock, m_bDeviceLockValid, m_ulLastError, "QVUSBDriver::UnlockDevice");
}
QVResult QVUSBDriver::LockInterface()
{
    return TryTake(m_semInterfaceLock, m_bInterfaceLockValid, m_ulLastError, "QVUSBDriver::LockInterface");
}
QVResult QVUSBDriver::UnlockInterface()
{
    return Give(m_semInterfaceLock, m_bInterfaceLockValid, m_ulLastError, "QVUSBDriver::UnlockInterface");
}

QVResult QVUSBDriver::OpenDevice(long vendorId, long productId)
{
    UsbBus& bus = m_bus ? *m_bus : GetUsbBus();
    std::vector<UsbDeviceInfo> devices;
    if (uint32_t rc = bus.Enumerate(&devices); rc != 0) {
        m_ulLastError = rc;
        Fail("OpenDevice", rc, "Could not get matching service");
        return kQVErrGeneral;
    }
    bool matched = false;
    // Several scanners may share the same ids, so a match that does not open does not end the
    // search; OpenOne picks the right one by location.
    for (const UsbDeviceInfo& info : devices) {
        if (info.vendorId != vendorId || info.productId != productId)
            continue;
        matched = true;
        if (OpenOne(info) == 0) {
            bValid = true;
            return 0;
        }
    }
    // When a match was found but did not open, m_ulLastError is left alone, so a code stored by
    // OpenOne is not replaced by "no device".
    if (!matched) {
        m_ulLastError = kUsbErrNoDevice;
        DevCtlTextLog(3, "device not found", "QVUSBDriver::OpenDevice", kUsbErrNoDevice);
    }
    return kQVErrGeneral;
}

QVResult QVUSBDriver::OpenOne(const UsbDeviceInfo& info)
{
    UsbBus& bus = m_bus ? *m_bus : GetUsbBus();
    // Stored before the location check, so after a failure it names the last device tried, not an
    // open one.
    m_usbDeviceRef = info;
    if (info.locationId != m_ulLocationID) {
        m_ulLastError = kUsbErrNoDevice;
        Fail("OpenDevice", kQVErrNotCurrentLocation, "Not Current device connecting");
        return kQVErrNotCurrentLocation;
    }
    char connection[16];
    // Padded to eight digits: location 0x1a becomes "0x0000001a". Ten characters and the
    // terminator fit the buffer for any 32-bit location.
    std::snprintf(connection, sizeof connection, "0x%.8lx", static_cast<unsigned long>(info.locationId));
    DeviceRegistInfo(2, connection);
    // Kept local until the checks have passed: an early return destroys it and leaves
    // m_ppDeviceInterface as it was.
    std::unique_ptr<UsbDeviceHandle> handle;
    if (uint32_t rc = bus.Open(info.sessionId, &handle); rc != 0) {
        m_ulLastError = rc;
        Fail("OpenDevice", rc, "Unable to open device");
        return kQVErrGeneral;
    }
    m_usUSBVersion = info.highSpeed ? 0x0200 : 0x0101;
    if (uint32_t rc = handle->SetConfiguration(1); rc != 0) {
        m_ulLastError = rc;
        Fail("OpenDevice", rc, "Unable to set the configuration");
        return kQVErrGeneral;
    }
    std::vector<UsbEndpointInfo> endpoints;
    if (uint32_t rc = handle->ClaimInterface(0, &endpoints); rc != 0) {
        m_ulLastError = rc;
        if (rc == kUsbErrBadArgument)
            DevCtlTextLog(3, "interface not found", "QVUSBDriver::OpenDevice", rc);
        Fail("OpenDevice", rc, "Unable to open interface");
        return kQVErrGeneral;
    }
    if (endpoints.size() < 2) {
        DevCtlTextLog(3, "number of endpoints is less than 2", "QVUSBDriver::OpenDevice");
        Fail("OpenDevice", kQVErrGeneral, "m_usbInterfaceRef is null");
        return kQVErrGeneral;
    }
    // Zero means not found yet, so the first bulk endpoint of each direction wins. With bulk IN
    // 0x81, OUT 0x02 and IN 0x83, the pipes become 0x81 and 0x02.
    uint8_t in = 0, out = 0;
    for (const UsbEndpointInfo& ep : endpoints) {
        if (ep.type != UsbTransferType::kBulk)
            continue;
        if (ep.direction == UsbEndpointDirection::kIn && !in)
            in = ep.address;
        if (ep.direction == UsbEndpointDirection::kOut && !out)
            out = ep.address;
    }
    if (!in || !out) {
        Fail("OpenDevice", kQVErrGeneral, "m_inPipeRef or m_outPipeRef error");
        return kQVErrGeneral;
    }
    // Transfers read the handle and pipes under the interface lock.
    QVResult lock;
    while ((lock = LockInterface()) == kQVErrLockBusy)
        platform::SleepMs(3);
    m_ppDeviceInterface = std::move(handle);
    m_inPipeRef = in;
    m_outPipeRef = out;
    // The wait also ends on a failure other than busy. Only a lock that was really taken is given
    // back, or the semaphore's count would grow.
    if (lock == 0)
        UnlockInterface();
    m_ulLastError = 0;
    return 0;
}

void QVUSBDriver::CloseDevice()
{
    // Makes a second close, or the destructor's close of a driver that was never opened, do
    // nothing.
    if (!bValid)
        return;
    QVResult lock;
    // There is no upper limit on this wait: a transfer in progress holds the lock until it
    // completes or times out.
    while ((lock = LockInterface()) == kQVErrLockBusy)
        platform::SleepMs(3);
    // Cleared under the lock, so a transfer that was waiting for it sees the closed state before
    // it touches the handle.
    bValid = false;
    m_ppDeviceInterface.reset();
    m_inPipeRef = 0;
    m_outPipeRef = 0;
    if (lock == 0)
        UnlockInterface();
}

QVResult QVUSBDriver::Transfer(bool write, void* data, uint32_t length, uint32_t* got)
{
    const char* function = write ? "RawWriteData" : "RawReadData";
    QVResult lock;
    while ((lock = LockInterface()) == kQVErrLockBusy)
        platform::SleepMs(3);
    // Without the lock a transfer could run beside a close; it is refused.
    if (lock != 0)
        return lock;
    // Checked after the lock is held, because CloseDevice may have run during the wait.
    if (!bValid) {
        Fail(function, kQVErrUSBNotOpen, "bValid is null");
        UnlockInterface();
        return kQVErrUSBNotOpen;
    }
    // With no controller published the type is 0, which gives the shorter timeout of 20000.
    uint8_t type = g_pScanControllerServices ? g_pScanControllerServices->hardWareType() : 0;
    uint32_t timeoutMs = PipeTimeoutMs(type);
    uint32_t moved = 0;
    uint32_t rc;
    if (write) {
        rc = m_ppDeviceInterface->BulkWrite(m_outPipeRef, static_cast<const uint8_t*>(data), length, &moved,
                                            timeoutMs);
        if (rc == 0 && moved != length)
            rc = kUsbErrGeneral; // a block sent in part is not sent
    } else {
        // A short read is no error, unlike a short write: asking for 512 and receiving 100 returns
        // 0 with got set to 100.
        rc = m_ppDeviceInterface->BulkRead(m_inPipeRef, static_cast<uint8_t*>(data), length, &moved, timeoutMs);
    }
    // Released before the result is examined, so the failure path cannot leave the lock held.
    UnlockInterface();
    if (rc != 0) {
        m_ulLastError = rc;
        Fail(function, rc,
             write ? "The WritePipeTO() function returns an error" : "The ReadPipeTO() function returns an error",
             write ? "unable to write data" : "unable to read data");
        return kQVErrGeneral;
    }
    // Written on success only; after a failed read the caller's count is unchanged, even if some
    // bytes had arrived.
    if (got)
        *got = moved;
    return 0;
}

QVResult QVUSBDriver::RawWriteData(const void* data, uint32_t length)
{
    // The cast only fits the shared signature; the write branch turns the pointer back to const
    // before using it.
    return Transfer(true, const_cast<void*>(data), length, nullptr);
}

QVResult QVUSBDriver::RawReadData(void* buffer, uint32_t length, uint32_t* got)
{
    return Transfer(false, buffer, length, got);
}

} // namespace qv
