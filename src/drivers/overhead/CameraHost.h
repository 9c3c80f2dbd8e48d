// What the camera thread needs of its device object: the device's camera operations (each
// taken under the device's camera lock), the IR LED state, the link speed, the run flag
// and the camera map with its memory lock. The overhead device class implements it.
#pragma once

#include <cstdint>
#include <mutex>

#include "drivers/overhead/CameraMap.h"
#include "platform/clock/Clock.h"

namespace qv::overhead {

class CameraHost {
public:
    virtual ~CameraHost() = default;
    virtual bool Camera_CheckStatusOK() = 0;
    virtual bool Camera_GetAddress(int reg, int* value) = 0;
    virtual bool Camera_SetAddress(int reg, int value) = 0;
    // Copies the newest frame (640x480, bottom-up); false when none.
    virtual bool Camera_GetCaptureImage(uint8_t* dest) = 0;
    // The camera object has delivered a frame since it was set up.
    virtual bool Camera_CaptureHaved() = 0;
    virtual void Camera_CaptureStart() = 0;
    virtual void Camera_CapturePause() = 0;
    // m_nIRLEDState: 1 on.
    virtual int IRLEDState() const = 0;
    virtual bool IsHighSpeedLink() const = 0;
    // m_bCameraThreadRun.
    virtual bool CameraThreadRun() const = 0;
    // The thread's pause between passes; a host that can cut it short when the run flag is
    // cleared does. Whether the thread still runs.
    virtual bool PauseWhileCameraThreadRuns(int ms)
    {
        platform::SleepMs(ms);
        return CameraThreadRun();
    }
    virtual CAMERAMAP_INFO& CameraMap() = 0;
    // m_pKavikCameraMapMemoryLock.
    virtual std::timed_mutex& CameraMapMemoryLock() = 0;
};

} // namespace qv::overhead
