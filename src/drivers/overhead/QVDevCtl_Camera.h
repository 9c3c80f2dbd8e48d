// The overhead scanner's built-in camera: opens it (vendor 0x04C5, product 0x13BA) through
// the camera layer, hands out the newest frame as the fixed 640x480 bottom-up RGB buffer
// every camera consumer reads, and reaches the sensor's registers through the tunnel that
// the camera firmware keeps behind its iris control.
// Threads: every call is made under the device's camera lock (one caller at a time).
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/overhead/W730Camera.h"
#include "platform/camera/CameraDevice.h"

namespace qv::overhead {

class QVDevCtl_Camera final : public W730Camera {
public:
    static constexpr uint16_t kVendor = 0x04C5, kProduct = 0x13BA;
    static constexpr int kWidth = 640, kHeight = 480, kRowBytes = 1920;
    static constexpr int kFrameBytes = kRowBytes * kHeight;
    static constexpr uint32_t kOpenFailed = 0xD0010003;

    // camera is not owned and outlives this object.
    explicit QVDevCtl_Camera(platform::camera::CameraDevice& camera) : m_camera(camera) {}
    ~QVDevCtl_Camera() override { cameraClose(); }
    QVDevCtl_Camera(const QVDevCtl_Camera&) = delete;
    QVDevCtl_Camera& operator=(const QVDevCtl_Camera&) = delete;

    // lowSpeed: the scanner is not on a high-speed link, so the camera streams 352x288.
    void init(bool lowSpeed) override;
    // 0, or 0xD0010003 with the camera closed again.
    int cameraOpen() override;
    void cameraClose() override;
    bool checkStatusOK() override;
    // Copies the newest frame into dest (921600 bytes) bottom-up, widening 352x288 to 640x480.
    bool getCaptureImage(uint8_t* dest) override;
    // A frame has arrived since init (closing does not clear it).
    bool captureHaved() override;

    void cameraCapturePause() override;
    void cameraCaptureStart() override;
    bool setIRIS(int value);
    bool getIRIS(int* value);
    bool setAddr(int32_t address, int32_t value) override;
    bool getAddr(int32_t address, int32_t* value) override;

private:
    bool Tunnel(bool set, int* value);
    // With the AGC's diagnostic switch on, each frame this object sees for the first time
    // is written to the Logs folder's "captureImage" folder, numbered from 0 for the process.
    void WriteNewFrame(const std::shared_ptr<const platform::camera::CameraFrame>& frame);

    platform::camera::CameraDevice& m_camera;
    bool m_bIsLowSpeedUSB = false;
    bool m_bCaptureHaved = false;
    std::shared_ptr<const platform::camera::CameraFrame> m_lastWritten;
};

// Widens one 352x288 camera frame (rows top-down, bytesPerRow given) into the 640x480
// bottom-up buffer: 11 pixels become 20 across, 3 rows become 5 down.
void Widen352x288(const uint8_t* src, int srcBytesPerRow, uint8_t* dest);

} // namespace qv::overhead
