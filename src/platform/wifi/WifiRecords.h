// Records that cross the Wi-Fi framework's boundary, byte for byte. Numbers inside them are
// in the host's byte order unless a comment says big-endian; the framework carries them
// over the network as they stand and checks every received length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::platform {

// Records sent.
inline constexpr size_t kQvWifiPreReadSize = 32;
inline constexpr size_t kQvWifiParamsSize = 32;
inline constexpr size_t kQvWifiWindowDescriptorSize = 48;
// The value given first to setParams: the sizes of the descriptor and the parameter block.
inline constexpr uint32_t kQvWifiParamsTotalSize = kQvWifiParamsSize + kQvWifiWindowDescriptorSize;
inline constexpr size_t kQvWifiPowerRecordSize = 2;

// A scanner's key as the host keeps it with the password: the scrypt cost fixed when the
// scanner was first paired, the key derived at that cost, and a check that tells whether a
// password is the one the key came from. cost 0: none kept yet.
struct QvWifiScannerKey {
    uint8_t cost = 0;
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, 32> passwordCheck{};
};

using QvWifiPreReadRecord = std::array<uint8_t, kQvWifiPreReadSize>;
using QvWifiParamsBlock = std::array<uint8_t, kQvWifiParamsSize>;
using QvWifiPowerRecord = std::array<uint8_t, kQvWifiPowerRecordSize>; // power-off and battery-save

struct _QvSvcPCWIFI_SendDataOutSetParamsWindowDescriptor {
    uint8_t bytes[kQvWifiWindowDescriptorSize];
};
static_assert(sizeof(_QvSvcPCWIFI_SendDataOutSetParamsWindowDescriptor) == kQvWifiWindowDescriptorSize);

// Records received.
inline constexpr size_t kQvWifiHardwareStatusSize = 32;
inline constexpr size_t kQvWifiSenseSize = 20;
inline constexpr size_t kQvWifiInquirySize = 96;
inline constexpr size_t kQvWifiScannerInfoSize = 12; // information number 1: the serial number
inline constexpr size_t kQvWifiImageInfoSize = 32;   // code 0x80
inline constexpr size_t kQvWifiPaperLengthSize = 12; // code 0x81
inline constexpr size_t kQvWifiConsumablesSize = 32;
inline constexpr size_t kQvWifiDeviceInfoSize = 80;
inline constexpr size_t kQvWifiWifiStatusSize = 20;

inline constexpr uint8_t kQvWifiImageInfoCode = 0x80;
inline constexpr uint8_t kQvWifiPaperLengthCode = 0x81;
inline constexpr uint8_t kQvWifiSideFront = 0x00;
inline constexpr uint8_t kQvWifiSideBack = 0x80;

using QvWifiHardwareStatusReply = std::array<uint8_t, kQvWifiHardwareStatusSize>;
using QvWifiSenseData = std::array<uint8_t, kQvWifiSenseSize>;
using QvWifiInquiryReply = std::array<uint8_t, kQvWifiInquirySize>;
using QvWifiScannerInfo = std::array<uint8_t, kQvWifiScannerInfoSize>;
using QvWifiConsumables = std::array<uint8_t, kQvWifiConsumablesSize>;

// Byte 69 non-zero: the device-information flag.
struct _QvSvcPCWIFI_RecvDataInGetDeviceInfomation {
    uint8_t bytes[kQvWifiDeviceInfoSize];
};
static_assert(sizeof(_QvSvcPCWIFI_RecvDataInGetDeviceInfomation) == kQvWifiDeviceInfoSize);

// Byte 4 signal intensity (signed), 6 Wi-Fi mode (0 or 1), 7 and 8 battery flags, 10 battery level.
struct _QvSvcPCWIFI_RecvDataInGetWifiStatusInfo {
    uint8_t bytes[kQvWifiWifiStatusSize];
};
static_assert(sizeof(_QvSvcPCWIFI_RecvDataInGetWifiStatusInfo) == kQvWifiWifiStatusSize);

// Keys of a scanner's device dictionary, the finder's description of one scanner.
inline constexpr std::string_view kQvWifiKeyName = "Name";
inline constexpr std::string_view kQvWifiKeyProductID = "ProductID";   // "Quorvane kT900  " or "Quorvane kT300  "
inline constexpr std::string_view kQvWifiKeyMacAddress = "MacAddress"; // "aa:bb:cc:dd:ee:ff"
inline constexpr std::string_view kQvWifiKeyUseIFVersion = "UseIFVersion";
inline constexpr std::string_view kQvWifiKeyIp = "Ip";                 // dotted IPv4 address
inline constexpr std::string_view kQvWifiKeyHostID = "HostID";         // integer: the host the scanner belongs to
inline constexpr std::string_view kQvWifiKeyDeviceStatus = "DeviceStatus";
inline constexpr std::string_view kQvWifiKeyDeviceQvCloudStatus = "DeviceQvCloudStatus";
// The framework's own: the scanner's control port (integer).
inline constexpr std::string_view kQvWifiKeyPort = "Port";

} // namespace qv::platform
