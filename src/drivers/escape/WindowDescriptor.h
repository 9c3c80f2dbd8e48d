// The SET WINDOW parameter list of the escape-code scanners in its four kinds, the widths the
// device sends per resolution, and the decoding of the image-length reply. Plain functions over
// plain records, so the J620 class, the J2460 classes and the tests share one layout.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "drivers/escape/EscapeRecords.h"

enum enmJ620WndDescType : uint32_t {
    J620_WND_SCAN = 0,
    J620_WND_AGC = 1,
    J620_WND_SHADING = 2,
    J620_WND_SEND_SHADING_PARAMS = 3,
};

namespace qv::escape {

inline constexpr size_t kWindowDescriptorSize = 72;
inline constexpr uint8_t kHardwareTypeJ2460i = 23;
inline constexpr uint32_t kImageLenReplySize = 10;

// Pixels per line the device sends at X resolution xRes: in a scan, and in calibration lines.
uint32_t ScanWidth(uint32_t xRes, bool usbPower, uint8_t hardwareType);
uint32_t CalibrationWidth(uint32_t xRes, bool usbPower, uint8_t hardwareType);

// The whole descriptor of the kind; tableLength (bytes) is read by the shading-parameter kind only.
std::array<uint8_t, kWindowDescriptorSize> BuildWindowDescriptor(enmJ620WndDescType kind, const J620_WINDOW_INFO& w,
                                                                 bool usbPower, uint8_t hardwareType,
                                                                 uint32_t tableLength = 0);

// The 10-byte reply of the image-length query; false, out untouched, when fewer arrived.
bool DecodeImageLenInfo(std::span<const uint8_t> reply, J620_ADF_IMAGE_INFO& out);

} // namespace qv::escape
