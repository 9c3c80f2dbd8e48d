/*
 * Streams frames from a USB camera through libuvc and watches its arrival and removal through
 * libusb hotplug events, both on one libusb context created here. One event thread drives the
 * transfers and the hotplug callback; it runs while streaming or a watch needs it. Converted
 * frames replace m_newest under m_frameLock, and readers share the pointer. The event thread has
 * to run before streaming starts and until it has stopped, which sets the order in Open, Close and
 * the destructor. A build without libuvc gets a factory that returns null.
 */
#include "platform/camera/UvcCamera.h"

#if QV_HAVE_LIBUVC

#include <libusb.h>
#include <libuvc/libuvc.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/camera/UvcStream.h"

namespace qv::platform::camera {
namespace {

constexpr unsigned kControlTimeoutMs = 1000;

class UvcCamera final : public CameraDevice {
public:
    // Failures show later instead of throwing: a null m_uvc makes Open return false, and a null
    // m_usb turns StartEvents and WatchPresence into no-ops.
    UvcCamera() {
        if (libusb_init(&m_usb) != 0) {
            m_usb = nullptr;
            return;
        }
        if (uvc_init(&m_uvc, m_usb) != UVC_SUCCESS) m_uvc = nullptr;
    }

    ~UvcCamera() override {
        // The order matters. The stream closes while the event thread can still complete its
        // transfers, the hotplug callback goes while its target exists, and the contexts go after
        // the join, libuvc's before the libusb one it is built on.
        Close();
        if (m_hotplug) libusb_hotplug_deregister_callback(m_usb, m_hotplug);
        m_hotplug = 0;
        StopEvents();
        if (m_uvc) uvc_exit(m_uvc);
        if (m_usb) libusb_exit(m_usb);
    }

    bool Open(uint16_t vendor, uint16_t product, const CameraFormat& format) override {
        Close();
        if (!m_uvc) return false;
        uvc_device_t** list = nullptr;
        if (uvc_get_device_list(m_uvc, &list) != UVC_SUCCESS) return false;
        // Tries the matching cameras in turn: a failed uvc_open leaves m_handle null and the loop
        // goes on, so a second camera of the same model can still be used.
        for (int i = 0; list[i] && !m_handle; ++i) {
            uvc_device_descriptor_t* desc = nullptr;
            if (uvc_get_device_descriptor(list[i], &desc) != UVC_SUCCESS) continue;
            const bool match = desc->idVendor == vendor && desc->idProduct == product;
            uvc_free_device_descriptor(desc);
            if (match && uvc_open(list[i], &m_handle) != UVC_SUCCESS) m_handle = nullptr;
        }
        // The 1 also releases the list's device references; an opened handle holds its own.
        uvc_free_device_list(list, 1);
        if (!m_handle) return false;
        {
            std::lock_guard lock(m_frameLock);
            m_newest.reset();
        }
        // With a libusb context of our own, libuvc leaves event handling to us; the stream's
        // transfers complete through it.
        m_streaming = true;
        StartEvents();
        uvc_stream_ctrl_t ctrl{};
        const std::optional<Offer> chosen = Choose(format);
        // Tested left to right, so nothing is negotiated without an offer and nothing started
        // without a negotiated format. On failure m_streaming must be false before
        // StopEventsWhenUnused, or the thread would be kept.
        if (!chosen ||
            uvc_get_stream_ctrl_format_size(m_handle, &ctrl, chosen->format, format.width, format.height,
                                            chosen->framesPerSecond) != UVC_SUCCESS ||
            uvc_start_streaming(m_handle, &ctrl, &UvcCamera::OnFrame, this, 0) != UVC_SUCCESS) {
            uvc_close(m_handle);
            m_handle = nullptr;
            m_streaming = false;
            StopEventsWhenUnused();
            return false;
        }
        // Still true after an earlier removal, which would make IsOpen deny the new stream.
        m_gone = false;
        return true;
    }

    void Close() override {
        if (m_handle) {
            // Waits for the running transfers, which need the event thread, so that thread is
            // stopped last. No OnFrame follows, so the reset of m_newest below lasts.
            uvc_stop_streaming(m_handle);
            uvc_close(m_handle);
            m_handle = nullptr;
        }
        m_streaming = false;
        {
            std::lock_guard lock(m_frameLock);
            m_newest.reset();
        }
        StopEventsWhenUnused();
    }

    // A removed camera keeps its handle until Close; m_gone makes it count as closed before that.
    bool IsOpen() const override { return m_handle && !m_gone.load(); }

    std::shared_ptr<const CameraFrame> NewestFrame() const override {
        // The caller shares ownership, so its frame stays valid when OnFrame puts a newer one in
        // place.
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
        // An error (negative) and a short transfer both fail: 4 bytes moved of 8 asked is false.
        return n == length;
    }

    void WatchPresence(uint16_t vendor, uint16_t product, std::function<void(bool)> handler) override {
        // Without hotplug support no watch is set and the handler is not called.
        if (!m_usb || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return;
        if (m_hotplug) libusb_hotplug_deregister_callback(m_usb, m_hotplug);
        m_hotplug = 0;
        const bool watch = static_cast<bool>(handler);
        {
            std::lock_guard lock(m_frameLock);
            // Stored before registering, because LIBUSB_HOTPLUG_ENUMERATE reports cameras already
            // plugged in during the register call. The lock is released by then, as OnHotplug
            // takes it too.
            m_presence = std::move(handler);
        }
        if (!watch) {
            StopEventsWhenUnused();
            return;
        }
        // Arrivals and removals are delivered through the event loop.
        StartEvents();
        libusb_hotplug_register_callback(
            m_usb,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_ENUMERATE, vendor, product, LIBUSB_HOTPLUG_MATCH_ANY, &UvcCamera::OnHotplug, this,
            &m_hotplug);
    }

private:
    struct Offer {
        uvc_frame_format format;
        int framesPerSecond;
    };

    // The camera's offers of this size, uncompressed first, at the nearest rate it has.
    std::optional<Offer> Choose(const CameraFormat& wanted) const {
        // Parallel lists: entry i of formats is the libuvc format of offers entry i, so both must
        // grow together. The index ChooseStream returns is used on formats.
        std::vector<StreamOffer> offers;
        std::vector<uvc_frame_format> formats;
        for (const uvc_format_desc_t* f = uvc_get_format_descs(m_handle); f; f = f->next) {
            RawFormat raw = RawFormat::Other;
            uvc_frame_format uvc = UVC_FRAME_FORMAT_UNKNOWN;
            if (f->bDescriptorSubtype == UVC_VS_FORMAT_MJPEG) {
                raw = RawFormat::Mjpeg;
                uvc = UVC_FRAME_FORMAT_MJPEG;
            } else if (f->bDescriptorSubtype == UVC_VS_FORMAT_UNCOMPRESSED && !std::memcmp(f->fourccFormat, "YUY2", 4)) {
                raw = RawFormat::Yuyv;
                uvc = UVC_FRAME_FORMAT_YUYV;
            } else if (f->bDescriptorSubtype == UVC_VS_FORMAT_UNCOMPRESSED && !std::memcmp(f->fourccFormat, "UYVY", 4)) {
                raw = RawFormat::Uyvy;
                uvc = UVC_FRAME_FORMAT_UYVY;
            }
            for (const uvc_frame_desc_t* fr = f->frame_descs; fr; fr = fr->next) {
                StreamOffer offer{raw, fr->wWidth, fr->wHeight, {}};
                // The rates as libuvc matches them: whole frames per second.
                if (fr->intervals) {
                    // Intervals are in units of 100 ns and the list ends with 0. An interval of
                    // 333,333 gives 30 frames per second.
                    for (const uint32_t* i = fr->intervals; *i; ++i)
                        offer.framesPerSecond.push_back(static_cast<int>(10'000'000 / *i));
                } else {
                    // Without a list the camera states a minimum, a maximum and a step. Minimum
                    // 500,000, maximum 2,000,000 and step 500,000 yield 5, 10 and 20: at 15 the
                    // interval is 666,666, which lies off the steps.
                    for (int fps = 1; fps <= 120; ++fps) {
                        const uint32_t interval = 10'000'000 / static_cast<uint32_t>(fps);
                        // Wraps around for an interval below the minimum; the range test comes
                        // first in the condition, so that value is not used. With a step of 0 only
                        // the minimum itself matches.
                        const uint32_t offset = interval - fr->dwMinFrameInterval;
                        if (interval >= fr->dwMinFrameInterval && interval <= fr->dwMaxFrameInterval &&
                            (offset == 0 || (fr->dwFrameIntervalStep && offset % fr->dwFrameIntervalStep == 0)))
                            offer.framesPerSecond.push_back(fps);
                    }
                }
                offers.push_back(std::move(offer));
                formats.push_back(uvc);
            }
        }
        const std::optional<StreamChoice> pick = ChooseStream(offers, wanted);
        if (!pick) return std::nullopt;
        return Offer{formats[pick->offer], pick->framesPerSecond};
    }

    static RawFormat RawOf(uvc_frame_format f) {
        switch (f) {
        case UVC_FRAME_FORMAT_YUYV: return RawFormat::Yuyv;
        case UVC_FRAME_FORMAT_UYVY: return RawFormat::Uyvy;
        case UVC_FRAME_FORMAT_RGB: return RawFormat::Rgb;
        case UVC_FRAME_FORMAT_BGR: return RawFormat::Bgr;
        case UVC_FRAME_FORMAT_MJPEG: return RawFormat::Mjpeg;
        default: return RawFormat::Other;
        }
    }

    // A frame that does not convert is dropped: a camera whose frames never convert delivers
    // nothing, which the scanner takes as no camera.
    static void OnFrame(uvc_frame_t* frame, void* self) {
        auto* cam = static_cast<UvcCamera*>(self);
        const RawFrame raw{RawOf(frame->frame_format), static_cast<int>(frame->width), static_cast<int>(frame->height),
                           frame->step, static_cast<const uint8_t*>(frame->data), frame->data_bytes};
        // Converted outside the lock, so NewestFrame waits only for the pointer to be replaced.
        std::shared_ptr<CameraFrame> out = ConvertRawFrame(raw);
        if (!out) return;
        std::lock_guard lock(cam->m_frameLock);
        cam->m_newest = std::move(out);
    }

    // The event loop runs only while a camera is open or watched; it sleeps until an event
    // comes, so an idle process is not woken.
    void StartEvents() {
        std::lock_guard lock(m_eventsLock);
        // A joinable thread means the loop already runs, so a camera that is both open and watched
        // shares one thread.
        if (!m_usb || m_events.joinable()) return;
        // Still true from an earlier StopEvents; the new thread would end at once.
        m_stop = false;
        m_events = std::thread([this] {
            while (!m_stop.load()) {
                timeval tv{3600, 0};
                libusb_handle_events_timeout_completed(m_usb, &tv, nullptr);
            }
        });
    }

    void StopEvents() {
        std::lock_guard lock(m_eventsLock);
        if (!m_events.joinable()) return;
        // Set before the interrupt, since the woken loop tests it next. This must not run on the
        // event thread, for example from a presence handler that ends the watch, because a thread
        // cannot join itself.
        m_stop = true;
        libusb_interrupt_event_handler(m_usb);
        m_events.join();
    }

    void StopEventsWhenUnused() {
        bool watched = false;
        {
            std::lock_guard lock(m_frameLock);
            watched = static_cast<bool>(m_presence);
        }
        // Closing the camera during a watch keeps the thread, so its return can still be reported.
        if (!m_streaming.load() && !watched) StopEvents();
    }

    static int OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event event, void* self) {
        auto* cam = static_cast<UvcCamera*>(self);
        const bool arrived = event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED;
        // Set before the handler runs, so a handler that asks IsOpen gets false. An arrival does
        // not clear it; only Open does.
        if (!arrived) cam->m_gone = true;
        std::function<void(bool)> handler;
        {
            std::lock_guard lock(cam->m_frameLock);
            // Copied so that the call happens without the lock; a handler that calls NewestFrame
            // would otherwise block on it.
            handler = cam->m_presence;
        }
        if (handler) handler(arrived);
        // 0 keeps the callback registered; 1 would make libusb remove it.
        return 0;
    }

    libusb_context* m_usb = nullptr;
    uvc_context_t* m_uvc = nullptr;
    uvc_device_handle_t* m_handle = nullptr;
    libusb_hotplug_callback_handle m_hotplug = 0;
    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_stop{false};
    // Set in Open before the event thread starts and cleared when streaming fails or ends;
    // StopEventsWhenUnused reads it.
    std::atomic<bool> m_streaming{false};
    std::mutex m_eventsLock;  // guards starting and stopping m_events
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
// Callers must expect null here, as this build has no libuvc camera.
std::unique_ptr<CameraDevice> MakeUvcCamera() { return nullptr; }
} // namespace qv::platform::camera

#endif
