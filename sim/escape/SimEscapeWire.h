// The escape-code protocol as the device sees it, written for the simulator alone: which
// transfers each operation byte brings after the two command bytes.
#pragma once

#include <cstdint>

namespace qv::sim::escwire {

inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;

// What follows the command: a reply read; a status; a status, data in, a status; a status
// and a reply read; a status, data in, a status, a reply read and a status (ESC 66).
enum class Flow { kReply, kStatus, kStatusDataStatus, kStatusReply, kStatusDataStatusReply };

struct OpFlow {
    uint8_t op;
    Flow flow;
    uint32_t readLength;   // kReply/kStatusReply: the length the host must ask for (0: any)
    uint32_t dataLength;   // first data transfer (0: decided by the operation)
    uint32_t dataLength2;  // second data transfer, 0 when there is none
};

// A second transfer whose length the last window set: the shading table.
inline constexpr uint32_t kLengthFromWindow = UINT32_MAX;

inline constexpr OpFlow kFlows[] = {
    {0x03, Flow::kReply, 2, 0, 0},
    {0x06, Flow::kStatusDataStatus, 0, 4, 65537},
    {0x13, Flow::kReply, 96, 0, 0},
    {0x14, Flow::kStatusDataStatus, 0, 0, 0},
    {0x16, Flow::kStatusDataStatus, 0, 1, 0},
    {0x17, Flow::kStatus, 0, 0, 0},
    {0x24, Flow::kReply, 256, 0, 0},
    {0x33, Flow::kReply, 4, 0, 0},
    {0x34, Flow::kStatus, 0, 0, 0},
    {0x43, Flow::kReply, 10, 0, 0},
    {0x44, Flow::kStatus, 0, 0, 0},
    {0x54, Flow::kStatusDataStatus, 0, 0, 0},
    {0x56, Flow::kStatusDataStatus, 0, 1, 0},
    {0x55, Flow::kStatus, 0, 0, 0},
    {0x64, Flow::kReply, 256, 0, 0},
    {0x65, Flow::kStatus, 0, 0, 0},
    {0x66, Flow::kStatusDataStatusReply, 0, 1, 0},
    {0xB0, Flow::kStatusDataStatus, 0, 1, 0},
    {0xB2, Flow::kStatusDataStatus, 0, 1, 0},
    {0xB3, Flow::kStatusDataStatus, 0, 1, 0},
    {0xB4, Flow::kStatusDataStatus, 0, 1, 0},
    {0xB1, Flow::kStatusDataStatus, 0, 2, 0},
    {0xB5, Flow::kStatusReply, 2, 0, 0},
    {0xB6, Flow::kStatusReply, 2, 0, 0},
    {0xC2, Flow::kStatusDataStatus, 0, 1, 0},
    {0xC3, Flow::kStatusDataStatus, 0, 14, kLengthFromWindow},
    {0xC4, Flow::kStatusDataStatus, 0, 8, kLengthFromWindow},
    {0xC5, Flow::kStatusDataStatus, 0, 24576, 0},
    {0xC6, Flow::kStatusDataStatus, 0, 28, 0},
    {0xC7, Flow::kStatusReply, 28, 0, 0},
    {0xD0, Flow::kStatusDataStatus, 0, 1, 0},
    {0xD1, Flow::kStatusDataStatus, 0, 72, 0},
    {0xD2, Flow::kStatus, 0, 0, 0},
    {0xD3, Flow::kStatus, 0, 0, 0},
    {0xD4, Flow::kStatusDataStatus, 0, 1, 0},
    {0xD6, Flow::kStatus, 0, 0, 0},
    {0xD8, Flow::kStatusDataStatus, 0, 1, 0},
    {0xE1, Flow::kStatusDataStatus, 0, 1, 0},
    {0xE4, Flow::kStatusDataStatus, 0, 2, 0},
};

inline const OpFlow* FlowOf(uint8_t op)
{
    for (const OpFlow& f : kFlows)
        if (f.op == op)
            return &f;
    return nullptr;
}

} // namespace qv::sim::escwire
