/*
 * Keeps one process-wide camera pointer in an atomic; the release store makes a fully built camera
 * visible to acquiring readers.
 */
#include "platform/camera/CameraSource.h"

#include <atomic>

namespace qv::platform::camera {
namespace {
std::atomic<CameraDevice*> g_camera{nullptr};
} // namespace

CameraDevice* GetCameraDevice() { return g_camera.load(std::memory_order_acquire); }

void SetCameraDevice(CameraDevice* camera) { g_camera.store(camera, std::memory_order_release); }

} // namespace qv::platform::camera
