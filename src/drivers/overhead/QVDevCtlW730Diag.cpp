// The HW400's text commands: scan arming, timer scan, the IR LED, the scan mode, the
// stored device parameters, the page counter, the lamp-off time, the automatic power-off,
// the end of the waiting state and the first-use date; with the batch switch, SCAN and
// the scanner-control block. Every answer is cleared before it is read and a shorter one
// than the command uses fails its read.
#include <cstring>

#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/overhead/QVDevCtlW730.h"

namespace qv {

using namespace cmdblock;
using namespace overhead;

// Sends a text command and reads its answer into the caller's buffer. A used of 0 demands the
// whole buffer; a smaller number lets the tail be missing. It opens no trace of its own, because
// the callers shown here have already opened one.
QVResult QVDevCtlW730::QueryText(const char* fn, const char* logName, const char* text, std::span<uint8_t> answer,
                                 uint32_t used, const char* outFailText, const char* status1FailText)
{
    DiagExchange d;
    d.function = fn;
    d.logName = logName;
    d.params = MakeDiagParams(text);
    d.allocation = uint16_t(answer.size());
    d.reply = answer.data();
    d.replyCapacity = uint32_t(answer.size());
    d.minimumReply = used ? used : uint32_t(answer.size());
    d.outFailText = outFailText;
    d.status1FailText = status1FailText;
    // An empty log name turns the log entries off for this exchange.
    d.logEntries = *logName != 0;
    return RunDiag(d);
}

// Sends a text with its parameter bytes and reads a short answer whose first byte must be 0. Any
// other value becomes kQVErrGeneral, even though the transfer itself succeeded.
QVResult QVDevCtlW730::SettingText(const char* fn, const char* logName, const char* text,
                                   std::span<const uint8_t> params)
{
    FunctionTrace trace(fn);
    uint8_t answer[2] = {};
    DiagExchange d;
    d.function = fn;
    d.logName = logName;
    d.params = MakeDiagParams(text, params);
    d.allocation = sizeof answer;
    d.reply = answer;
    // Only the verdict byte is read.
    d.replyCapacity = sizeof answer;
    // One byte is enough, so a device that leaves out the second byte still passes.
    d.minimumReply = 1;
    const QVResult r = RunDiag(d);
    if (r != 0)
        return r;
    if (answer[0] != 0) {
        LogFailure(fn, kQVErrGeneral, "device ready not good");
        return kQVErrGeneral;
    }
    return 0;
}

// For commands without an answer block: no reply buffer is set, so the result of RunDiag is the
// only verdict.
QVResult QVDevCtlW730::OneWayText(const char* fn, const char* logName, const char* text,
                                  std::span<const uint8_t> params, const char* outFailText,
                                  const char* statusFailText)
{
    FunctionTrace trace(fn);
    DiagExchange d;
    d.function = fn;
    d.logName = logName;
    d.params = MakeDiagParams(text, params);
    d.outFailText = outFailText;
    d.status1FailText = statusFailText;
    return RunDiag(d);
}

QVResult QVDevCtlW730::SetScan(uint8_t mode)
{
    // The text is padded with spaces to 16 characters, as are the other command texts here; the
    // parameter bytes are passed separately. Keep the padding when changing a text.
    return SettingText("QVDevCtlW730::SetScan", "Set Scan", "SET SCAN        ", {&mode, 1});
}

QVResult QVDevCtlW730::SetTimerScan(uint8_t mode)
{
    return SettingText("QVDevCtlW730::SetTimerScan", "Set Timer Scan", "SET TIMER SCAN  ", {&mode, 1});
}

QVResult QVDevCtlW730::SetChangeIRLED(bool on)
{
    const uint8_t value = on ? 1 : 0;
    return SettingText("QVDevCtlW730::SetChangeIRLED", "Set Change IRLED", "CHANGE IRLED    ", {&value, 1});
}

// Puts both switches in the first byte: on gives 0x21, dark mode adds 0x02, so on with dark is
// 0x23 and dark alone is 0x02. DARK_MODE is read at the call, so a later change of the property
// needs another call.
QVResult QVDevCtlW730::SetHighImageQuality(bool on)
{
    const bool dark = m_stProp.DARK_MODE == 1;
    const uint8_t params[3] = {uint8_t((on ? 0x21 : 0x00) | (dark ? 0x02 : 0x00)), 0, 0};
    return SettingText("QVDevCtlW730::SetHighImageQuality", "Set High Image Quality", "SET SCAN MODE   ", params);
}

// The outputs do not follow the order of the answer: first is byte 2, second byte 0, third byte 1
// and fourth byte 3. A null pointer skips its value, and a failed read leaves all four untouched.
QVResult QVDevCtlW730::GetDeviceEEPROM(uint8_t* first, uint8_t* second, uint8_t* third, uint8_t* fourth)
{
    static constexpr const char* fn = "QVDevCtlW730::GetDeviceEEPROM";
    FunctionTrace trace(fn);
    uint8_t answer[80];
    // The parameters are in the first four bytes; the rest may be cut short.
    DiagExchange d;
    d.function = fn;
    d.logName = "Get Device EEPROM";
    d.params = MakeDiagParams("GET DEV PARAM  S");
    d.allocation = sizeof answer;
    d.reply = answer;
    d.replyCapacity = sizeof answer;
    d.minimumReply = 4;
    if (const QVResult r = RunDiag(d); r != 0)
        return r;
    if (first)
        *first = answer[2];
    if (second)
        *second = answer[0];
    if (third)
        *third = answer[1];
    if (fourth)
        *fourth = answer[3];
    return 0;
}

// Only c1 carries a count; c2 and c3 are set to 0. After a failure other than a bad command
// status, none of the three is written.
QVResult QVDevCtlW730::DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3)
{
    static constexpr const char* fn = "QVDevCtlW730::DoGetCount";
    FunctionTrace trace(fn);
    uint8_t answer[14];
    const QVResult r = QueryText(fn, "Do Get Count", "READ COUNT      ", answer);
    // The count reaches the caller before its status is judged.
    if (r == 0 || r == kQVErrCmdStatusNotGood) {
        // Bytes 10 to 13 hold the count with the lowest byte first: 0x34, 0x12, 0, 0 gives 0x1234,
        // or 4660.
        if (c1)
            *c1 = uint32_t(answer[10]) | uint32_t(answer[11]) << 8 | uint32_t(answer[12]) << 16 |
                  uint32_t(answer[13]) << 24;
        if (c2)
            *c2 = 0;
        if (c3)
            *c3 = 0;
    }
    return r;
}

// Both pointers are required, unlike in DoGetCount, and both answer bytes must arrive.
QVResult QVDevCtlW730::DoGetDevicePowerOffTime(uint8_t* code, uint8_t* value)
{
    static constexpr const char* fn = "QVDevCtlW730::DoGetDevicePowerOffTime";
    FunctionTrace trace(fn);
    if (!code || !value) {
        LogFailure(fn, kQVErrArgument, "DoGetDevicePowerOffTime failed");
        return kQVErrArgument;
    }
    uint8_t answer[2];
    const QVResult r = QueryText(fn, "Get Device Powoff Time", "GET POWOFF TIME ", answer, 0,
                                 "Sending parameter list to device failed",
                                 "Receiving status byte for 1st command failed");
    // A bad command status still hands over the two bytes, but the error is returned as well, so
    // callers must check the result before using them.
    if (r == 0 || r == kQVErrCmdStatusNotGood) {
        *code = answer[0];
        *value = answer[1];
    }
    return r;
}

// Needs room for six bytes at out, though an answer of four is accepted. The six bytes are also
// copied when the command status is bad.
QVResult QVDevCtlW730::GetTimeFromLampOff(uint8_t* out)
{
    static constexpr const char* fn = "QVDevCtlW730::GetTimeFromLampOff";
    FunctionTrace trace(fn);
    uint8_t answer[6];
    const QVResult r = QueryText(fn, "Get Time From lamp off", "GET LAMP OFF TIM", answer, 4);
    if (r == 0 || r == kQVErrCmdStatusNotGood)
        std::memcpy(out, answer, sizeof answer);
    return r;
}

// Takes the pair in the order DoGetDevicePowerOffTime returns it, so a pair that was read can be
// written back unchanged.
QVResult QVDevCtlW730::DoSetDevicePowerOffTime(uint8_t code, uint8_t value)
{
    const uint8_t params[2] = {code, value};
    return OneWayText("QVDevCtlW730::DoSetDevicePowerOffTime", "Set Device Powoff Time", "SET POWOFF TIME ", params,
                      "Sending parameter list to device (out) failed", "Receive status byte for  command failed");
}

QVResult QVDevCtlW730::DoEndWaitingScan()
{
    return OneWayText("QVDevCtlW730::DoEndWaitingScan", "End waiting scan", "END WAITING SCAN", {},
                      "Sending parameter list to device (out) failed", "Receive status byte for 1st command failed");
}

// Sends seven bytes, a leading 0 and then the date and time exactly as passed, so their encoding
// is the caller's choice.
QVResult QVDevCtlW730::SetSelfTestDate(uint8_t yy, uint8_t mm, uint8_t dd, uint8_t hh, uint8_t mi, uint8_t ss)
{
    const uint8_t params[7] = {0, yy, mm, dd, hh, mi, ss};
    return OneWayText("QVDevCtlW730::SetSelfTestDate", "Set Self Test Date", "FIRST READ DATE ", params,
                      "Sending parameter list to device (out) failed", "Receive status byte for 1st command failed");
}

// The current code is an input to W730PowerOffCode, so it is read first; if that fails, nothing is
// written to the device.
QVResult QVDevCtlW730::DoSetPowerOff(bool disable, uint32_t minutes, uint32_t)
{
    uint8_t current = 0, unused = 0;
    if (const QVResult r = DoGetDevicePowerOffTime(&current, &unused); r != 0)
        return r;
    uint8_t code = 0, value = 0;
    W730PowerOffCode(disable, minutes, current, &code, &value);
    return DoSetDevicePowerOffTime(code, value);
}

// Reads the lamp-off bytes and notes when they arrived, so that GetTimeFromLED_OFF can count on
// from there without asking the device again.
QVResult QVDevCtlW730::DoGetTimeFromLampOff(uint8_t* out)
{
    std::memset(out, 0, 6);
    // Dropped before the read, so a failure can't leave an old tick paired with the cleared bytes.
    m_bLampOffTickValid = false;
    // A local copy is needed because GetTimeFromLampOff also fills its buffer on a bad status;
    // this way the caller's bytes stay zero on every failure.
    uint8_t answer[6] = {};
    const QVResult r = GetTimeFromLampOff(answer);
    if (r != 0)
        return r;
    std::memcpy(out, answer, sizeof answer);
    m_tpLampOffTick = platform::Now();
    m_bLampOffTickValid = true;
    return 0;
}

// Works on m_byLampOffTime, which DoGetTimeFromLampOff fills only when that array is passed as its
// out. Until a read has succeeded it returns a fixed 60000.
int32_t QVDevCtlW730::GetTimeFromLED_OFF() const
{
    if (!m_bLampOffTickValid)
        return 60000;
    return W730LampOffMs(std::span<const uint8_t, 6>(m_byLampOffTime, 6),
                         platform::ElapsedMs(m_tpLampOffTick, platform::Now()));
}

// Sends a Mode Select only when the state changes; a request for the current mode returns 0
// without touching the device.
QVResult QVDevCtlW730::DoBatch(bool on)
{
    static constexpr const char* fn = "QVDevCtlW730::DoBatch";
    FunctionTrace trace(fn);
    if (on == m_bBatchMode)
        return 0;
    if (!m_bDeviceCreated) {
        LogFailure(fn, kQVErrDeviceNotCreated, "Device can not be created");
        m_bBatchMode = false;
        return kQVErrDeviceNotCreated;
    }
    // Four header bytes, page 0x2C, length 6, then the six bytes of the page: 4 + 2 + 6 = 12. The
    // switch is inverted, 0 for batch on and 1 for off.
    const uint8_t params[12] = {0, 0, 0, 0, 0x2C, 0x06, uint8_t(on ? 0 : 1), 0, 0, 0, 0, 0};
    Transaction t;
    t.function = fn;
    t.logName = "Mode Select";
    t.cdb = ModeSelectCdb(sizeof params);
    t.dataOut = params;
    t.outFailText = "Sending data to device failed";
    t.statusFailText = "It's failed to receive status byte";
    const QVResult r = Run(t);
    // After a failure the mode counts as off, so a repeated request to turn it on is sent again.
    m_bBatchMode = r == 0 ? on : false;
    return r;
}

// Accepts face 0 alone and sends one window byte; the 1 given to ScanCdb has to match the size of
// dataOut.
QVResult QVDevCtlW730::Scan(uint8_t face)
{
    static constexpr const char* fn = "QVDevCtlW730::Scan";
    FunctionTrace trace(fn);
    if (face != 0)
        return kQVErrArgument;
    const uint8_t window = 0x00;
    Transaction t;
    t.function = fn;
    t.logName = "Scan";
    t.cdb = ScanCdb(1);
    t.dataOut = {&window, 1};
    t.statusFailText = "Receive status byte failed";
    return Run(t);
}

QVResult QVDevCtlW730::SpecifyFB()
{
    static constexpr const char* fn = "QVDevCtlW730::SpecifyFB";
    FunctionTrace trace(fn);
    Transaction t;
    t.function = fn;
    t.logName = "SpecifyFB Control";
    // A ten-byte command without a data phase; the length is set by hand because no Cdb helper
    // builds it.
    t.cdb.bytes = {0xF1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    t.cdb.length = 10;
    return Run(t);
}

} // namespace qv
