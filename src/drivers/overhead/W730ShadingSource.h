// What the shading load needs of the overhead scanner's device class: its shading reads,
// the stored camera calibration, the camera's AGC request and the device held for reads
// made on the shading worker. The device class implements it; tests give a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "drivers/overhead/W730ShadingRecords.h"

namespace qv::overhead {

class W730ShadingSource {
public:
    virtual ~W730ShadingSource() = default;
    // kind 0: the white header (the E and black headers keep what the caller put there);
    // 23: the camera calibration block into destination; 10 and 12: the white or black map
    // data, sized by the header given. Never more than capacity bytes go into destination.
    // 0 on success.
    virtual uint32_t GetShadingDataW730(int kind, CLBMAP_W730SHD* white, CLBMAP_W730SHD* e, CLBMAP_W730SHD* black,
                                        uint8_t* destination, size_t capacity) = 0;
    // The device's shading data length; 0 on success.
    virtual uint32_t GetShadingLenW730(uint32_t* length) = 0;
    // Stores the camera calibration; 0.
    virtual uint32_t SetClbKavikCameraAGCInfo(const CAMERA_AGC_INFO* info) = 0;
    // The camera map's AGC request (3: position-checked AGC).
    virtual void SetCameraAGCRequest(uint16_t request) = 0;
    // The shading worker's map reads: runs reads with the device held for them; false, and
    // reads not run, when the device could not be had (a scan start or a release came first).
    virtual bool WithDeviceHeld(const std::function<void()>& reads)
    {
        reads();
        return true;
    }
};

} // namespace qv::overhead
