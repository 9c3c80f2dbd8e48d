// Device-side wire helpers of the simulated first-generation scanner: operation codes,
// status blocks and big-endian fields as the device reads and writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace qv::sim::wire {

// Operation codes as the device knows them.
enum : uint8_t {
    kOpTestUnitReady = 0x00,
    kOpRequestSense = 0x03,
    kOpInquiry = 0x12,
    kOpModeSelect = 0x15,
    kOpScan = 0x1B,
    kOpReceiveDiag = 0x1C,
    kOpSendDiag = 0x1D,
    kOpSetWindow = 0x24,
    kOpRead = 0x28,
    kOpSend = 0x2A,
    kOpPaperControl = 0x31,
    kOpHardwareStatus = 0xC2,
    kOpVendor = 0xF1,
};

inline constexpr uint8_t kGood = 0x00, kCheckCondition = 0x02, kBusy = 0x08;
inline constexpr uint32_t kE2TAnswer = 256;

// A simulated product: its USB product id, the hardware type it reports and its inquiry text.
struct Product {
    uint16_t productId;
    uint8_t hardwareType;
    const char* text;
};

// The entry of `table` for this product id; the entry at `fallback` for an id it lacks.
inline const Product& ProductOf(std::span<const Product> table, uint16_t productId, size_t fallback)
{
    for (const Product& p : table)
        if (p.productId == productId)
            return p;
    return table[fallback];
}

inline bool IsDataIn(uint8_t op)
{
    return op == kOpRequestSense || op == kOpInquiry || op == kOpRead || op == kOpHardwareStatus ||
           op == kOpReceiveDiag;
}

inline uint32_t Be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
inline uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | Be24(p + 1); }
inline uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

inline std::vector<uint8_t> StatusBlock(uint8_t status)
{
    std::vector<uint8_t> block(13, 0);
    block[0] = 'S';
    block[9] = status;
    return block;
}

inline std::string Hex(uint8_t v)
{
    char b[4];
    std::snprintf(b, sizeof b, "%02X", v);
    return b;
}

// The length of the SCSI command block by operation code group.
inline size_t CdbLength(uint8_t op) { return op < 0x20 ? 6 : 10; }


} // namespace qv::sim::wire
