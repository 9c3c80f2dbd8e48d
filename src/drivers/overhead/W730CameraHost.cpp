/*
 * Connects the device class to the camera thread: the installed entry builds a host on the
 * thread's own stack, which lives until doR470Camera returns.
 */
#include "drivers/overhead/W730CameraHost.h"

#include "devicectl/QVUSBDriver.h"
#include "drivers/overhead/CameraThread.h"

namespace qv::overhead {

bool W730CameraHost::Camera_CaptureHaved() {
    std::lock_guard lock(*m_dev.m_pCameraDevCtlLock);
    return m_dev.m_pCamera && m_dev.m_pCamera->captureHaved();
}

bool W730CameraHost::IsHighSpeedLink() const {
    // Without a USB driver object the link counts as high speed.
    return !m_dev.m_pobjQVUSBDriver || m_dev.m_pobjQVUSBDriver->m_usbDeviceRef.highSpeed;
}

void InstallW730CameraThread() {
    SetW730CameraThreadEntry([](QVDevCtlW730* device) {
        if (!device) return;
        W730CameraHost host(*device);
        doR470Camera(&host);
    });
}

} // namespace qv::overhead
