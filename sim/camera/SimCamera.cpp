/*
 * Plays the camera device in memory: a frame is made when NewestFrame asks for one, from the time
 * since Open, the registers held by the tunnel and the scene held by the world. m_lock guards the
 * plug, open and control state. NewestFrame keeps it while the tunnel and the world take their own
 * locks, so an IR LED source called from the world must not call back into this camera. Presence
 * handlers run with the lock released. Control transfers need Open first, then OpenControl.
 */
#include "sim/camera/SimCamera.h"

#include <algorithm>
#include <vector>

namespace qv::sim {
namespace {
// Sensor registers this camera acts on.
constexpr int kRegGain = 0x00, kRegExpHigh = 0x08, kRegExpLow = 0x10, kRegAuto = 0x13, kRegCapture = 0x20;
constexpr uint8_t kAutoOn = 0xEF, kCapturePaused = 0x12;
} // namespace

using platform::camera::CameraFrame;
using platform::camera::PixelFormat;

SimCamera::SimCamera(std::shared_ptr<SimCameraWorld> world) : m_world(std::move(world)) {}

bool SimCamera::Open(uint16_t vendor, uint16_t product, const platform::camera::CameraFormat& format) {
    std::lock_guard lock(m_lock);
    // Cleared before the checks, so a refused reopen also leaves a camera that was open closed.
    m_open = false;
    if (!m_plugged || m_failOpen || vendor != kVendor || product != kProduct) return false;
    m_open = true;
    m_format = format;
    m_openedAt = platform::Now();
    m_frameNo = -1;
    m_newest.reset();
    return true;
}

void SimCamera::Close() {
    std::lock_guard lock(m_lock);
    m_open = false;
    // Closing the camera drops control too, without counting it in m_controlCloses.
    m_controlHeld = false;
    m_newest.reset();
}

bool SimCamera::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_open && m_plugged;
}

// High byte 0x01 and low byte 0xFF give 511.
int SimCamera::Exposure() const { return (m_tunnel.Register(kRegExpHigh) << 8) | m_tunnel.Register(kRegExpLow); }
int SimCamera::Gain() const { return m_tunnel.Register(kRegGain); }

std::shared_ptr<const CameraFrame> SimCamera::NewestFrame() const {
    std::lock_guard lock(m_lock);
    if (!m_open || !m_plugged) return m_newest;
    // At 20 frames a second a slot lasts 50 ms, so 120 ms after Open is slot 2. The max keeps a
    // rate of 0 from dividing by zero.
    const int64_t frameMs = 1000 / std::max(1, m_format.maxFramesPerSecond);
    const int64_t no = platform::ElapsedMs(m_openedAt, platform::Now()) / frameMs;
    // Later calls in one slot share the same frame. A paused capture returns before m_frameNo
    // moves, so the first call after the pause renders at once if its slot is new.
    if (no == m_frameNo || m_tunnel.Register(kRegCapture) == kCapturePaused) return m_newest;
    m_frameNo = no;
    std::vector<uint8_t> view;
    m_world->Render(view, Exposure(), Gain(), m_tunnel.Register(kRegAuto) == kAutoOn, static_cast<uint32_t>(no));
    auto f = std::make_shared<CameraFrame>();
    f->width = m_forceW ? m_forceW : m_format.width;
    f->height = m_forceH ? m_forceH : m_format.height;
    f->format = m_forceFormat;
    f->bytesPerRow = f->width * 3;
    f->pixels.resize(static_cast<size_t>(f->bytesPerRow) * static_cast<size_t>(f->height));
    // The camera's first row is the view's last; a smaller size samples the view.
    for (int r = 0; r < f->height; ++r) {
        // At height 240, row 0 reads view row 479 and row 239 reads view row 1.
        const int vy = SimCameraWorld::kHeight - 1 - r * SimCameraWorld::kHeight / f->height;
        for (int c = 0; c < f->width; ++c) {
            const int vx = c * SimCameraWorld::kWidth / f->width;
            std::copy_n(view.data() + (static_cast<size_t>(vy) * SimCameraWorld::kWidth + static_cast<size_t>(vx)) * 3,
                        3, f->pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(f->bytesPerRow) + static_cast<size_t>(c) * 3);
        }
    }
    // Each render fills a new object, so frames handed out earlier keep their pixels.
    m_newest = std::move(f);
    ++m_framesTaken;
    return m_newest;
}

bool SimCamera::OpenControl() {
    std::lock_guard lock(m_lock);
    // Counts attempts, refused ones included.
    ++m_controlOpens;
    if (!m_open || !m_plugged || m_failControlOpen) return false;
    m_controlHeld = true;
    return true;
}

void SimCamera::CloseControl() {
    std::lock_guard lock(m_lock);
    ++m_controlCloses;
    m_controlHeld = false;
}

bool SimCamera::ControlTransfer(const platform::camera::ControlRequest& s, uint8_t* data, uint16_t length) {
    {
        std::lock_guard lock(m_lock);
        if (!m_controlHeld || !m_plugged) return false;
    }
    return m_tunnel.Transfer(s.requestType, s.request, s.value, s.index, data, length);
}

void SimCamera::WatchPresence(uint16_t vendor, uint16_t product, std::function<void(bool)> handler) {
    std::lock_guard lock(m_lock);
    // Watching any other device drops the handler held before.
    m_presence = (vendor == kVendor && product == kProduct) ? std::move(handler) : nullptr;
}

void SimCamera::Unplug() {
    std::function<void(bool)> h;
    {
        std::lock_guard lock(m_lock);
        // m_open stays as it was, so an open camera delivers again after Plug without another
        // Open; control must be opened again.
        m_plugged = false;
        m_controlHeld = false;
        // Copied under the lock and called after it, so the handler can call Open or Close without
        // deadlocking.
        h = m_presence;
    }
    m_tunnel.ResetRegisters();
    if (h) h(false);
}

void SimCamera::Plug() {
    std::function<void(bool)> h;
    {
        std::lock_guard lock(m_lock);
        m_plugged = true;
        h = m_presence;
    }
    if (h) h(true);
}

void SimCamera::FailOpen(bool fail) {
    std::lock_guard lock(m_lock);
    m_failOpen = fail;
}

void SimCamera::FailControlOpen(bool fail) {
    std::lock_guard lock(m_lock);
    m_failControlOpen = fail;
}

void SimCamera::DeliverSize(int width, int height, PixelFormat format) {
    std::lock_guard lock(m_lock);
    m_forceW = width;
    m_forceH = height;
    m_forceFormat = format;
    // Makes the next call render even within the current slot, unless capture is paused.
    m_frameNo = -1;
}

int SimCamera::ControlOpens() const {
    std::lock_guard lock(m_lock);
    return m_controlOpens;
}

int SimCamera::ControlCloses() const {
    std::lock_guard lock(m_lock);
    return m_controlCloses;
}

bool SimCamera::ControlHeld() const {
    std::lock_guard lock(m_lock);
    return m_controlHeld;
}

} // namespace qv::sim
