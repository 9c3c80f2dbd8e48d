// The transport of the escape-code command layer: one exchange in each of its shapes, the
// status byte, the conversion of a refusal into a device condition, and the trace and event
// records each exchange leaves for support.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log/Log.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/EscapeCommandLayer.h"
#include "devicectl/QVDevCtl.h"

namespace qv {

// Carries out command exchanges over the USB driver and turns their outcome into result codes,
// trace records and log entries. Run sends the two command bytes, then follows the shape in the
// command's table row, using RawReadStatus for each status byte and Refused for most statuses
// other than an acknowledgement. GetImageData is the separate path for reads that send no command.
// The counter below is shared by all instances: an accepted status flips it between 0 and 1, so
// that a later refusal can be traced together with the acknowledgement before it.
std::atomic<int> nACK{0};

namespace escape {

namespace {

constexpr uint16_t kTraceSent = 0x201;
constexpr uint16_t kTraceReceived = 0x202;
constexpr uint16_t kTraceGeneral = 0xFFF0;
// The gates are tested for any common bit, not for the whole mask. Bit 0x200 is in both, so
// setting it alone opens sent and received traces together.
constexpr uint32_t kGateSent = 0x20000201;
constexpr uint32_t kGateReceived = 0x10000202;
// With the four header bytes, a record without padding is at most 256 bytes long.
constexpr size_t kTraceBytesMax = 252;
constexpr uint32_t kUsbAborted = 0xE00002EB;
constexpr uint32_t kEventTransferAborted = 204;
constexpr uint32_t kEventTransferFailed = 210;

void TextLine(uint16_t level, const char* function, uint16_t kind, uint32_t code, const char* text)
{
    if (dwTrcOnOffFlg.load() & kTrcGateText)
        WriteLog(level, function, kind, code, text);
}

} // namespace

EscapeCommandLayer::EscapeCommandLayer(QVDevCtl& device, const EscapeLine& line, char* revision)
    : m_dev(device), m_line(line), m_revision(revision)
{
}

void EscapeCommandLayer::Fail(const char* function, QVResult code, const char* text, std::source_location where)
{
    cmdblock::LogFailureIn(m_line.source, function, code, text, where);
}

QVResult EscapeCommandLayer::CheckCreated(const char* function)
{
    // Both conditions are needed: the exchange methods use the driver pointer without another test
    // once this has returned 0.
    if (m_dev.m_bDeviceCreated && m_dev.m_pobjQVUSBDriver)
        return 0;
    TextLine(3, function, kLogKindHex, 0, "device not created");
    return kQVErrDeviceNotCreated;
}

void EscapeCommandLayer::TraceSent(uint8_t op, std::span<const uint8_t> bytes, uint32_t pad)
{
    if (!(dwTrcOnOffFlg.load() & kGateSent))
        return;
    const size_t n = std::min(bytes.size(), kTraceBytesMax);
    // The vector starts zeroed, so the pad bytes after the copied data need no separate fill.
    std::vector<uint8_t> data(4 + n + pad);
    data[0] = kEsc;
    data[1] = op;
    // The count is taken from the full data, not from the copied part: 300 bytes are recorded as
    // 300 although only 252 follow.
    const uint16_t count = uint16_t(bytes.size());
    std::memcpy(&data[2], &count, 2);
    if (n)
        std::memcpy(&data[4], bytes.data(), n);
    WriteTraceLog(kTraceSent, uint32_t(data.size()), data.data(), nullptr);
}

// The header is the caller's 32-bit count, which may differ from the number of bytes passed in;
// the copy is bounded by the span alone.
void EscapeCommandLayer::TraceReceived(std::span<const uint8_t> bytes, uint32_t count)
{
    if (!(dwTrcOnOffFlg.load() & kGateReceived))
        return;
    const size_t n = std::min(bytes.size(), kTraceBytesMax);
    std::vector<uint8_t> data(4 + n);
    std::memcpy(&data[0], &count, 4);
    if (n)
        std::memcpy(&data[4], bytes.data(), n);
    WriteTraceLog(kTraceReceived, uint32_t(data.size()), data.data(), nullptr);
}

void EscapeCommandLayer::LogRecord(const uint8_t* record, uint16_t length, uint8_t eventCode, bool transfer)
{
    // During a scan the failure goes to the system log and no trace is written; otherwise it goes
    // to the trace only.
    if (m_dev.m_bScanning) {
        // The driver's last error is consulted for failed transfers only. After a short reply or
        // an odd status byte the transfer itself succeeded, so that value would not describe this
        // failure.
        const bool aborted = transfer && m_dev.m_pobjQVUSBDriver && m_dev.m_pobjQVUSBDriver->m_ulLastError == kUsbAborted;
        WriteSysLog("J620M", aborted ? kEventTransferAborted : kEventTransferFailed,
                    aborted ? kEvtLevelErr : kEvtLevelWarn, 2, eventCode, length, record, kEvtInsertDeviceName,
                    kEvtInsertUsbConnection, kEvtInsertEnd);
        return;
    }
    // This is a numeric comparison, not a mask: any gate bit above the lowest four lets the record
    // through.
    if (dwTrcOnOffFlg.load() <= 15)
        return;
    const std::vector<uint8_t> data = ErrorTraceData(record, length);
    WriteTraceLog(kTraceGeneral, uint32_t(data.size()), data.data(), "TRCID_GENERAL");
}

void EscapeCommandLayer::TransferFailed(uint8_t op, bool commandSent, uint8_t eventCode, uint8_t step)
{
    // Call this directly after the failing transfer, since the error is read from the driver here.
    // It is also kept in the device object, and is 0 when there is no driver.
    const uint32_t platform = m_dev.m_pobjQVUSBDriver ? m_dev.m_pobjQVUSBDriver->m_ulLastError.load() : 0;
    m_dev.m_ulLastUSBError = platform;
    const auto record = TransferRecord(platform, commandSent, op, eventCode, step);
    LogRecord(record.data(), uint16_t(record.size()), eventCode, true);
}

// Returns 0 for an acknowledgement only. The command is used just to name the operation in failure
// records, and null is recorded as operation 0.
QVResult EscapeCommandLayer::RawReadStatus(const char* command)
{
    const OpName fn(m_line, "RawReadStatus");
    Marker marker(fn);
    const uint8_t op = command ? uint8_t(command[1]) : 0;
    if (QVResult r = CheckCreated(fn))
        return r;
    uint8_t status = 0;
    uint32_t got = 0;
    if (m_dev.m_pobjQVUSBDriver->RawReadData(&status, 1, &got) != 0) {
        TextLine(2, fn, kLogKindHex2, m_dev.m_pobjQVUSBDriver->m_ulLastError, "Unable to read ESC code");
        TransferFailed(op, true, kEventStatusRead, kStepCommand);
        return kResRead;
    }
    if (got != 1) {
        TextLine(2, fn, kLogKindHex, 0, "Incorrect Length of ACK/NACK");
        const auto record = LengthRecord(kResRead, true, op, kEventStatusRead, kStepShortStatus, got);
        LogRecord(record.data(), uint16_t(record.size()), kEventStatusRead, false);
        return kResRead;
    }
    if (status == kAck) {
        // A flip rather than a count: the first acknowledgement of an exchange moves 0 to 1 and
        // the second moves it back to 0.
        nACK = nACK.load() ^ 1;
        return 0;
    }
    if (status == kNak) {
        TextLine(2, fn, kLogKindHex, 0, "Returned Code = NCK");
        const uint8_t afterAck[2] = {kAck, kNak};
        // A value of 1 means one acknowledgement came before this refusal and has not been traced
        // yet, so both bytes go into one record.
        if (nACK.load() == 1)
            TraceReceived(afterAck, 2);
        else
            TraceReceived(std::span<const uint8_t>(&afterAck[1], 1), 1);
        nACK = 0;
        return kResNak;
    }
    TextLine(2, fn, kLogKindHex, 0, "unrecognized ESC Code ");
    const auto record = StatusRecord(op, status);
    LogRecord(record.data(), uint16_t(record.size()), kEventBadStatus, false);
    nACK = 0;
    return kResBadStatus;
}

QVResult EscapeCommandLayer::ConvertHardwareErr(QVResult code)
{
    const OpName fn(m_line, "ConvertHardwareErr");
    Marker marker(fn);
    // A refusal byte carries no reason, so the device's error code is fetched in its place. If
    // that query fails, its own result is converted instead; other codes go to GetProperError
    // unchanged.
    if (code == kResNak) {
        J620_DEVICE_STATUS status{};
        const QVResult r = GetHardwareStatus(&status);
        code = r == 0 ? status.ucErrorCode : r;
    }
    const QVResult result = GetProperError(code);
    if (result != 0)
        Fail("ConvertHardwareErr", result, "Get proper failed");
    return result;
}

QVResult EscapeCommandLayer::GetProperError(QVResult code)
{
    const OpName fn(m_line, "GetProperError");
    Marker marker(fn);
    return ProperError(code, m_line.j2180);
}

// A refused first status: the device took neither data nor has a reply, so a refusal that
// the hardware status cannot explain is still a failure. The J2180 line fails every such
// refusal, at any status of any exchange, so a refused window, table or firmware never
// reads as done.
QVResult EscapeCommandLayer::Refused(QVResult status, bool mustFail)
{
    const QVResult converted = ConvertHardwareErr(status);
    // Outside the two forced cases a converted 0 is passed on, and Run then reports the exchange
    // as done.
    return converted == 0 && (mustFail || m_line.j2180) ? kResUnknownDeviceError : converted;
}

// The caller supplies a reply buffer of at least replyAsked bytes for the shapes that read one.
// The shape decides how many statuses are read and where data goes between them; that order is the
// protocol and cannot be rearranged.
QVResult EscapeCommandLayer::Run(const EscapeExchange& x)
{
    const CommandSpec& row = Command(x.op);
    // An event code of 0 in the exchange selects the one from the command's row.
    const uint8_t eventCode = x.eventCode ? x.eventCode : row.eventCode;
    if (QVResult r = CheckCreated(x.function))
        return r;
    // Traced before the write, so a command that fails to go out still appears. A non-empty traced
    // span stands in for the real data.
    TraceSent(x.op, x.traced.empty() ? x.data1 : x.traced, x.tracedPad);
    const char command[2] = {char(kEsc), char(x.op)};
    QVUSBDriver* driver = m_dev.m_pobjQVUSBDriver;
    if (driver->RawWriteData(command, 2) != 0) {
        TransferFailed(x.op, true, eventCode, kStepCommand);
        return kResCommandWrite;
    }

    const auto readReply = [&]() -> QVResult {
        // Cleared first, so that after a short reply the bytes that did not arrive read as zero.
        std::memset(x.reply, 0, x.replyAsked);
        uint32_t got = 0;
        if (driver->RawReadData(x.reply, x.replyAsked, &got) != 0) {
            TransferFailed(x.op, true, eventCode, kStepReplyRead);
            return kResRead;
        }
        // Stored before the length check, so the caller learns the count of a short reply too; a
        // failed read leaves it untouched.
        if (x.received)
            *x.received = got;
        if (got < x.replyRequired) {
            const QVResult code = row.shortCode;
            const auto record = LengthRecord(code, true, x.op, eventCode, kStepShortReply, got);
            LogRecord(record.data(), uint16_t(record.size()), eventCode, false);
            return code;
        }
        const uint32_t traced = std::min(got, x.replyTraced);
        TraceReceived(std::span<const uint8_t>(x.reply, traced), traced);
        return 0;
    };
    const uint8_t ack[2] = {kAck, kAck};

    switch (row.shape) {
    case Shape::kQuery:
        return readReply();
    case Shape::kControl: {
        if (QVResult status = RawReadStatus(command)) {
            if (x.op == kOpImageData)
                TransferFailed(x.op, true, eventCode, kStepSecondData);
            return Refused(status, false);
        }
        TraceReceived(std::span<const uint8_t>(ack, 1));
        // A single acknowledgement has left the counter at 1; it must return to 0 or the next
        // exchange's refusal would be traced with an acknowledgement it never had.
        nACK = 0;
        return 0;
    }
    case Shape::kControlWithData: {
        if (QVResult status = RawReadStatus(command))
            return Refused(status, true);
        // No data may go out before the first status accepts the command. The first block is
        // written even when empty, the second only when it holds something.
        if (driver->RawWriteData(x.data1.data(), uint32_t(x.data1.size())) != 0) {
            TransferFailed(x.op, true, eventCode, x.data1FailStep);
            return x.data1FailCode;
        }
        if (!x.data2.empty() && driver->RawWriteData(x.data2.data(), uint32_t(x.data2.size())) != 0) {
            TransferFailed(x.op, true, eventCode, kStepSecondData);
            return kResDataWrite;
        }
        // Without conversion the caller gets the raw status code, such as kResNak. With it, a
        // refusal that converts to 0 passes as success except on the J2180 line.
        if (QVResult status = RawReadStatus(command))
            return x.convertFinalStatus ? Refused(status, false) : status;
        // The two acknowledgements are traced together here, and two flips have already restored
        // the counter.
        TraceReceived(ack, 2);
        return 0;
    }
    case Shape::kControlWithDataReply: {
        // Type byte in, the data out, then a status: the exchange ends before a short
        // reply is reported.
        if (QVResult status = RawReadStatus(command))
            return Refused(status, true);
        if (driver->RawWriteData(x.data1.data(), uint32_t(x.data1.size())) != 0) {
            TransferFailed(x.op, true, eventCode, x.data1FailStep);
            return x.data1FailCode;
        }
        if (QVResult status = RawReadStatus(command))
            return Refused(status, true);
        std::memset(x.reply, 0, x.replyAsked);
        uint32_t got = 0;
        if (driver->RawReadData(x.reply, x.replyAsked, &got) != 0) {
            TransferFailed(x.op, true, eventCode, kStepCommand);
            return kResRead;
        }
        // Read before the length is judged: a status byte left in the pipe would be taken as the
        // start of the next exchange. A refusal here therefore wins over a short reply.
        if (QVResult status = RawReadStatus(command))
            return Refused(status, true);
        // The length must match exactly, so a longer reply also returns the short code, unlike in
        // readReply, which accepts extra bytes.
        if (got != x.replyRequired) {
            const auto record = LengthRecord(row.shortCode, true, x.op, eventCode, kStepShortStatus, got);
            LogRecord(record.data(), uint16_t(record.size()), eventCode, false);
            return row.shortCode;
        }
        TraceReceived(std::span<const uint8_t>(x.reply, std::min(got, x.replyTraced)), got);
        // Three acknowledgements flip the counter to 1, so it needs an explicit reset.
        nACK = 0;
        return 0;
    }
    case Shape::kQueryAfterAck: {
        if (QVResult status = RawReadStatus(command))
            return Refused(status, true);
        // The acknowledgement gets its own trace record; readReply adds a second one for the
        // reply.
        TraceReceived(std::span<const uint8_t>(ack, 1));
        nACK = 0;
        return readReply();
    }
    case Shape::kBareRead:
        // A bare read has no command to send, so it ends in the general error here; GetImageData
        // performs such reads.
        break;
    }
    return kQVErrGeneral;
}

QVResult EscapeCommandLayer::GetImageData(uint8_t* buffer, uint32_t length, uint32_t* received)
{
    const OpName fn(m_line, "GetImageData");
    Marker marker(fn);
    if (!buffer || !received)
        return kQVErrArgument;
    if (QVResult r = CheckCreated(fn))
        return r;
    *received = 0;
    uint32_t got = 0;
    if (m_dev.m_pobjQVUSBDriver->RawReadData(buffer, length, &got) != 0) {
        TransferFailed(0, false, kBareReadSpec.eventCode, kStepCommand);
        return kResRead;
    }
    *received = got;
    // The received count is already set, so a caller given kResShort can tell how many leading
    // bytes of the buffer arrived.
    if (got < length) {
        TextLine(3, fn, kLogKindHex, 0, "Not enough data to get");
        const auto record = LengthRecord(kResShort, false, 0, kBareReadSpec.eventCode, kStepShortStatus, got);
        LogRecord(record.data(), uint16_t(record.size()), kBareReadSpec.eventCode, false);
        return kResShort;
    }
    TraceReceived(std::span<const uint8_t>(buffer, got));
    return 0;
}

} // namespace escape
} // namespace qv
