// The diagnostic text commands of the first-generation class: the SEND DIAGNOSTIC /
// RECEIVE DIAGNOSTIC exchange, the memory image, correction values, offsets, the
// first-read date and the page counters.
#include <algorithm>
#include <cstring>

#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/DiagnosticTexts.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace cmdblock;

// Exchanges diagnostic texts with the scanner and decodes the replies. RunDiag sends a text with
// SEND DIAGNOSTIC, reads its status and, if a receive length is set, fetches the answer with a
// second command that has its own status. The query methods get their exchange from DiagQuery and
// decode a local buffer afterwards, while the setting and clearing methods fill the exchange
// themselves. The status read last decides the result, under the same codes as the other commands,
// so DoCheckReturnError applies here too.
QVResult QVDevCtl7342::RunDiag(const DiagExchange& d)
{
    if (const QVResult r = CheckCreated(d.function); r != 0)
        return r;
    const bool log = d.logEntries && CommandLogOn();
    if (log) {
        CommandLog(0, 0, d.logName, {});
        CommandLog(5, 0, d.logName, {});
    }
    // The length of the text goes into the command as one byte, so the parameters must not exceed
    // 255 bytes.
    const Cdb send = SendDiagnosticCdb(uint8_t(d.params.size()));
    if (RawWriteCommand(send.bytes.data(), send.length) != 0) {
        LogFailure(d.function, kQVErrCmdSend, "Sending 1st command to device failed");
        return kQVErrCmdSend;
    }
    if (log)
        CommandLog(1, send.length, d.logName, send.Bytes());
    if (m_pobjQVUSBDriver->RawWriteData(d.params.data(), uint32_t(d.params.size())) != 0)
        return DataPhaseFailed(d.function, kQVErrCmdDataOut, d.outFailText);
    if (log)
        CommandLog(4, uint32_t(d.params.size()), d.logName, d.params);
    uint8_t status = 0;
    if (RawReadStatus(&status) != 0) {
        LogFailure(d.function, kQVErrCmdStatus, d.status1FailText);
        return kQVErrCmdStatus;
    }
    if (log)
        CommandLog(2, status, d.logName, {});

    if (d.allocation != 0) {
        const Cdb receive = ReceiveDiagnosticCdb(d.allocation);
        if (RawWriteCommand(receive.bytes.data(), receive.length) != 0) {
            LogFailure(d.function, kQVErrCmdSend, "Sending 2nd command to device failed");
            return kQVErrCmdSend;
        }
        if (log)
            CommandLog(1, receive.length, d.logName, receive.Bytes());
        // Clearing the whole buffer first means that bytes a short reply does not deliver read as
        // zero.
        std::memset(d.reply, 0, d.replyCapacity);
        uint32_t got = 0;
        if (m_pobjQVUSBDriver->RawReadData(d.reply, d.replyCapacity, &got) != 0)
            return DataPhaseFailed(d.function, kQVErrCmdDataIn, "Receiving data (in) failed");
        got = std::min(got, d.replyCapacity);
        if (d.received)
            *d.received = got;
        if (log)
            CommandLog(3, d.allocation, d.logName, {d.reply, d.replyCapacity});
        // ShortReply reads the second status itself, so the method has to return here; another
        // read would wait for a status block that was already taken.
        if (got < d.minimumReply)
            return ShortReply(d.function, "Receiving data (in) failed");
        if (RawReadStatus(&status) != 0) {
            LogFailure(d.function, kQVErrCmdStatus, d.status2FailText);
            return kQVErrCmdStatus;
        }
        if (log) {
            CommandLog(2, status, d.logName, {});
            CommandLog(6, status, d.logName, {d.reply, got});
        }
    } else if (log && d.endTimeEntry) {
        // Without a receive half the closing entry carries the text that was sent, unless the
        // caller switched that entry off.
        CommandLog(6, status, d.logName, d.params);
    }
    return FinalStatus(d.function, status, true);
}

// Prepares a query whose reply must fill the given buffer completely, as capacity and minimum are
// the same: with the 6 bytes of GetOffset, a reply of 5 counts as short. Only a pointer to the
// buffer is kept, so it has to outlive the RunDiag call.
QVDevCtl7342::DiagExchange QVDevCtl7342::DiagQuery(const char* function, const DiagCommand& command,
                                                   std::span<uint8_t> reply)
{
    DiagExchange d;
    d.function = function;
    d.logName = command.logName;
    d.params = MakeDiagParams(command.text);
    d.allocation = command.receiveLength;
    d.reply = reply.data();
    d.replyCapacity = d.minimumReply = uint32_t(reply.size());
    return d;
}

// Reads a memory image straight into the caller's buffer. At most kE2TReadMaxBytes are taken even
// if the buffer is larger, and received tells how many arrived; it is zeroed first so that an
// early failure reports none.
QVResult QVDevCtl7342::E2TRead(char* buffer, uint32_t capacity, uint32_t* received)
{
    DiagExchange d;
    d.function = "QVDevCtl7342::E2TRead";
    d.logName = kDiagE2TRead.logName;
    d.params = MakeDiagParams(kDiagE2TRead.text);
    d.allocation = kDiagE2TRead.receiveLength;
    d.reply = reinterpret_cast<uint8_t*>(buffer);
    d.replyCapacity = std::min(capacity, kE2TReadMaxBytes);
    d.received = received;
    *received = 0;
    return RunDiag(d);
}

QVResult QVDevCtl7342::GetHoseiParams(QV7342_HOSEI_PARAMS* params)
{
    uint8_t reply[56];
    DiagExchange d = DiagQuery("QVDevCtl7342::GetHoseiParams", kDiagHoseiParams, reply);
    d.status1FailText = "Receiving status byte for 1st command failed";
    // Decoding is limited to these two results because both are reached only after the receive
    // half has cleared and read the buffer. Other codes can return earlier, with the local array
    // still uninitialised.
    const QVResult r = RunDiag(d);
    if (r == 0 || r == kQVErrCmdStatusNotGood)
        DecodeHoseiParams(reply, params);
    return r;
}

QVResult QVDevCtl7342::GetOffset(QV7342_OFFSET* offset)
{
    uint8_t reply[6];
    DiagExchange d = DiagQuery("QVDevCtl7342::GetOffset", kDiagOffset, reply);
    d.outFailText = "Sending parameter list to device failed";
    d.status1FailText = "Receiving status byte for 1st command failed";
    d.status2FailText = "Receive status byte for 2nd command failed";
    const QVResult r = RunDiag(d);
    if (r == 0 || r == kQVErrCmdStatusNotGood)
        DecodeOffset(reply, offset);
    return r;
}

// Follows the same decoding rule as GetHoseiParams. If only 2 of the 4 bytes arrive and the status
// is not good, the date is decoded with the last two bytes as zero, so callers should check the
// result before using it.
QVResult QVDevCtl7342::GetSelfTestDate(uint8_t* first, uint8_t* second, uint8_t* third)
{
    uint8_t reply[4];
    DiagExchange d = DiagQuery("QVDevCtl7342::GetSelfTestDate", kDiagGetSelfTestDate, reply);
    d.outFailText = "Sending parameter list to device failed";
    d.status1FailText = "Receiving status byte for 1st command failed";
    const QVResult r = RunDiag(d);
    if (r == 0 || r == kQVErrCmdStatusNotGood)
        DecodeSelfTestDate(reply, first, second, third);
    return r;
}

QVResult QVDevCtl7342::DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3)
{
    FunctionTrace trace("QVDevCtl7342::DoGetCount");
    uint8_t reply[10];
    DiagExchange d = DiagQuery("QVDevCtl7342::DoGetCount", kDiagGetCount, reply);
    const QVResult r = RunDiag(d);
    if (r == 0 || r == kQVErrCmdStatusNotGood)
        DecodeCounters(reply, c1, c2, c3);
    return r;
}

// Sends the three values as they are given; SetFirstReadDate shows the expected form, a two-digit
// year and a month counted from 1.
QVResult QVDevCtl7342::SetSelfTestDate(uint8_t year, uint8_t month, uint8_t day)
{
    DiagExchange d;
    d.function = "QVDevCtl7342::SetSelfTestDate";
    d.logName = kDiagSetSelfTestDate.logName;
    d.params = MakeDiagParams(kDiagSetSelfTestDate.text, SetSelfTestDateParams(year, month, day));
    d.endTimeEntry = false;
    return RunDiag(d);
}

// Accepts only counters 1 and 2; any other number is refused before a command is sent.
QVResult QVDevCtl7342::DoClearCount(uint8_t which)
{
    FunctionTrace trace("QVDevCtl7342::DoClearCount");
    if (which != 1 && which != 2)
        return kQVErrArgument;
    DiagExchange d;
    d.function = "QVDevCtl7342::DoClearCount";
    d.logName = kDiagClearCount.logName;
    d.params = MakeDiagParams(ClearCountText(which).c_str());
    d.status1FailText = "Receiving status byte for 1st command failed";
    return RunDiag(d);
}

// Writes today's local date to the device, taken from the platform clock and not from the system
// directly.
QVResult QVDevCtl7342::SetFirstReadDate()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(platform::GetClock().WallNow());
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 5 June 2025 arrives as 125, 5 and 5 and is
    // sent as 25, 6 and 5.
    const QVResult r = SetSelfTestDate(uint8_t(local.tm_year % 100), uint8_t(local.tm_mon + 1), uint8_t(local.tm_mday));
    if (r != 0)
        LogFailure("QVDevCtl7342::SetFirstReadDate", r, "Setting test date failed");
    return r;
}

// The namespace qualifier keeps this from calling itself, as the member hides the free function of
// the same name.
int32_t QVDevCtl7342::GetDoubleFromByte(const uint8_t* bytes) { return cmdblock::GetDoubleFromByte(bytes); }

} // namespace qv
