// The scan job controller's side of the overhead scanner's camera: its arrival and removal
// reopen it in the open overhead scanner, and a page-turn job switches the IR LED on and
// starts the page-movement detection (the camera's part on the device's worker). Main thread.
#include "devicectl/DevCtlLog.h"
#include "drivers/overhead/CameraMap.h"
#include "drivers/overhead/QVDevCtlW730.h"
#include "drivers/overhead/QVDevCtl_Camera.h"
#include "platform/camera/CameraSource.h"
#include "scan/controller/QVScanController.h"
#include "scan/devices/DeviceLockSupport.h"

namespace qv {

void QVScanController::watchCamera(bool on)
{
    platform::camera::CameraDevice* camera = platform::camera::GetCameraDevice();
    if (!camera)
        return;
    using overhead::QVDevCtl_Camera;
    if (!on) {
        camera->WatchPresence(QVDevCtl_Camera::kVendor, QVDevCtl_Camera::kProduct, nullptr);
        return;
    }
    // The report comes on the camera layer's thread.
    camera->WatchPresence(QVDevCtl_Camera::kVendor, QVDevCtl_Camera::kProduct,
                          [this](bool) { PostToMain([this] { cameraStatusChanged(); }); });
}

void QVScanController::cameraStatusChanged()
{
    auto* dev = dynamic_cast<QVDevCtlW730*>(m_W730DevCtl.get());
    if (dev && IsDeviceOpen(dev))
        dev->Camera_Update();
}

void QVScanController::startPageTurnCamera()
{
    auto* dev = dynamic_cast<QVDevCtlW730*>(m_W730DevCtl.get());
    if (!dev || !IsDeviceOpen(dev))
        return;
    {
        // A text command to the scanner: not beside the button poll's exchange.
        QVDeviceLock lock;
        if (LockWhileOpen(dev, &lock) != 0)
            return;
        if (const QVResult rc = dev->DoSendChangeIRLED(true); rc != 0)
            DevCtlTextLog(3, "The IR LED did not come on for page-turn scanning", "QVScanController", rc);
    }
    // The camera's answer can take a second: it comes on the device's worker, and the scan
    // job's start waits for it there.
    dev->Camera_StartPageTurnInBackground([](uint32_t rc) {
        if (rc != 0)
            DevCtlTextLog(3, "The page-turn detection did not start", "QVScanController", rc);
    });
}

} // namespace qv
