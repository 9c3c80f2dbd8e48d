// What every escape-code exchange shares: the command table (operation byte, exchange
// shape, event code, result of a short reply), the status bytes, the device conditions
// behind a refusal, and the binary error records written for support.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/ResultCodes.h"

namespace qv::escape {

inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;

enum class Shape { kQuery, kControl, kControlWithData, kQueryAfterAck, kBareRead, kControlWithDataReply };

struct CommandSpec {
    uint8_t op;
    Shape shape;
    uint8_t eventCode;
    QVResult shortCode; // a reply shorter than required (queries only)
};

// Operation bytes.
inline constexpr uint8_t kOpHardwareStatus = 0x03;
inline constexpr uint8_t kOpDownloadFirmware = 0x06;
inline constexpr uint8_t kOpHardwareInfo = 0x13;
inline constexpr uint8_t kOpE2TWrite = 0x14;
inline constexpr uint8_t kOpStartMainFirmware = 0x16;
inline constexpr uint8_t kOpEnterBootFirmware = 0x17;
inline constexpr uint8_t kOpE2TRead = 0x24;
inline constexpr uint8_t kOpAdfInfo = 0x33;
inline constexpr uint8_t kOpE2PWrite = 0x34;
inline constexpr uint8_t kOpImageLenInfo = 0x43;
inline constexpr uint8_t kOpSecondE2TInit = 0x44;
inline constexpr uint8_t kOpSecondE2TWrite = 0x54;
inline constexpr uint8_t kOpCancelScan = 0x55;
inline constexpr uint8_t kOpSecondE2TRead = 0x64;
inline constexpr uint8_t kOpEnergySaving = 0xB0;
inline constexpr uint8_t kOpPaperLengthDetect = 0xB2;
inline constexpr uint8_t kOpOverScan = 0xB3;
inline constexpr uint8_t kOpDoubleFeedDetect = 0xB4;
inline constexpr uint8_t kOpThermistor = 0xB5;
inline constexpr uint8_t kOpLampControl = 0xD0;
inline constexpr uint8_t kOpLittleImageData = 0xD2;
inline constexpr uint8_t kOpImageData = 0xD3;
inline constexpr uint8_t kOpPaperControl = 0xD4;
inline constexpr uint8_t kOpLed = 0xE1;
inline constexpr uint8_t kOpOpticalError = 0xE4;
// The J2180 line's own: factory calibration write and read, job end, calibration bracket.
inline constexpr uint8_t kOpWriteFactoryClb = 0x56;
inline constexpr uint8_t kOpJobEnd = 0x65;
inline constexpr uint8_t kOpFactoryClbData = 0x66;
inline constexpr uint8_t kOpAgcShdStartEnd = 0xC2;

// The command's row; every command of this layer has one.
const CommandSpec& Command(uint8_t op);
// The bare read of image data after D2 or D3.
inline constexpr CommandSpec kBareReadSpec{0, Shape::kBareRead, 0x84, 0xD0020008};
// ShowOpticalErr's E1 travels with its own event code.
inline constexpr uint8_t kEventOpticalError = 0x95;

// Event code of the status read, and of an unrecognised status byte.
inline constexpr uint8_t kEventStatusRead = 0xCA;
inline constexpr uint8_t kEventBadStatus = 0x9F;

// Step codes of the error records.
inline constexpr uint8_t kStepBadStatus = 0x10;
inline constexpr uint8_t kStepCommand = 0x11;
inline constexpr uint8_t kStepShortStatus = 0x12;
inline constexpr uint8_t kStepReplyRead = 0x13;
inline constexpr uint8_t kStepShortReply = 0x14;
inline constexpr uint8_t kStepFirstData = 0x20;
inline constexpr uint8_t kStepSwitchParameter = 0x21;
inline constexpr uint8_t kStepSecondData = 0x30;

// Results of the transport.
inline constexpr QVResult kResCommandWrite = 0xD0020001;
inline constexpr QVResult kResDataWrite = 0xD0020003;
inline constexpr QVResult kResRead = 0xD0020004;
inline constexpr QVResult kResNak = 0xD0020006;
inline constexpr QVResult kResBadStatus = 0xD0020007;
inline constexpr QVResult kResShort = 0xD0020008;
inline constexpr QVResult kResUnknownDeviceError = 0xD004001A;

// The device condition a caller reports for a device error byte or a result code; the J2180
// line gives 0x48 and 0x49 conditions of their own.
QVResult ProperError(uint32_t code, bool j2180 = false);

// The three error records (host byte order); op 0 and no escape byte for the bare read.
std::array<uint8_t, 8> TransferRecord(uint32_t platformResult, bool commandSent, uint8_t op, uint8_t eventCode,
                                      uint8_t step);
std::array<uint8_t, 16> LengthRecord(QVResult result, bool commandSent, uint8_t op, uint8_t eventCode, uint8_t step,
                                     uint32_t received);
std::array<uint8_t, 12> StatusRecord(uint8_t op, uint8_t received);

// The trace ring's form of an error record: u16 length, the record, zeros up to 16 bytes
// (24 for the 16-byte record).
std::vector<uint8_t> ErrorTraceData(const uint8_t* record, uint16_t length);

} // namespace qv::escape
