// The camera AGC: holds the white reference patches at the target level by choosing the
// sensor's exposure and gain, one measurement per camera-thread pass; with it the sensor
// register access, the frame capture the AGC and the detectors share, and the white-base
// measurement. Runs only on the camera thread, on that thread's context.
#pragma once

#include <cstdint>

#include "drivers/overhead/CameraContext.h"
#include "drivers/overhead/CameraHost.h"

namespace qv::overhead {

class CameraAgc {
public:
    CameraAgc(CameraContext& context, CameraHost& host) : c(context), m_host(host) {}

    int doI2cRead(int reg, int* value);
    int doI2cWrite(int reg, int value);
    int doSetGain(int gainNo, int port, int plane);
    int doSetExposureTime(int timeNo);
    int doInitCameraReg();
    void doSetGainTblNum();
    void doResetAGC();
    // One AGC step: 0, or a negative failure code.
    int doCameraAGC();
    // One measurement: 1 when the level reaches the target.
    int doCheckCameraAGC(int* level);
    // A new frame into the current frame: 0, 1 sensor settings lost, -1 no frames,
    // -2 capture failed, -3 register read failed.
    int doGetCameraCapture(bool keep);
    int doGetCameraCaptureFor352x288or640x480(uint8_t* frame);
    // 3x3 level at a white point within the target +-15, else -1.
    int doGetWhiteBaseValue(const uint8_t* frame, int plane) const;
    // The white-reference position search: 0 found, -1 not found, -2 capture or register failure.
    int doGetWhiteBasePositionForCameraAGC();

    // Allocates the frames on first use; false when they cannot be had.
    bool EnsureFrames();
    // Drops every frame (the camera was lost).
    void FreeFrames();

private:
    bool HasCamera() { return m_host.Camera_CheckStatusOK(); }
    void Accept(int t, int g);
    void SetTime(int n);
    void SetGainNo(int n);
    // The step's end for a run that did not return early.
    int EndStep(int result, int level);

    CameraContext& c;
    CameraHost& m_host;
};

} // namespace qv::overhead
