// The process's overhead-scanner camera: the one start-up installs (the camera on libuvc,
// or the simulated camera of a simulated run). Nothing installed: the process has no camera
// and the overhead scanner's camera work answers that its camera is not in order.
#pragma once

#include "platform/camera/CameraDevice.h"

namespace qv::platform::camera {

// Any thread; nullptr when none is installed.
CameraDevice* GetCameraDevice();
// Installs camera (not owned; it outlives every user); nullptr removes it. Before the
// scan job controller starts.
void SetCameraDevice(CameraDevice* camera);

} // namespace qv::platform::camera
