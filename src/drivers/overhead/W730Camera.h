// What the overhead scanner's device class needs of its built-in camera: status, open and
// close, capture control, the sensor registers and the last frame. The camera layer
// implements it; until a camera is given the device finds its camera not in order.
//
// Threads: the device class calls it only under its camera lock, from any thread.
#pragma once

#include <cstdint>

namespace qv::overhead {

class W730Camera {
public:
    virtual ~W730Camera() = default;
    // Main thread, at device creation: slowLink for a scanner on a full-speed link.
    virtual void init(bool slowLink) = 0;
    virtual bool checkStatusOK() = 0;
    // 0 when the camera is open.
    virtual int cameraOpen() = 0;
    virtual void cameraClose() = 0;
    // A frame has been delivered since the camera was opened.
    virtual bool captureHaved() = 0;
    virtual void cameraCapturePause() = 0;
    virtual void cameraCaptureStart() = 0;
    virtual bool getAddr(int32_t reg, int32_t* value) = 0;
    virtual bool setAddr(int32_t reg, int32_t value) = 0;
    // Copies the last frame (640 x 480 x 3 bytes, rows bottom-up).
    virtual bool getCaptureImage(uint8_t* frame) = 0;
};

} // namespace qv::overhead
