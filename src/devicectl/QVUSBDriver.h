// The transport to one USB scanner: finds it by vendor, product and location id, opens it
// in configuration 1 with its first interface, finds one bulk-in and one bulk-out pipe and
// moves raw byte blocks over them with time-outs. It owns two named semaphores: the device
// lock (held by a caller for a whole command transaction, through QVDeviceLock) and the
// interface lock (held by the transport around each pipe transfer).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore.h>

#include "core/ResultCodes.h"
#include "platform/usb/UsbBus.h"

namespace qv {

inline constexpr uint16_t kQVVendorId = 0x04C5;

class QVUSBDriver {
public:
    // Main thread. Creates both semaphores; the default product id follows the configured
    // default device type. bus: the bus to use (null: the process-wide bus).
    explicit QVUSBDriver(uint8_t defaultDeviceType = 0, platform::usb::UsbBus* bus = nullptr);
    // Main thread: closes the device, then closes and unlinks both semaphores.
    ~QVUSBDriver();
    QVUSBDriver(const QVUSBDriver&) = delete;
    QVUSBDriver& operator=(const QVUSBDriver&) = delete;

    // Main thread: opens the device of that vendor and product at m_ulLocationID.
    QVResult OpenDevice(long vendorId, long productId);
    QVResult OpenDevice() { return OpenDevice(kQVVendorId, m_usProductID); }
    // Any thread holding no interface lock: closes the device when open.
    void CloseDevice();
    // Any thread: one bulk transfer with the hardware type's time-out.
    QVResult RawWriteData(const void* data, uint32_t length);
    QVResult RawReadData(void* buffer, uint32_t length, uint32_t* got);
    // Any thread: the interface lock, held by the transport around each pipe transfer
    // (one non-blocking try). The device lock is taken only through QVDeviceLock.
    QVResult LockInterface();
    QVResult UnlockInterface();

    // The pipe time-out for a hardware type: 20 s below 20, else 60 s.
    static uint32_t PipeTimeoutMs(uint8_t hardwareType);
    // The default product id of a configured default device type.
    static uint16_t DefaultProductId(uint8_t defaultDeviceType);

    // ---- members, in order ----
    std::atomic<uint32_t> m_ulLastError{0};
    std::atomic<bool> bValid{false};
    platform::usb::UsbBus* m_bus = nullptr;                       // stands in for the master port
    platform::usb::UsbDeviceInfo m_usbDeviceRef{};                // the matched device
    std::unique_ptr<platform::usb::UsbDeviceHandle> m_ppDeviceInterface; // guarded by the interface lock
    uint8_t m_inPipeRef = 0;  // endpoint address of the bulk-in pipe (0 = none)
    uint8_t m_outPipeRef = 0; // endpoint address of the bulk-out pipe (0 = none)
    sem_t* m_semDeviceLock = SEM_FAILED;
    sem_t* m_semInterfaceLock = SEM_FAILED;
    std::atomic<uint32_t> m_ulLocationID{0};
    std::atomic<bool> m_bRemoving{false};
    bool m_bDeviceLockValid = false;
    bool m_bInterfaceLockValid = false;
    char m_szDeviceLockName[64] = {};
    char m_szInterfaceLockName[64] = {};
    uint16_t m_usUSBVersion = 0;
    std::atomic<uint16_t> m_usProductID{0};

private:
    friend class QVDeviceLock;
    QVResult LockDevice();
    QVResult UnlockDevice();
    QVResult OpenOne(const platform::usb::UsbDeviceInfo& info);
    QVResult Transfer(bool write, void* data, uint32_t length, uint32_t* got);
};

// The process-wide counter that numbers the semaphores.
extern std::atomic<uint32_t> g_uiLockID;

} // namespace qv
