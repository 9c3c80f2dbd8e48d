// Watches the USB bus for the maker's scanners. For each arrival of a supported scanner it
// prepares one of the scan job controller's two transports with the scanner's product and
// location id, watches the device for its removal and reports the arrival; on removal it
// reports the device gone, or updates the controller's bookkeeping when the removed device
// was not the one in use. Bus notifications arrive on the bus's thread and are handed to
// the main thread, where all of the watcher's work runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/ResultCodes.h"
#include "platform/usb/UsbBus.h"

namespace qv {

class QVIOServiceClient {
public:
    using Callback = std::function<void(bool added, void* driver)>;
    // Runs a task on the main thread (the application's main loop).
    using PostToMain = std::function<void(std::function<void()>)>;

    // The message of a device that has left the bus.
    static constexpr uint32_t kMessageServiceTerminated = 0xE0000010;

    // Main thread. post: hands bus notifications to the main thread (null: run them where
    // they arrive). bus: null for the process-wide bus.
    explicit QVIOServiceClient(Callback callback, PostToMain post = nullptr, platform::usb::UsbBus* bus = nullptr);
    ~QVIOServiceClient();
    QVIOServiceClient(const QVIOServiceClient&) = delete;
    QVIOServiceClient& operator=(const QVIOServiceClient&) = delete;

    // Main thread: installs the notifications and reports the scanners already present.
    QVResult Initialize();
    // Main thread: forgets the watch entries of every supported scanner present and announces them again.
    void AddDeviceForController();
    // Main thread: devices that arrived (refCon 1) or are announced again (refCon 0).
    void DeviceAdded(uint32_t refCon, const std::vector<platform::usb::UsbDeviceInfo>& devices);
    // Main thread: a message about the device whose watch entry has serial refCon.
    void DeviceNotification(uint32_t refCon, uint32_t message);

    // The transport slot (1 or 2) a product is given to; 0 when it is not reported.
    static int SlotOfProduct(uint16_t vendorId, uint16_t productId);

    struct WatchEntry {
        uint32_t serial;     // the removal notification's reference value
        uint64_t sessionId;  // the bus's id of this arrival
        uint32_t locationId;
    };

    uint32_t m_ulLastError = 0;
    Callback m_pfnCallback;
    std::vector<WatchEntry> m_arrWatch; // main thread only

private:
    // Bus thread: hands one notification to the main thread.
    static void OnBus(const std::weak_ptr<QVIOServiceClient*>& alive, const PostToMain& post, bool added,
                      const platform::usb::UsbDeviceInfo& info);

    platform::usb::UsbBus* m_bus;
    PostToMain m_post;
    uint32_t m_serial = 0;
    // Tasks posted to the main thread hold a weak reference and do nothing once the watcher is gone.
    std::shared_ptr<QVIOServiceClient*> m_alive;
};

// The one watcher of the process; null when none exists.
extern QVIOServiceClient* g_pIOServiceClient;

} // namespace qv
