// The escape-code command table, device conditions and error records; see EscapeProtocol.h.
#include "drivers/escape/EscapeProtocol.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qv::escape {

namespace {

// Holds the command and condition tables and lays out the error records. Command finds a row by
// its operation byte, and ProperError turns a device byte or result code into the condition a
// caller reports. LengthRecord extends the layout of TransferRecord, and ErrorTraceData wraps a
// finished record for the trace ring. In the command rows the last column is nonzero only for
// shapes that read a reply. No state is kept between calls.
constexpr CommandSpec kCommands[] = {
    {0x03, Shape::kQuery, 0x88, 0xD0020004},
    {0x06, Shape::kControlWithData, 0xC5, 0},
    {0x13, Shape::kQuery, 0x9E, 0xD0020004},
    {0x14, Shape::kControlWithData, 0x97, 0},
    {0x16, Shape::kControlWithData, 0xA7, 0},
    {0x17, Shape::kControl, 0xA7, 0},
    {0x24, Shape::kQuery, 0x98, 0xD0020004},
    {0x33, Shape::kQuery, 0x8E, 0xD0020008},
    {0x34, Shape::kControl, 0x99, 0},
    {0x43, Shape::kQuery, 0x87, 0xD0020008},
    {0x44, Shape::kControl, 0xBF, 0},
    {0x56, Shape::kControlWithData, 0xCE, 0},
    {0x54, Shape::kControlWithData, 0xC0, 0},
    {0x55, Shape::kControl, 0x92, 0},
    {0x64, Shape::kQuery, 0xC1, 0xD0020004},
    {0x65, Shape::kControl, 0xCC, 0},
    {0x66, Shape::kControlWithDataReply, 0xCB, 0xD0020008},
    {0xB0, Shape::kControlWithData, 0x8A, 0},
    {0xB2, Shape::kControlWithData, 0x8C, 0},
    {0xB3, Shape::kControlWithData, 0x8D, 0},
    {0xB1, Shape::kControlWithData, 0xD9, 0},
    {0xB4, Shape::kControlWithData, 0x8F, 0},
    {0xB5, Shape::kQueryAfterAck, 0x90, 0xD0020008},
    {0xB6, Shape::kQueryAfterAck, 0xDA, 0xD0020008},
    {0xC2, Shape::kControlWithData, 0xCD, 0},
    {0xC3, Shape::kControlWithData, 0xB4, 0},
    {0xC4, Shape::kControlWithData, 0xB5, 0},
    {0xC5, Shape::kControlWithData, 0x57, 0},
    {0xC6, Shape::kControlWithData, 0xC8, 0},
    {0xC7, Shape::kQueryAfterAck, 0xC7, 0xD0020008},
    {0xD0, Shape::kControlWithData, 0xC6, 0},
    {0xD1, Shape::kControlWithData, 0x56, 0},
    {0xD2, Shape::kControl, 0x83, 0},
    {0xD3, Shape::kControl, 0x86, 0},
    {0xD4, Shape::kControlWithData, 0x8B, 0},
    {0xD6, Shape::kControl, 0x85, 0},
    {0xD8, Shape::kControlWithData, 0xDB, 0},
    {0xE1, Shape::kControlWithData, 0x94, 0},
    {0xE4, Shape::kControlWithData, 0x95, 0},
};

// Several bytes may share a result, but each byte has one row, so the order of rows does not
// matter.
struct ConditionRow {
    uint8_t errorByte;
    QVResult result;
};
constexpr ConditionRow kConditions[] = {
    {0x41, 0xD0040004}, {0x43, 0xD0040004}, {0x42, 0xD0040006}, {0x44, 0xD0040005}, {0x45, 0xD0040007},
    {0x46, 0xD0040010}, {0x47, 0xD0040041}, {0x11, 0xD004000D}, {0x16, 0xD004000D}, {0x17, 0xD004000D},
    {0x81, 0xD004000D}, {0x84, 0xD004000D}, {0x85, 0xD004000D}, {0x8A, 0xD004000D}, {0x82, 0xD004000F},
    {0x8C, 0xD004000F}, {0x18, 0xD0040019}, {0x20, 0xD0040019}, {0x21, 0xD0040019}, {0x22, 0xD0040019},
    {0x83, 0xD0040019}, {0x8B, 0xD0040019}, {0x8D, 0xD0040019},
};

// Codes that already say what went wrong and pass unchanged.
constexpr QVResult kPassThrough[] = {
    0xD0000001, 0xD0010003, 0xD0020001, 0xD0020003, 0xD0020004, 0xD0040004, 0xD0040005,
    0xD0040006, 0xD0040007, 0xD004000D, 0xD004000F, 0xD0040010, 0xD0040019, 0xD004001A,
};

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

} // namespace

// The first match wins, so an operation byte must appear in one row only; the table need not be
// sorted.
const CommandSpec& Command(uint8_t op)
{
    for (const CommandSpec& c : kCommands)
        if (c.op == op)
            return c;
    // Only our own callers ask, with operation bytes of the table.
    static constexpr CommandSpec kUnknown{0, Shape::kControl, 0, 0};
    // Static storage keeps the returned reference valid after the call.
    return kUnknown;
}

// The checks run from special to general: success, the J2180's own bytes, codes that pass
// unchanged, then the condition table. Byte 0x43 gives 0xD0040004. Byte 0x48 gives 0xD0040060 with
// j2180 set, and otherwise the unknown device error, as it has no row.
QVResult ProperError(uint32_t code, bool j2180)
{
    if (code == 0)
        return 0;
    if (j2180 && code == 0x48)
        return 0xD0040060; // stop scanning at once
    if (j2180 && code == 0x49)
        return 0xD0040070;
    if (std::find(std::begin(kPassThrough), std::end(kPassThrough), code) != std::end(kPassThrough))
        return code;
    // Result codes above one byte skip the table, so one that is not in the pass list, such as
    // kResNak, also ends as the unknown device error.
    if (code <= 0xFF)
        for (const ConditionRow& row : kConditions)
            if (row.errorByte == code)
                return row.result;
    return kResUnknownDeviceError;
}

std::array<uint8_t, 8> TransferRecord(uint32_t platformResult, bool commandSent, uint8_t op, uint8_t eventCode,
                                      uint8_t step)
{
    std::array<uint8_t, 8> r{};
    Put32(&r[0], platformResult);
    // When no command was sent, bytes 4 and 5 are both 0, whatever op the caller passed.
    r[4] = commandSent ? kEsc : 0;
    r[5] = commandSent ? op : 0;
    r[6] = eventCode;
    r[7] = step;
    return r;
}

std::array<uint8_t, 16> LengthRecord(QVResult result, bool commandSent, uint8_t op, uint8_t eventCode, uint8_t step,
                                     uint32_t received)
{
    std::array<uint8_t, 16> r{};
    const std::array<uint8_t, 8> head = TransferRecord(result, commandSent, op, eventCode, step);
    // The first 8 bytes match a TransferRecord, so both kinds can be read alike up to there; the
    // received length follows at 12.
    std::copy(head.begin(), head.end(), r.begin());
    Put32(&r[8], commandSent ? 2 : 0);
    Put32(&r[12], received);
    return r;
}

std::array<uint8_t, 12> StatusRecord(uint8_t op, uint8_t received)
{
    std::array<uint8_t, 12> r{};
    Put32(&r[0], kResBadStatus);
    r[4] = kEsc;
    r[5] = op;
    r[6] = kEventBadStatus;
    r[7] = kStepBadStatus;
    // Result, event and step are fixed here; only op and the byte received vary, and bytes 9 to 11
    // stay 0.
    r[8] = received;
    return r;
}

std::vector<uint8_t> ErrorTraceData(const uint8_t* record, uint16_t length)
{
    // The length takes 2 bytes, so records of 8 and 12 bytes need 10 and 14 and fit in 16, while
    // the 16-byte record needs 18 and gets 24. A record may be at most 22 bytes long, or the copy
    // would run past the end.
    std::vector<uint8_t> data(length > 12 ? 24 : 16, 0);
    std::memcpy(data.data(), &length, 2);
    std::memcpy(data.data() + 2, record, length);
    return data;
}

} // namespace qv::escape
