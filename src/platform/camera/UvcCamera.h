// The camera on real hardware: libuvc over libusb, one device handle for the frames and the
// control requests. Not V4L2: the kernel's video driver clamps the iris control to a range,
// may answer reads from a cache, and refuses user-space class requests while it holds the
// interface, which would break the sensor-register tunnel.
#pragma once

#include <memory>

#include "platform/camera/CameraDevice.h"

namespace qv::platform::camera {

// True when the build has libuvc.
bool UvcCameraAvailable();
// A camera on libuvc; nullptr when the build has no libuvc.
std::unique_ptr<CameraDevice> MakeUvcCamera();

} // namespace qv::platform::camera
