/*
 * Finds, opens and watches USB devices through one libusb context. Enumerate and the hotplug
 * callback both pass devices through Describe, which gives each a session id and a held reference;
 * Open then looks a device up by that id, so it finds only devices that one of them has already
 * seen. m_mutex guards the sessions and the handler, and is not held while the handler runs or the
 * event thread is joined. An open handle releases its claimed interfaces before it closes.
 */
#include "platform/usb/LibUsbBus.h"

#include <libusb.h>

namespace qv::platform::usb {

// libusb takes a plain function pointer, so the bus travels through the user-data argument. The
// struct stays outside the unnamed namespace because LibUsbBus names it as a friend in the
// enclosing one.
struct LibUsbHotplugTrampoline {
    static int Call(libusb_context*, libusb_device* dev, libusb_hotplug_event event, void* self)
    {
        static_cast<LibUsbBus*>(self)->OnHotplug(dev, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
        return 0; // stay registered
    }
};

namespace {

class LibUsbHandle final : public UsbDeviceHandle {
public:
    // Takes ownership of h, which the destructor closes.
    LibUsbHandle(libusb_device_handle* h, const UsbDeviceInfo& info) : m_h(h), m_info(info) {}
    ~LibUsbHandle() override
    {
        for (int n : m_claimed)
            libusb_release_interface(m_h, n);
        libusb_close(m_h);
    }
    const UsbDeviceInfo& Info() const override { return m_info; }
    uint32_t SetConfiguration(int configuration) override
    {
        // Only this call turns on automatic kernel driver detaching, which takes effect at the
        // claim, so SetConfiguration has to come before ClaimInterface.
        libusb_set_auto_detach_kernel_driver(m_h, 1);
        int current = 0;
        int rc = libusb_get_configuration(m_h, &current);
        // Setting the configuration that is already active would make libusb perform a light
        // device reset, so that case returns early.
        if (rc == 0 && current == configuration)
            return 0;
        return LibUsbBus::MapError(libusb_set_configuration(m_h, configuration));
    }
    uint32_t ClaimInterface(int number, std::vector<UsbEndpointInfo>* endpoints) override
    {
        endpoints->clear();
        int rc = libusb_claim_interface(m_h, number);
        if (rc != 0)
            return LibUsbBus::MapError(rc);
        // Recorded before the descriptor is read, so the interface is still released on close if
        // that read fails and the caller gets an error.
        m_claimed.push_back(number);
        libusb_config_descriptor* cfg = nullptr;
        rc = libusb_get_active_config_descriptor(libusb_get_device(m_h), &cfg);
        if (rc != 0)
            return LibUsbBus::MapError(rc);
        for (int i = 0; i < cfg->bNumInterfaces; ++i) {
            const libusb_interface& itf = cfg->interface[i];
            if (itf.num_altsetting < 1 || itf.altsetting[0].bInterfaceNumber != number)
                continue;
            // Only alternate setting 0 is listed. If no interface matches the number, the endpoint
            // list stays empty and the result is still 0.
            const libusb_interface_descriptor& alt = itf.altsetting[0];
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                // Bit 7 of the address gives the direction and the low two bits of the attributes
                // the type: address 0x81 with attributes 0x02 becomes an in endpoint of type
                // kBulk.
                endpoints->push_back({ep.bEndpointAddress,
                                      (ep.bEndpointAddress & 0x80) ? UsbEndpointDirection::kIn
                                                                   : UsbEndpointDirection::kOut,
                                      UsbTransferType(ep.bmAttributes & 0x03)});
            }
        }
        libusb_free_config_descriptor(cfg);
        return 0;
    }
    void ReleaseInterface(int number) override
    {
        for (auto it = m_claimed.begin(); it != m_claimed.end(); ++it)
            if (*it == number) {
                libusb_release_interface(m_h, number);
                m_claimed.erase(it);
                return;
            }
    }
    uint32_t BulkWrite(uint8_t endpoint, const uint8_t* data, uint32_t length, uint32_t* transferred,
                       uint32_t timeoutMs) override
    {
        int moved = 0;
        // libusb uses one non-const buffer type for both directions; an out transfer only reads
        // from it. The moved count is stored even on an error, so a time-out after part of the
        // data still reports that part.
        int rc = libusb_bulk_transfer(m_h, endpoint, const_cast<uint8_t*>(data), int(length), &moved, timeoutMs);
        *transferred = uint32_t(moved);
        return LibUsbBus::MapError(rc);
    }
    uint32_t BulkRead(uint8_t endpoint, uint8_t* buffer, uint32_t capacity, uint32_t* transferred,
                      uint32_t timeoutMs) override
    {
        int moved = 0;
        int rc = libusb_bulk_transfer(m_h, endpoint, buffer, int(capacity), &moved, timeoutMs);
        *transferred = uint32_t(moved);
        return LibUsbBus::MapError(rc);
    }

private:
    libusb_device_handle* m_h;
    UsbDeviceInfo m_info;
    std::vector<int> m_claimed;
};

} // namespace

LibUsbBus::LibUsbBus() { m_initError = libusb_init(&m_ctx); }

LibUsbBus::~LibUsbBus()
{
    // The event thread must be joined before the lock is taken, since it may be waiting for
    // m_mutex in OnHotplug.
    StopEvents();
    std::lock_guard lock(m_mutex);
    for (auto& [dev, id] : m_sessions)
        libusb_unref_device(dev);
    m_sessions.clear();
    if (m_ctx)
        libusb_exit(m_ctx);
}

uint32_t LibUsbBus::MapError(int e)
{
    switch (e) {
    case LIBUSB_SUCCESS: return 0;
    case LIBUSB_ERROR_ACCESS: return kUsbErrAccess;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return kUsbErrNoDevice;
    case LIBUSB_ERROR_BUSY: return kUsbErrBusy;
    case LIBUSB_ERROR_TIMEOUT: return kUsbErrTimeout;
    case LIBUSB_ERROR_PIPE: return kUsbErrPipeStalled;
    case LIBUSB_ERROR_INVALID_PARAM: return kUsbErrBadArgument;
    default: return kUsbErrGeneral;
    }
}

UsbDeviceInfo LibUsbBus::Describe(libusb_device* dev)
{
    UsbDeviceInfo info;
    libusb_device_descriptor desc{};
    // The session id stays 0 here, which callers read as an unusable device; real ids start at 1.
    if (libusb_get_device_descriptor(dev, &desc) != 0)
        return info;
    info.vendorId = desc.idVendor;
    info.productId = desc.idProduct;
    uint8_t ports[8];
    int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    // A failed port query counts as no ports, leaving just the bus number in the location id.
    info.locationId = ComposeLocationId(libusb_get_bus_number(dev), ports, n < 0 ? 0 : n);
    info.highSpeed = libusb_get_device_speed(dev) >= LIBUSB_SPEED_HIGH;
    auto it = m_sessions.find(dev);
    // The held reference keeps libusb from freeing the device and reusing its address, which would
    // let a later device inherit this session id.
    if (it == m_sessions.end())
        it = m_sessions.emplace(libusb_ref_device(dev), m_nextSession++).first;
    info.sessionId = it->second;
    return info;
}

uint32_t LibUsbBus::Enumerate(std::vector<UsbDeviceInfo>* devices)
{
    if (!devices)
        return kUsbErrBadArgument;
    devices->clear();
    if (!m_ctx)
        return MapError(m_initError);
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(m_ctx, &list);
    if (count < 0)
        return MapError(int(count));
    std::lock_guard lock(m_mutex);
    std::map<libusb_device*, uint64_t> seen;
    for (ssize_t i = 0; i < count; ++i) {
        UsbDeviceInfo info = Describe(list[i]);
        if (info.sessionId == 0)
            continue; // a device whose descriptor cannot be read is skipped
        devices->push_back(info);
        seen.emplace(list[i], info.sessionId);
    }
    // Devices that left without a hotplug report are forgotten here.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // While hotplug is registered the entry must stay, because the coming removal report needs
        // its session id. Without hotplug this sweep is what drops departed devices.
        if (!seen.count(it->first) && !m_hotplugRegistered) {
            libusb_unref_device(it->first);
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    // The 1 drops the list's own references; devices kept in m_sessions survive through theirs.
    libusb_free_device_list(list, 1);
    return 0;
}

uint32_t LibUsbBus::Open(uint64_t sessionId, std::unique_ptr<UsbDeviceHandle>* handle)
{
    if (!m_ctx)
        return MapError(m_initError);
    libusb_device* dev = nullptr;
    UsbDeviceInfo info;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [d, id] : m_sessions)
            if (id == sessionId)
                dev = d;
        if (!dev)
            return kUsbErrNoDevice;
        // The device is already in m_sessions, so this fills in the same session id that was asked
        // for.
        info = Describe(dev);
    }
    libusb_device_handle* h = nullptr;
    int rc = libusb_open(dev, &h);
    if (rc != 0)
        return MapError(rc);
    *handle = std::make_unique<LibUsbHandle>(h, info);
    return 0;
}

void LibUsbBus::OnHotplug(libusb_device* dev, bool arrived)
{
    UsbDeviceInfo info;
    UsbHotplugHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // Must run before the erase below, so that a removal carries the id given at arrival.
        info = Describe(dev);
        if (!arrived) {
            auto it = m_sessions.find(dev);
            if (it != m_sessions.end()) {
                libusb_unref_device(it->first);
                m_sessions.erase(it);
            }
        }
        handler = m_handler;
    }
    // Called without the lock, so the handler may itself call Enumerate or Open.
    if (handler && info.sessionId != 0)
        handler(arrived, info);
}

uint32_t LibUsbBus::SetHotplugHandler(UsbHotplugHandler handler)
{
    // The old event thread ends before the handler is replaced. This joins that thread, so a
    // handler must not call SetHotplugHandler itself.
    StopEvents();
    {
        std::lock_guard lock(m_mutex);
        // Stored before registration, so the first callback already finds it.
        m_handler = std::move(handler);
        if (!m_handler)
            return 0;
    }
    if (!m_ctx)
        return MapError(m_initError);
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
        return kUsbErrGeneral;
    int rc = libusb_hotplug_register_callback(
        m_ctx, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_NO_FLAGS,
        LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        &LibUsbHotplugTrampoline::Call, this, &m_hotplugHandle);
    if (rc != 0)
        return MapError(rc);
    m_hotplugRegistered = true;
    // Cleared before the thread starts; a flag left over from an earlier StopEvents would end the
    // loop at once.
    m_stopEvents = false;
    m_eventThread = std::thread([this] {
        // libusb's own event wait; it returns when interrupted by StopEvents.
        while (!m_stopEvents.load())
            libusb_handle_events_completed(m_ctx, nullptr);
    });
    return 0;
}

void LibUsbBus::StopEvents()
{
    if (!m_hotplugRegistered)
        return;
    // Set before the wake-ups below, otherwise the woken loop could see false and go back to
    // waiting.
    m_stopEvents = true;
    libusb_hotplug_deregister_callback(m_ctx, m_hotplugHandle); // wakes the event wait
    libusb_interrupt_event_handler(m_ctx);
    if (m_eventThread.joinable())
        m_eventThread.join();
    m_hotplugRegistered = false;
}

} // namespace qv::platform::usb
