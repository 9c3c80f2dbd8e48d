// Device sides for the camera thread's tests: one over the simulated camera (the camera
// object under a camera lock, a camera map, the IR LED shared with the simulated world) and
// one whose frames are flat at a scripted level, with a plain register file.
#pragma once

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "drivers/overhead/CameraHost.h"
#include "drivers/overhead/CameraPixels.h"
#include "drivers/overhead/QVDevCtl_Camera.h"
#include "sim/camera/SimCamera.h"

namespace qv::overhead::test {

// Gives the camera code two devices to run against. SimCameraHost passes the Camera_ calls to a
// QVDevCtl_Camera over the simulated camera, one at a time under cameraLock, so a test can use the
// camera object itself if it takes the same lock. LevelCameraHost needs neither simulation nor
// camera lock: its frames are filled from level, its registers live in a map, and its public
// fields script the failures.
class SimCameraHost final : public CameraHost {
public:
    SimCameraHost() {
        camera.init(false);
        camera.cameraOpen();
    }
    bool Camera_CheckStatusOK() override {
        std::lock_guard lock(cameraLock);
        return camera.checkStatusOK();
    }
    bool Camera_GetAddress(int reg, int* value) override {
        std::lock_guard lock(cameraLock);
        return camera.getAddr(reg, value);
    }
    bool Camera_SetAddress(int reg, int value) override {
        std::lock_guard lock(cameraLock);
        return camera.setAddr(reg, value);
    }
    bool Camera_GetCaptureImage(uint8_t* dest) override {
        std::lock_guard lock(cameraLock);
        return camera.getCaptureImage(dest);
    }
    bool Camera_CaptureHaved() override {
        std::lock_guard lock(cameraLock);
        return camera.captureHaved();
    }
    void Camera_CaptureStart() override {
        std::lock_guard lock(cameraLock);
        camera.cameraCaptureStart();
    }
    void Camera_CapturePause() override {
        std::lock_guard lock(cameraLock);
        camera.cameraCapturePause();
    }
    // Taken from the simulated scene, so a test that switches the world's LED changes this answer
    // too.
    int IRLEDState() const override { return sim.World().Scene().irLed ? 1 : 0; }
    bool IsHighSpeedLink() const override { return true; }
    bool CameraThreadRun() const override { return run.load(); }
    CAMERAMAP_INFO& CameraMap() override { return map.info; }
    std::timed_mutex& CameraMapMemoryLock() override { return mapLock; }

    // Declared before camera, which is built on it; mutable so that the const IRLEDState() can
    // reach the world.
    mutable sim::SimCamera sim;
    QVDevCtl_Camera camera{sim};
    // Not recursive: a test holding it must not call a Camera_ method on the same thread.
    std::mutex cameraLock;
    std::timed_mutex mapLock;
    _CAMERAMAP map;
    // Atomic because a test clears it while the camera thread's loop reads it from another thread.
    std::atomic<bool> run{true};
};

// Frames flat at `level` (one pixel counts frames so that each differs), registers in a map.
class LevelCameraHost final : public CameraHost {
public:
    bool Camera_CheckStatusOK() override { return ok; }
    bool Camera_GetAddress(int reg, int* value) override {
        // A failed read leaves *value as it was; a good read of a register never written gives 0,
        // as the map creates the entry.
        if (failReads) return false;
        *value = regs[reg];
        return true;
    }
    bool Camera_SetAddress(int reg, int value) override {
        regs[reg] = value;
        // regs keeps just the last value of a register; this list keeps the writes in order,
        // repeats included.
        writes.push_back({reg, value});
        return true;
    }
    bool Camera_GetCaptureImage(uint8_t* dest) override {
        std::memset(dest, level, kCamFrameBytes);
        // The byte wraps: frame 256 writes 0 and frame 257 writes 1 again, so neighbouring frames
        // still differ.
        if (changing) dest[kCamFrameBytes - 1] = static_cast<uint8_t>(++frames);
        return true;
    }
    bool Camera_CaptureHaved() override { return true; }
    void Camera_CaptureStart() override {}
    void Camera_CapturePause() override {}
    int IRLEDState() const override { return 1; }
    bool IsHighSpeedLink() const override { return true; }
    bool CameraThreadRun() const override { return true; }
    CAMERAMAP_INFO& CameraMap() override { return map.info; }
    std::timed_mutex& CameraMapMemoryLock() override { return mapLock; }

    int level = 0;
    bool ok = true;
    bool changing = true;
    bool failReads = false;
    int frames = 0;
    std::map<int, int> regs;
    std::vector<std::pair<int, int>> writes;
    _CAMERAMAP map;
    std::timed_mutex mapLock;
};

} // namespace qv::overhead::test
