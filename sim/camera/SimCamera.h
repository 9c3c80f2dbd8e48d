// The simulated overhead camera behind the camera interface: renders its world at up to 20
// frames a second of the system clock (newest only), answers the register tunnel and
// follows its own sensor registers (exposure, gain, auto mode, capture pause). It can be
// unplugged, refuse to open, freeze, or deliver a frame of the wrong size.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/camera/CameraDevice.h"
#include "platform/clock/Clock.h"
#include "sim/camera/SimCameraTunnel.h"
#include "sim/camera/SimCameraWorld.h"

namespace qv::sim {

class SimCamera final : public platform::camera::CameraDevice {
public:
    static constexpr uint16_t kVendor = 0x04C5, kProduct = 0x13BA;

    explicit SimCamera(std::shared_ptr<SimCameraWorld> world = std::make_shared<SimCameraWorld>());

    bool Open(uint16_t vendor, uint16_t product, const platform::camera::CameraFormat& format) override;
    void Close() override;
    bool IsOpen() const override;
    std::shared_ptr<const platform::camera::CameraFrame> NewestFrame() const override;
    bool OpenControl() override;
    void CloseControl() override;
    bool ControlTransfer(const platform::camera::ControlRequest& setup, uint8_t* data, uint16_t length) override;
    void WatchPresence(uint16_t vendor, uint16_t product, std::function<void(bool)> handler) override;

    SimCameraWorld& World() { return *m_world; }
    SimCameraTunnel& Tunnel() { return m_tunnel; }
    // Exposure value and gain register as the sensor holds them.
    int Exposure() const;
    int Gain() const;

    // Faults and plugging.
    void Unplug();
    void Plug();
    void FailOpen(bool fail);
    void FailControlOpen(bool fail);
    // Delivers frames of this size and format from now on (0 x 0: the size asked at Open).
    void DeliverSize(int width, int height, platform::camera::PixelFormat format);
    // Frames rendered for the host so far: a scene that moves in steps can wait for the
    // camera to have seen each one.
    uint64_t FramesTaken() const { return m_framesTaken.load(); }
    int ControlOpens() const;
    int ControlCloses() const;
    bool ControlHeld() const;

private:
    std::shared_ptr<SimCameraWorld> m_world;
    SimCameraTunnel m_tunnel;
    mutable std::mutex m_lock;  // guards everything below
    bool m_plugged = true;
    bool m_open = false;
    bool m_failOpen = false;
    bool m_failControlOpen = false;
    bool m_controlHeld = false;
    int m_controlOpens = 0, m_controlCloses = 0;
    platform::camera::CameraFormat m_format;
    int m_forceW = 0, m_forceH = 0;
    platform::camera::PixelFormat m_forceFormat = platform::camera::PixelFormat::Rgb24;
    platform::Clock::TimePoint m_openedAt{};
    mutable int64_t m_frameNo = -1;
    mutable std::atomic<uint64_t> m_framesTaken{0};
    mutable std::shared_ptr<const platform::camera::CameraFrame> m_newest;
    std::function<void(bool)> m_presence;
};

} // namespace qv::sim
