// Reply records of the escape-code device commands and their decoders. Every decoder
// takes the bytes that arrived and refuses a reply shorter than it reads, so nothing is
// decoded from bytes the device never sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The two status-bit bytes of the ADF information reply.
struct J620_ADF_INFO {
    uint8_t bfReserved0 : 5;
    uint8_t bfADFCoverOpen : 1;
    uint8_t bfNoPaper : 1;
    uint8_t bfTop : 1;
    uint8_t bfScanButton : 1;
    uint8_t bfReserved1 : 1;
    uint8_t bfReserved2 : 2;
    uint8_t bfCalibReset1 : 1;
    uint8_t bfCalibReset2 : 1;
    uint8_t bfNoNextSheet : 1;
    uint8_t bfReserved3 : 1;
};
static_assert(sizeof(J620_ADF_INFO) == 2);

// The hardware status, decoded from its two reply bytes.
struct J620_DEVICE_STATUS {
    uint8_t bErrorFlag = 0;
    uint8_t ucErrorCode = 0;   // the device error byte; 0 unless bErrorFlag
    uint8_t bStatusBit6 = 0;
    uint8_t bMainFirmware = 0; // 0 while the boot firmware runs
    uint8_t bUSBSpeedBit = 0;
    uint8_t bUSBPowerBit = 0;
};
static_assert(sizeof(J620_DEVICE_STATUS) == 6);

// The identity, NUL-terminated texts of the hardware-information reply.
struct J620_HARDWARE_INFO {
    char szVendor[9] = {};
    char szProductID[17] = {};
    char szRevision[5] = {};
};
static_assert(sizeof(J620_HARDWARE_INFO) == 31);

struct _J620_THERMISTOR_INFO {
    uint8_t ucThermistor = 0;  // 255: no valid reading
    uint8_t ucThermistorRsv = 0;
};

inline constexpr uint32_t kHardwareStatusReplySize = 2;
inline constexpr uint32_t kHardwareInfoAsked = 96;
inline constexpr uint32_t kHardwareInfoMinimum = 28;
inline constexpr uint32_t kAdfInfoReplySize = 4;
inline constexpr uint32_t kThermistorReplySize = 2;
inline constexpr uint32_t kEepromImageSize = 256;

// Each returns false, leaving out as it was, when fewer bytes arrived than it reads.
bool DecodeDeviceStatus(std::span<const uint8_t> reply, J620_DEVICE_STATUS& out);
bool DecodeHardwareInfo(std::span<const uint8_t> reply, J620_HARDWARE_INFO& out);
// Writes only the bits the reply carries; the caller's other bits stay.
bool DecodeAdfInfo(std::span<const uint8_t> reply, J620_ADF_INFO& out);
bool DecodeThermistor(std::span<const uint8_t> reply, _J620_THERMISTOR_INFO& out);
