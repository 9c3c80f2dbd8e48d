// The overhead scanner's records and the plain encodings of its exchanges: the window
// record and its 64-byte descriptor, the decoded hardware status and sense with the sense
// table, the serial-number text, the automatic power-off code, the lamp-off time, the
// gamma table and the layout of the device's shading memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/ResultCodes.h"
#include "drivers/overhead/W730ShadingRecords.h"

struct W730_WINDOW_INFO {
    uint16_t uiXRes = 0;
    uint16_t uiYRes = 0;
    uint32_t ulULX = 0;
    uint32_t ulULY = 0;
    uint32_t ulWidth = 0;
    uint32_t ulLength = 0;
    uint8_t ucImageComposition = 0;
    uint8_t ucEdgeEmphasize = 0;
    uint32_t ulPaperWidth = 0;
    uint32_t ulPaperLength = 0;
    uint32_t ulSkipLine = 0;
    uint32_t ulBytesPerLine = 0;
    uint16_t uiDMALines = 0;
};

struct W730_HARDWARE_STATUS {
    bool bByte4Bit4 = false;
    bool bByte4Bit1 = false;
    bool bIRLEDOff = false;
    bool bScanRequest = false;
    bool bPageTurn = false; // raised by the host
    bool bByte4Bit2 = false;
    bool bByte4Bit3 = false;
    bool bLongPress = false;
    bool bStopButton = false;
    bool bFingerCaught = false;
    bool bSleep = false;
};

struct W730_SENSE {
    bool bValid = false;
    bool bEOM = false;
    bool bILI = false;
    uint32_t ulInformation = 0;
    uint8_t ucSenseKey = 0;
    uint8_t ucASC = 0;
    uint8_t ucASCQ = 0;
};

namespace qv::overhead {

inline constexpr uint16_t kProductW730 = 0x128E;
inline constexpr uint8_t kHardwareW730 = 40;
inline constexpr size_t kW730StatusSize = 32;
// The status bytes the record reads (up to byte 17).
inline constexpr size_t kW730StatusBytesUsed = 18;
inline constexpr size_t kW730SenseSize = 18;
inline constexpr size_t kW730SenseBytesUsed = 14;
inline constexpr size_t kW730DescriptorSize = 64;
inline constexpr uint32_t kW730MaxWidth1200 = 22288;
inline constexpr uint32_t kW730MaxLength1200 = 17856;
inline constexpr uint32_t kW730ShadingPieceMax = 1024;
// The largest transfer of page lines.
inline constexpr uint32_t kW730MaxXferSize = 0x80000;
// The scanner's widest line at 1200 dpi and the widened raw window's width at 300 dpi.
inline constexpr uint32_t kW730SensorWidth = 5856;

inline constexpr QVResult kW730FingerCaught = 0xD00400C3;
inline constexpr QVResult kW730CarrierFuse = 0xD00400C4;
inline constexpr QVResult kW730LampFuse = 0xD00400C5;

// Fills 64 bytes; *lengthCapped tells that the length went beyond the device's (the caller
// writes its event).
void MakeW730WindowDescriptor(uint8_t* descriptor, const W730_WINDOW_INFO& window, bool* lengthCapped,
                              uint32_t* computedLength);

// Only what arrived is decoded; the rest stays clear.
void DecodeW730HardwareStatus(std::span<const uint8_t> reply, W730_HARDWARE_STATUS* status);
void DecodeW730Sense(std::span<const uint8_t> reply, W730_SENSE* sense);

struct W730SenseRow {
    uint8_t key;
    int asc;  // -1: any
    int ascq; // -1: any
    QVResult code;
    const char* text;
};
// The row of a sense combination; the "not understood" row when none matches.
const W730SenseRow& W730SenseLookup(uint8_t key, uint8_t asc, uint8_t ascq);

// The serial text of a GET DEVICE ID answer (12 bytes), NUL-terminated.
void W730SerialText(std::span<const uint8_t, 12> reply, char (&text)[11]);

// The power-off code and its second byte for minutes, from the device's current code.
void W730PowerOffCode(bool disable, uint32_t minutes, uint8_t current, uint8_t* code, uint8_t* value);

// Milliseconds since the lamp went off (negative: it goes off that much later), from the
// lamp-off answer taken elapsedMs ago; 60000 when unknown or too old.
int32_t W730LampOffMs(std::span<const uint8_t, 6> answer, int64_t elapsedMs);

// The gamma table for gamma.
void MakeW730LUTTable(uint8_t* table, double gamma);

// Blocks of each page ring for a raw page of lines, with blockLines lines a block.
uint16_t W730RingBlocks(uint32_t lines, uint32_t blockLines);

// Bytes one shading block takes in the device: header and map rounded up to 64 KiB.
int32_t W730ShadingBlockSize(const CLBMAP_W730SHD& header);

} // namespace qv::overhead
