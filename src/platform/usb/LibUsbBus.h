// The USB bus of this machine through libusb-1.0. Hotplug callbacks are served on an event
// thread of this object and handed to the installed handler there; the handler posts them
// on to the main loop. Kernel drivers are detached when an interface is claimed.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/usb/UsbBus.h"

struct libusb_context;
struct libusb_device;

namespace qv::platform::usb {

class LibUsbBus final : public UsbBus {
public:
    LibUsbBus();
    ~LibUsbBus() override;
    LibUsbBus(const LibUsbBus&) = delete;
    LibUsbBus& operator=(const LibUsbBus&) = delete;

    uint32_t Enumerate(std::vector<UsbDeviceInfo>* devices) override;
    uint32_t Open(uint64_t sessionId, std::unique_ptr<UsbDeviceHandle>* handle) override;
    uint32_t SetHotplugHandler(UsbHotplugHandler handler) override;

    // A libusb error as a result of this layer.
    static uint32_t MapError(int libusbError);

private:
    friend struct LibUsbHotplugTrampoline;
    // The session id of dev, made (and dev referenced) on first sight. Under m_mutex.
    UsbDeviceInfo Describe(libusb_device* dev);
    void OnHotplug(libusb_device* dev, bool arrived);
    void StopEvents();

    libusb_context* m_ctx = nullptr;
    int m_initError = 0;
    std::mutex m_mutex;
    std::map<libusb_device*, uint64_t> m_sessions; // guarded by m_mutex; each entry holds a reference
    uint64_t m_nextSession = 1;                    // guarded by m_mutex
    UsbHotplugHandler m_handler;                   // guarded by m_mutex
    int m_hotplugHandle = 0;
    std::atomic<bool> m_hotplugRegistered{false}; // read by Enumerate on any thread
    std::atomic<bool> m_stopEvents{false};
    std::thread m_eventThread;
};

} // namespace qv::platform::usb
