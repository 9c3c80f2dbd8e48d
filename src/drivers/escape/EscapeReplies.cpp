// Decoders of the escape-code replies; see EscapeReplies.h.
#include "drivers/escape/EscapeReplies.h"

#include <cstring>

// Unpacks raw device replies into host records, by shift and mask for status bits and by copying
// for texts and whole bytes. Each decoder checks the length before touching its output, and
// ignores surplus bytes.
bool DecodeDeviceStatus(std::span<const uint8_t> r, J620_DEVICE_STATUS& out)
{
    if (r.size() < kHardwareStatusReplySize)
        return false;
    out.bErrorFlag = (r[0] >> 7) & 1;
    // With r[0] = 0x90 bits 7 and 4 are set, so r[1] is kept as the error code and bMainFirmware
    // is 1.
    out.ucErrorCode = out.bErrorFlag ? r[1] : 0;
    out.bStatusBit6 = (r[0] >> 6) & 1;
    out.bMainFirmware = (r[0] >> 4) & 1;
    out.bUSBSpeedBit = (r[0] >> 3) & 1;
    out.bUSBPowerBit = r[0] & 1;
    return true;
}

bool DecodeHardwareInfo(std::span<const uint8_t> r, J620_HARDWARE_INFO& out)
{
    if (r.size() < kHardwareInfoMinimum)
        return false;
    // Starts zeroed, and each copy is one byte shorter than its array, so the last byte stays as
    // the terminator.
    J620_HARDWARE_INFO info;
    std::memcpy(info.szVendor, r.data(), 8);
    std::memcpy(info.szProductID, r.data() + 8, 16);
    std::memcpy(info.szRevision, r.data() + 24, 4);
    out = info;
    return true;
}

bool DecodeAdfInfo(std::span<const uint8_t> r, J620_ADF_INFO& out)
{
    if (r.size() < kAdfInfoReplySize)
        return false;
    // The low five bits of r[0] and bits 2 and 3 of r[1] are not stored.
    out.bfADFCoverOpen = (r[0] >> 5) & 1;
    out.bfNoPaper = (r[0] >> 6) & 1;
    out.bfTop = (r[0] >> 7) & 1;
    out.bfScanButton = r[1] & 1;
    out.bfReserved1 = (r[1] >> 1) & 1;
    out.bfCalibReset1 = (r[1] >> 4) & 1;
    out.bfCalibReset2 = (r[1] >> 5) & 1;
    out.bfNoNextSheet = (r[1] >> 6) & 1;
    out.bfReserved3 = (r[1] >> 7) & 1;
    return true;
}

bool DecodeThermistor(std::span<const uint8_t> r, _J620_THERMISTOR_INFO& out)
{
    if (r.size() < kThermistorReplySize)
        return false;
    out.ucThermistor = r[0];
    out.ucThermistorRsv = r[1];
    return true;
}
