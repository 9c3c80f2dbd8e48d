// The command-block protocol of the first-generation scanners as plain functions over
// bytes: the 31-byte USB command block that carries a SCSI command block, the 13-byte USB
// status block, the command blocks and parameter lists the family sends, and the decoding
// of the replies. Decoders read only the bytes that arrived, so a short reply can never
// leave stale or foreign bytes in a record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "drivers/cmdblock/CmdBlockRecords.h"

namespace qv::cmdblock {

inline constexpr size_t kUsbCommandBlockSize = 31;
inline constexpr size_t kUsbStatusBlockSize = 13;
inline constexpr size_t kCdbOffset = 19;
inline constexpr size_t kMaxCdbSize = 12;

// Status values (status byte AND 0x3E).
inline constexpr uint8_t kStatusGood = 0x00;
inline constexpr uint8_t kStatusCheckCondition = 0x02;
inline constexpr uint8_t kStatusBusy = 0x08;
inline constexpr uint8_t kStatusReservationConflict = 0x18;

// Window identifiers and the scan selector for both faces.
inline constexpr uint8_t kWindowFront = 0x00;
inline constexpr uint8_t kWindowBack = 0x80;
inline constexpr uint8_t kWindowBoth = 0xFF;

// Reply lengths of the fixed records.
inline constexpr uint32_t kSenseReplySize = 18;
inline constexpr uint32_t kInquiryReplySize = 96;
inline constexpr uint32_t kHardwareStatusReplySize = 12;
inline constexpr uint32_t kImageDataInfoReplySize = 24;
inline constexpr uint32_t kPaperLengthReplySize = 8;
// The bytes of each reply its record reads: a device may answer the compact form of a
// reply (sense data without its trailing bytes, the standard 36-byte INQUIRY), and only a
// reply shorter than these fails.
inline constexpr uint32_t kSenseUsedBytes = 14;          // up to the qualifier, byte 13
inline constexpr uint32_t kInquiryUsedBytes = 36;        // up to the revision, bytes 32-35
inline constexpr uint32_t kHardwareStatusUsedBytes = 7;  // up to byte 6
inline constexpr uint32_t kImageDataInfoUsedBytes = 16;  // up to the page length, bytes 12-15
inline constexpr uint32_t kPaperLengthUsedBytes = 6;     // bytes 4 and 5

inline constexpr size_t kWindowDescriptorSize = 64;
inline constexpr size_t kSetWindowHeaderSize = 8;

// LUT kinds of SEND(10).
inline constexpr uint8_t kLutKind256 = 8;
inline constexpr uint8_t kLutKind1024 = 10;

// One SCSI command block of 6, 10 or 12 bytes.
struct Cdb {
    std::array<uint8_t, kMaxCdbSize> bytes{};
    uint8_t length = 0;
    std::span<const uint8_t> Bytes() const { return {bytes.data(), length}; }
};

bool IsWindowId(uint8_t window);

// The USB command block: 'C', 18 zero bytes, the command block at offset 19.
std::array<uint8_t, kUsbCommandBlockSize> MakeUsbCommandBlock(std::span<const uint8_t> cdb);
// True when the block is a whole status block starting with 'S'; *status = byte 9 AND 0x3E.
bool DecodeStatusBlock(std::span<const uint8_t> block, uint8_t* status);

Cdb TestUnitReadyCdb();
Cdb RequestSenseCdb();
Cdb InquiryCdb();
Cdb ModeSelectCdb(uint8_t paramLength);
Cdb ScanCdb(uint8_t paramLength);
Cdb SetWindowCdb(uint8_t paramLength);
Cdb ReadImageDataCdb(uint8_t window, uint32_t count);
Cdb ReadImageDataInfoCdb(uint8_t window);
Cdb ReadPaperLengthCdb(uint8_t window);
Cdb SendLutCdb(uint8_t kind);
Cdb PaperControlCdb(bool feed);
Cdb HardwareStatusCdb();
Cdb LampControlCdb(bool on);
Cdb CancelReadImageDataCdb();
Cdb CheckImageDataReadyCdb(uint8_t window, uint32_t count);
Cdb SendDiagnosticCdb(uint8_t paramLength);
Cdb ReceiveDiagnosticCdb(uint16_t allocationLength);

// The mode pages the first generation sends; 0x39 is 10 bytes long, every other page 8.
inline constexpr uint8_t kModePages[] = {0x34, 0x38, 0x39, 0x3C};
// MODE SELECT parameter list: 00 00 00 00 and the page. False for a page not in `accepted`
// or a page too short.
bool MakeModeSelectParams(std::span<const uint8_t> page, std::vector<uint8_t>* out,
                          std::span<const uint8_t> accepted = kModePages);
// SCAN parameter list for a selector (0x00, 0x80, 0xFF); false for another selector.
bool MakeScanParams(uint8_t selector, std::vector<uint8_t>* out);
// Fills a 64-byte descriptor the caller zeroed; the identifier byte stays as it is.
void MakeWindowDescriptor(uint8_t* descriptor, const QV7342_WINDOW_INFO* info);
// SET WINDOW parameter list: header, then the front and the back descriptor as given.
std::vector<uint8_t> MakeSetWindowParams(const QV7342_WINDOW_INFO* front, const QV7342_WINDOW_INFO* back);
// SEND(10) parameter list of a LUT; false for another kind or a table of the wrong size.
bool MakeSendLutParams(uint8_t kind, std::span<const uint8_t> table, std::vector<uint8_t>* out);

void DecodeSense(std::span<const uint8_t> reply, QV7342_SENSE* sense);
void DecodeHardwareInfo(std::span<const uint8_t> reply, QV7342_HARDWARE_INFO* info);
void DecodeHardwareStatus(std::span<const uint8_t> reply, QV7342_HARDWARE_STATUS* status);
// Image-data information: info1 bytes 0-3, info2 bytes 4-7, page length bytes 12-15.
void DecodeImageDataInfo(std::span<const uint8_t> reply, uint32_t* info1, uint32_t* info2, uint32_t* pageLength);
// Paper length: bytes 4 and 5; 0 when they did not arrive.
uint16_t DecodePaperLength(std::span<const uint8_t> reply);

uint32_t ReadBE32(std::span<const uint8_t> bytes, size_t offset);
uint16_t ReadBE16(std::span<const uint8_t> bytes, size_t offset);

} // namespace qv::cmdblock
