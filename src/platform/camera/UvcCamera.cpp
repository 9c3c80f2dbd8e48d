#include "platform/camera/UvcCamera.h"

#if QV_HAVE_LIBUVC

#include <libusb.h>
#include <libuvc/libuvc.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace qv::platform::camera {
namespace {

constexpr unsigned kControlTimeoutMs = 1000;

class UvcCamera final : public CameraDevice {
public:
    UvcCamera() {
        if (libusb_init(&m_usb) != 0) {
            m_usb = nullptr;
            return;
        }
        if (uvc_init(&m_uvc, m_usb) != UVC_SUCCESS) m_uvc = nullptr;
        // With a libusb context of our own, libuvc leaves event handling to us.
        m_events = std::thread([this] {
            while (!m_stop.load()) {
                timeval tv{0, 100'000};
                libusb_handle_events_timeout_completed(m_usb, &tv, nullptr);
            }
        });
    }

    ~UvcCamera() override {
        Close();
        if (m_hotplug) libusb_hotplug_deregister_callback(m_usb, m_hotplug);
        m_stop = true;
        if (m_events.joinable()) m_events.join();
        if (m_uvc) uvc_exit(m_uvc);
        if (m_usb) libusb_exit(m_usb);
    }

    bool Open(uint16_t vendor, uint16_t product, const CameraFormat& format) override {
        Close();
        if (!m_uvc) return false;
        uvc_device_t** list = nullptr;
        if (uvc_get_device_list(m_uvc, &list) != UVC_SUCCESS) return false;
        for (int i = 0; list[i] && !m_handle; ++i) {
            uvc_device_descriptor_t* desc = nullptr;
            if (uvc_get_device_descriptor(list[i], &desc) != UVC_SUCCESS) continue;
            const bool match = desc->idVendor == vendor && desc->idProduct == product;
            uvc_free_device_descriptor(desc);
            if (match && uvc_open(list[i], &m_handle) != UVC_SUCCESS) m_handle = nullptr;
        }
        uvc_free_device_list(list, 1);
        if (!m_handle) return false;
        uvc_stream_ctrl_t ctrl{};
        if (uvc_get_stream_ctrl_format_size(m_handle, &ctrl, UVC_FRAME_FORMAT_ANY, format.width,
                                            format.height, format.maxFramesPerSecond) != UVC_SUCCESS ||
            uvc_start_streaming(m_handle, &ctrl, &UvcCamera::OnFrame, this, 0) != UVC_SUCCESS) {
            uvc_close(m_handle);
            m_handle = nullptr;
            return false;
        }
        m_gone = false;
        return true;
    }

    void Close() override {
        if (m_handle) {
            uvc_stop_streaming(m_handle);
            uvc_close(m_handle);
            m_handle = nullptr;
        }
        std::lock_guard lock(m_frameLock);
        m_newest.reset();
    }

    bool IsOpen() const override { return m_handle && !m_gone.load(); }

    std::shared_ptr<const CameraFrame> NewestFrame() const override {
        std::lock_guard lock(m_frameLock);
        return m_newest;
    }

    // libuvc claimed the video-control interface when it opened the device.
    bool OpenControl() override { return IsOpen(); }
    void CloseControl() override {}

    bool ControlTransfer(const ControlRequest& s, uint8_t* data, uint16_t length) override {
        if (!IsOpen()) return false;
        const int n = libusb_control_transfer(uvc_get_libusb_handle(m_handle), s.requestType, s.request,
                                              s.value, s.index, data, length, kControlTimeoutMs);
        return n == length;
    }

    void WatchPresence(uint16_t vendor, uint16_t product, std::function<void(bool)> handler) override {
        if (!m_usb || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return;
        if (m_hotplug) libusb_hotplug_deregister_callback(m_usb, m_hotplug);
        m_hotplug = 0;
        {
            std::lock_guard lock(m_frameLock);
            m_presence = std::move(handler);
        }
        libusb_hotplug_register_callback(
            m_usb,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_ENUMERATE, vendor, product, LIBUSB_HOTPLUG_MATCH_ANY, &UvcCamera::OnHotplug, this,
            &m_hotplug);
    }

private:
    static void OnFrame(uvc_frame_t* frame, void* self) {
        auto* cam = static_cast<UvcCamera*>(self);
        auto out = std::make_shared<CameraFrame>();
        out->width = static_cast<int>(frame->width);
        out->height = static_cast<int>(frame->height);
        out->bytesPerRow = out->width * 3;
        out->pixels.resize(static_cast<size_t>(out->bytesPerRow) * static_cast<size_t>(out->height));
        uvc_frame_t rgb{};
        rgb.data = out->pixels.data();
        rgb.data_bytes = out->pixels.size();
        rgb.library_owns_data = 0;
        if (uvc_any2rgb(frame, &rgb) != UVC_SUCCESS) out->format = PixelFormat::Other;
        std::lock_guard lock(cam->m_frameLock);
        cam->m_newest = std::move(out);
    }

    static int OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event event, void* self) {
        auto* cam = static_cast<UvcCamera*>(self);
        const bool arrived = event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
        if (!arrived) cam->m_gone = true;
        std::function<void(bool)> handler;
        {
            std::lock_guard lock(cam->m_frameLock);
            handler = cam->m_presence;
        }
        if (handler) handler(arrived);
        return 0;
    }

    libusb_context* m_usb = nullptr;
    uvc_context_t* m_uvc = nullptr;
    uvc_device_handle_t* m_handle = nullptr;
    libusb_hotplug_callback_handle m_hotplug = 0;
    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_stop{false};
    std::thread m_events;
    mutable std::mutex m_frameLock;  // guards m_newest and m_presence
    std::shared_ptr<const CameraFrame> m_newest;
    std::function<void(bool)> m_presence;
};

} // namespace

bool UvcCameraAvailable() { return true; }
std::unique_ptr<CameraDevice> MakeUvcCamera() { return std::make_unique<UvcCamera>(); }

} // namespace qv::platform::camera

#else

namespace qv::platform::camera {
bool UvcCameraAvailable() { return false; }
std::unique_ptr<CameraDevice> MakeUvcCamera() { return nullptr; }
} // namespace qv::platform::camera

#endif
