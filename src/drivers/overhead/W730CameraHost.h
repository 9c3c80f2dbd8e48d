// The overhead device class as the camera thread's host: its camera operations, IR LED
// state, link speed, run flag, camera map and map lock. InstallW730CameraThread makes the
// device class start this layer's camera thread (doR470Camera) for every HW400.
// Threads: the host lives on the camera thread it serves.
#pragma once

#include "drivers/overhead/CameraHost.h"
#include "drivers/overhead/QVDevCtlW730.h"

namespace qv::overhead {

class W730CameraHost final : public CameraHost {
public:
    explicit W730CameraHost(QVDevCtlW730& device) : m_dev(device) {}

    bool Camera_CheckStatusOK() override { return m_dev.Camera_CheckStatusOK(); }
    bool Camera_GetAddress(int reg, int* value) override { return m_dev.Camera_GetAddress(reg, value); }
    bool Camera_SetAddress(int reg, int value) override { return m_dev.Camera_SetAddress(reg, value); }
    bool Camera_GetCaptureImage(uint8_t* dest) override { return m_dev.Camera_GetCaptureImage(dest); }
    bool Camera_CaptureHaved() override;
    void Camera_CaptureStart() override { m_dev.Camera_CaptureStart(); }
    void Camera_CapturePause() override { m_dev.Camera_CapturePause(); }
    int IRLEDState() const override { return m_dev.m_nIRLEDState.load(); }
    bool IsHighSpeedLink() const override;
    bool CameraThreadRun() const override { return m_dev.m_bCameraThreadRun.load(); }
    bool PauseWhileCameraThreadRuns(int ms) override { return m_dev.PauseWhileCameraThreadRuns(ms); }
    CAMERAMAP_INFO& CameraMap() override { return m_dev.m_CameraMap.info; }
    std::timed_mutex& CameraMapMemoryLock() override { return *m_dev.m_pKavikCameraMapMemoryLock; }

private:
    QVDevCtlW730& m_dev;
};

// Main thread, before devices are created.
void InstallW730CameraThread();

} // namespace qv::overhead
