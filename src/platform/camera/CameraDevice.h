// The overhead scanner's camera as the system needs it: the newest video frame and the
// class-specific control requests of its video-control interface, behind one interface.
// Implementations: UvcCamera (libuvc over libusb, real hardware) and the simulated camera
// under sim/camera. Frames are pulled (newest only, no queue); arrival and removal of the
// camera are reported through the presence handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qv::platform::camera {

enum class PixelFormat { Rgb24, Other };

// One delivered frame in the camera's own order: row 0 is the camera's first row.
struct CameraFrame {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Rgb24;
    int bytesPerRow = 0;
    std::vector<uint8_t> pixels;
};

// What to stream: size and the highest frame rate.
struct CameraFormat {
    int width = 640;
    int height = 480;
    int maxFramesPerSecond = 20;
};

// The set-up packet of a control request on the default pipe (the data phase is separate).
struct ControlRequest {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
};

class CameraDevice {
public:
    virtual ~CameraDevice() = default;

    // Opens the first camera with this vendor and product that opens and starts streaming.
    // Called under the owner's lock; not thread-safe against Close.
    virtual bool Open(uint16_t vendor, uint16_t product, const CameraFormat& format) = 0;
    virtual void Close() = 0;
    // Open and streaming, and the camera still on the bus.
    virtual bool IsOpen() const = 0;
    // The newest frame; nullptr when none arrived since Open. Any thread.
    virtual std::shared_ptr<const CameraFrame> NewestFrame() const = 0;

    // The video-control interface, taken for one sequence of requests and given back.
    virtual bool OpenControl() = 0;
    virtual void CloseControl() = 0;
    // One control request; data holds length bytes out (host to device) or in. True on success.
    virtual bool ControlTransfer(const ControlRequest& setup, uint8_t* data, uint16_t length) = 0;

    // Reports, on any thread, true when a camera with this vendor and product arrives and
    // false when it goes. One watch per object; a new call replaces it.
    virtual void WatchPresence(uint16_t vendor, uint16_t product,
                               std::function<void(bool present)> handler) = 0;
};

} // namespace qv::platform::camera
