// The command transaction of the command-block scanners and the commands built on it:
// command block, optional data phase, status block, with their failure codes, their
// command-log entries, REQUEST SENSE and the mapping of sense data to result codes.
#include <algorithm>
#include <cstring>

#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "drivers/cmdblock/SenseMapping.h"

namespace qv {

using namespace cmdblock;

// Sends one command at a time to the scanner and turns its answer into a result code. The command
// methods fill a Transaction and hand it to Run, which sends the command block, moves the optional
// data, reads the status block and leaves the status in m_ucLastStatus. A status other than good
// comes back as kQVErrCmdStatusNotGood; DoCheckReturnError then fetches sense data and maps it, so
// it has to run before another command replaces that status. Failed USB transfers leave their code
// in m_ulLastUSBError instead.
bool QVDevCtl7342::TransportValid(const char* function, std::source_location where)
{
    if (m_pobjQVUSBDriver && m_pobjQVUSBDriver->bValid)
        return true;
    LogFailure(function, kQVErrUSBNotOpen, "The m_mobjQVUSBDriver->IsVailid() function returns an error", where);
    return false;
}

// Wraps the command bytes in a USB command block and writes it in a single transfer. Run and
// RunDiag replace whatever code comes back with kQVErrCmdSend, so the USB detail survives only in
// m_ulLastUSBError and the log.
QVResult QVDevCtl7342::RawWriteCommand(const uint8_t* cdb, uint32_t length)
{
    static constexpr const char* fn = "QVDevCtl7342::RawWriteCommand";
    if (!TransportValid(fn))
        return kQVErrUSBNotOpen;
    const auto block = MakeUsbCommandBlock({cdb, length});
    const QVResult r = m_pobjQVUSBDriver->RawWriteData(block.data(), uint32_t(block.size()));
    if (r != 0) {
        // The driver's own error is preferred, but it can be zero although the write failed; the
        // returned code then takes its place so that the failure does not look like no error.
        m_ulLastUSBError = m_pobjQVUSBDriver->m_ulLastError ? m_pobjQVUSBDriver->m_ulLastError.load() : r;
        LogFailure(fn, m_ulLastUSBError, "Unable to write command");
        LogText(2, fn, "unable to write command");
        return kQVErrGeneral;
    }
    return 0;
}

// Reads the status block that ends a transaction, so it has to come after the data phase. A block
// that arrives but cannot be decoded fails with kQVErrGeneral and leaves m_ulLastUSBError alone,
// as the transfer itself worked.
QVResult QVDevCtl7342::RawReadStatus(uint8_t* status)
{
    static constexpr const char* fn = "QVDevCtl7342::RawReadStatus";
    if (!TransportValid(fn))
        return kQVErrUSBNotOpen;
    uint8_t block[kUsbStatusBlockSize] = {};
    uint32_t received = 0;
    const QVResult r = m_pobjQVUSBDriver->RawReadData(block, sizeof block, &received);
    if (r != 0) {
        m_ulLastUSBError = m_pobjQVUSBDriver->m_ulLastError ? m_pobjQVUSBDriver->m_ulLastError.load() : r;
        LogFailure(fn, m_ulLastUSBError, "Unable to read status");
        return kQVErrGeneral;
    }
    // The clamp keeps the span inside the local array whatever count the driver reports, and a
    // short block is passed on with its real length.
    if (!DecodeStatusBlock({block, std::min<uint32_t>(received, sizeof block)}, status)) {
        LogFailure(fn, kQVErrGeneral, "Unrecognized status");
        return kQVErrGeneral;
    }
    return 0;
}

// Gate in front of every transaction: Run and RunDiag call it before anything is logged or sent.
// The caller's source location is passed on so that the log points there and not at this helper.
QVResult QVDevCtl7342::CheckCreated(const char* function, std::source_location where)
{
    if (m_bDeviceCreated)
        return 0;
    LogText(3, function, "device not created");
    LogFailure(function, kQVErrDeviceNotCreated, "Device not created", where);
    return kQVErrDeviceNotCreated;
}

// Ends a transaction whose data transfer failed. No status block is read afterwards, so
// m_ucLastStatus still holds the value of an earlier command.
QVResult QVDevCtl7342::DataPhaseFailed(const char* function, QVResult code, const char* text,
                                       std::source_location where)
{
    m_ulLastUSBError = m_pobjQVUSBDriver->m_ulLastError;
    LogFailure(function, code, text, where);
    return code;
}

// Handles a reply with too few bytes. The status is still read, because a device that refuses a
// command may send little data and explain itself there: a status other than good wins and becomes
// kQVErrCmdStatusNotGood, which lets DoCheckReturnError ask for sense data. With a good or
// unreadable status the result is kQVErrCmdDataIn.
QVResult QVDevCtl7342::ShortReply(const char* function, const char* text, std::source_location where)
{
    uint8_t status = 0;
    if (RawReadStatus(&status) == 0) {
        if (status != kStatusGood)
            return FinalStatus(function, status, true, where);
        m_ucLastStatus = status;
    }
    LogFailure(function, kQVErrCmdDataIn, text, where);
    return kQVErrCmdDataIn;
}

// Stores the status before judging it, since DoCheckReturnError later picks its branch from
// m_ucLastStatus.
QVResult QVDevCtl7342::FinalStatus(const char* function, uint8_t status, bool console, std::source_location where)
{
    m_ucLastStatus = status;
    if (status == kStatusGood)
        return 0;
    // Only this entry depends on the flag; the text log below gets its line either way.
    if (console)
        LogFailure(function, status, "Status not good", where);
    LogText(3, function, "Status not good");
    return kQVErrCmdStatusNotGood;
}

// Carries out command, data and status in that fixed order and returns at the first phase that
// fails. The optional decode callback sees the reply before the status is judged, so a caller's
// output can be filled even when the result is kQVErrCmdStatusNotGood.
QVResult QVDevCtl7342::Run(const Transaction& t, const std::function<void(std::span<const uint8_t>)>& decode)
{
    if (const QVResult r = CheckCreated(t.function); r != 0)
        return r;
    const bool log = t.logEntries && CommandLogOn();
    if (log) {
        CommandLog(0, 0, t.logName, {});
        CommandLog(5, 0, t.logName, {});
    }
    // Tracks the bytes for the closing log entry: the command itself, unless a logged data phase
    // replaces it. A phase with logging switched off, such as the table of SendLUT, therefore
    // leaves the command bytes there.
    std::span<const uint8_t> lastLogged = t.cdb.Bytes();

    if (RawWriteCommand(t.cdb.bytes.data(), t.cdb.length) != 0) {
        LogFailure(t.function, kQVErrCmdSend, "Sending command to device failed");
        return kQVErrCmdSend;
    }
    if (log)
        CommandLog(1, t.cdb.length, t.logName, t.cdb.Bytes());

    if (!t.dataOut.empty()) {
        // The driver pointer needs no check here, because RawWriteCommand has just succeeded and
        // that includes TransportValid.
        if (m_pobjQVUSBDriver->RawWriteData(t.dataOut.data(), uint32_t(t.dataOut.size())) != 0)
            return DataPhaseFailed(t.function, kQVErrCmdDataOut, t.outFailText);
        if (log && t.logDataOut) {
            CommandLog(4, uint32_t(t.dataOut.size()), t.logName, t.dataOut);
            lastLogged = t.dataOut;
        }
    }

    uint32_t got = 0;
    if (t.dataIn) {
        // A reply never leaves bytes of an earlier one behind.
        std::memset(t.dataIn, 0, t.dataInLength);
        if (m_pobjQVUSBDriver->RawReadData(t.dataIn, t.dataInLength, &got) != 0)
            return DataPhaseFailed(t.function, kQVErrCmdDataIn, t.inFailText);
        // Keeps the count within the buffer, as the log and the decoder build spans from it.
        got = std::min(got, t.dataInLength);
        if (t.received)
            *t.received = got;
        if (log && t.logDataIn) {
            CommandLog(3, t.dataInLength, t.logName, {t.dataIn, t.dataInLength});
            lastLogged = {t.dataIn, got};
        }
        // A reply is short only if it lacks bytes the decoder uses; missing padding is accepted.
        // With replyUsed 0 the test can never be true, which GetImageData relies on.
        if (got < std::min(t.replyUsed, t.dataInLength))
            return ShortReply(t.function, t.inFailText);
    }

    uint8_t status = 0;
    if (RawReadStatus(&status) != 0) {
        LogFailure(t.function, kQVErrCmdStatus, t.statusFailText);
        return kQVErrCmdStatus;
    }
    if (log) {
        CommandLog(2, status, t.logName, {});
        CommandLog(6, status, t.logName, lastLogged);
    }
    // For a command without a data-in phase the span is empty.
    if (decode)
        decode({t.dataIn, got});
    return FinalStatus(t.function, status, t.consoleOnNotGood);
}

QVResult QVDevCtl7342::TestUnitReady()
{
    Transaction t;
    t.function = "QVDevCtl7342::TestUnitReady";
    t.logName = "Test Unit Ready";
    t.cdb = TestUnitReadyCdb();
    return Run(t);
}

// Fetches the sense data for the command before it. This is a transaction of its own, so it
// overwrites m_ucLastStatus when its status arrives.
QVResult QVDevCtl7342::RequestSense(QV7342_SENSE* sense)
{
    uint8_t reply[kSenseReplySize];
    Transaction t;
    t.function = "QVDevCtl7342::RequestSense";
    t.logName = "Request Sense";
    t.cdb = RequestSenseCdb();
    t.dataIn = reply;
    t.dataInLength = sizeof reply;
    t.replyUsed = kSenseUsedBytes;
    t.inFailText = "Receving data (in) failed";
    return Run(t, [&](std::span<const uint8_t> r) { DecodeSense(r, sense); });
}

// Asks the device why the last command failed and returns the code mapped to sense key, ASC and
// ASCQ. If the request itself fails, its code is returned as it is, without a second attempt, so
// the two methods cannot loop.
QVResult QVDevCtl7342::GetProperError()
{
    static constexpr const char* fn = "QVDevCtl7342::GetProperError";
    QV7342_SENSE sense;
    const QVResult r = RequestSense(&sense);
    if (r != 0) {
        LogFailure(fn, r, "The RequestSense() function returns an error");
        return r;
    }
    const SenseMapRow* row = FindSenseMapping(sense.ucSenseKey, sense.ucASC, sense.ucASCQ);
    if (!row) {
        LogFailure(fn, kQVErrSenseUnknown, "Not understand exception");
        return kQVErrSenseUnknown;
    }
    // A row without text yields its code silently.
    if (row->text)
        LogFailure(fn, row->code, row->text);
    return row->code;
}

// Turns the raw result of a command into the code to report. Only kQVErrCmdStatusNotGood is
// refined: CHECK CONDITION goes through the sense data and a reservation conflict gets its own
// code, while other statuses keep the general code. Any other result passes through unchanged.
QVResult QVDevCtl7342::DoCheckReturnError(QVResult code)
{
    static constexpr const char* fn = "QVDevCtl7342::DoCheckReturnError";
    FunctionTrace trace(fn);
    if (code == kQVErrCmdStatusNotGood) {
        // The transfers worked and the device itself refused, so an older USB error must not be
        // taken for the cause.
        m_ulLastUSBError = 0;
        if (m_ucLastStatus == kStatusCheckCondition) {
            code = GetProperError();
            if (code != 0)
                LogFailure(fn, code, "Status is checking condition, and get proper error");
        } else if (m_ucLastStatus == kStatusReservationConflict) {
            code = kQVErrReservation;
            LogFailure(fn, code, "Last status is reservation conflict");
        }
        return code;
    }
    if (code != 0)
        LogFailure(fn, code, "Check last error");
    return code;
}

QVResult QVDevCtl7342::GetHardwareInfo(QV7342_HARDWARE_INFO* info)
{
    uint8_t reply[kInquiryReplySize];
    Transaction t;
    t.function = "QVDevCtl7342::GetHardwareInfo";
    t.logName = "Get Hardware Info";
    t.cdb = InquiryCdb();
    t.dataIn = reply;
    t.dataInLength = sizeof reply;
    t.replyUsed = kInquiryUsedBytes;
    return Run(t, [&](std::span<const uint8_t> r) { DecodeHardwareInfo(r, info); });
}

// The output is cleared before the exchange, so a failure before decoding leaves zeros and not the
// values of the previous poll.
QVResult QVDevCtl7342::GetHardwareStatus(QV7342_HARDWARE_STATUS* status)
{
    uint8_t reply[kHardwareStatusReplySize];
    Transaction t;
    t.function = "QVDevCtl7342::GetHardwareStatus";
    t.logName = "Get Hardware Status";
    t.cdb = HardwareStatusCdb();
    t.dataIn = reply;
    t.dataInLength = sizeof reply;
    t.replyUsed = kHardwareStatusUsedBytes;
    t.inFailText = "Receive data (in) failed";
    // The button polls between scans stay out of the command log.
    t.logEntries = m_bScanning;
    *status = {};
    return Run(t, [&](std::span<const uint8_t> r) { DecodeHardwareStatus(r, status); });
}

// A page that cannot be turned into a parameter list is refused before any traffic. The list
// length travels in the command as one byte, which limits the list to 255 bytes.
QVResult QVDevCtl7342::ModeSelect(std::span<const uint8_t> page)
{
    std::vector<uint8_t> params;
    if (!MakeModeSelectParams(page, &params))
        return kQVErrModePage;
    Transaction t;
    t.function = "QVDevCtl7342::ModeSelect";
    t.logName = "Mode Select";
    t.cdb = ModeSelectCdb(uint8_t(params.size()));
    t.dataOut = params;
    return Run(t);
}

QVResult QVDevCtl7342::Scan(uint8_t selector)
{
    std::vector<uint8_t> params;
    if (!MakeScanParams(selector, &params))
        return kQVErrArgument;
    Transaction t;
    t.function = "QVDevCtl7342::Scan";
    t.logName = "Scan";
    t.cdb = ScanCdb(uint8_t(params.size()));
    t.dataOut = params;
    t.statusFailText = "Receive status byte failed";
    return Run(t);
}

void QVDevCtl7342::MakeWindowDescriptor(uint8_t* descriptor, const QV7342_WINDOW_INFO* info)
{
    // The qualifier is required: the bare name would find this member first and call itself
    // without end.
    cmdblock::MakeWindowDescriptor(descriptor, info);
}

// Either side may be null for a one-sided scan, but not both.
QVResult QVDevCtl7342::SetWindow(const QV7342_WINDOW_INFO* front, const QV7342_WINDOW_INFO* back)
{
    if (!front && !back)
        return kQVErrArgument;
    const std::vector<uint8_t> params = MakeSetWindowParams(front, back);
    Transaction t;
    t.function = "QVDevCtl7342::SetWindow";
    t.logName = "Set Window";
    t.cdb = SetWindowCdb(uint8_t(params.size()));
    t.dataOut = params;
    t.outFailText = "Sanding data to device (out) failed";
    return Run(t);
}

// The window is checked before anything is sent. The three outputs are written only once a reply
// of at least kImageDataInfoUsedBytes has arrived.
QVResult QVDevCtl7342::GetImageDataInfo(uint8_t window, QV_IMAGEDATA_INFO* info)
{
    if (!IsWindowId(window))
        return kQVErrArgument;
    uint8_t reply[kImageDataInfoReplySize];
    Transaction t;
    t.function = "QVDevCtl7342::GetImageDataInfo";
    t.logName = "Get Image Data Info";
    t.cdb = ReadImageDataInfoCdb(window);
    t.dataIn = reply;
    t.dataInLength = sizeof reply;
    t.replyUsed = kImageDataInfoUsedBytes;
    return Run(t, [&](std::span<const uint8_t> r) {
        DecodeImageDataInfo(r, &info->ulInfo1, &info->ulInfo2, &info->ulPageLength);
    });
}

QVResult QVDevCtl7342::GetPaperLength(uint8_t window, uint16_t* length)
{
    if (!IsWindowId(window))
        return kQVErrArgument;
    uint8_t reply[kPaperLengthReplySize];
    Transaction t;
    t.function = "QVDevCtl7342::GetPaperLength";
    t.logName = "Get Paper Length";
    t.cdb = ReadPaperLengthCdb(window);
    t.dataIn = reply;
    t.dataInLength = sizeof reply;
    t.replyUsed = kPaperLengthUsedBytes;
    t.inFailText = "Receive data (in) failed";
    return Run(t, [&](std::span<const uint8_t> r) { *length = DecodePaperLength(r); });
}

// Reads up to the requested number of image bytes; the buffer must hold all of them, since Run
// clears that full length first. The count is valid even when the result is an error: if 65536
// bytes are requested and the page ends after 20000, received is 20000 and the CHECK CONDITION
// comes back as kQVErrCmdStatusNotGood. A caller that drops the data on that code loses the end of
// the page.
QVResult QVDevCtl7342::GetImageData(uint8_t window, uint8_t* buffer, uint32_t requested, uint32_t* received)
{
    if (!IsWindowId(window))
        return kQVErrArgument;
    *received = 0;
    Transaction t;
    t.function = "QVDevCtl7342::GetImageData";
    t.logName = "Get Image Data";
    t.cdb = ReadImageDataCdb(window, requested);
    t.dataIn = buffer;
    t.dataInLength = requested;
    t.received = received;
    t.replyUsed = 0; // the end of a page comes short
    t.logDataIn = false; // the image bytes stay out of the log
    t.consoleOnNotGood = false; // the end of a page is a CHECK CONDITION
    t.inFailText = "Receive data (in) failed";
    return Run(t);
}

// Has no data phase, so the answer lies in the status alone. A status other than good is returned
// but not logged as a failure.
QVResult QVDevCtl7342::CheckImageDataIsReady(uint8_t window, uint32_t count)
{
    if (!IsWindowId(window))
        return kQVErrArgument;
    Transaction t;
    t.function = "QVDevCtl7342::CheckImageDataIsReady";
    t.logName = "Check Image Data Is Ready";
    t.cdb = CheckImageDataReadyCdb(window, count);
    t.consoleOnNotGood = false;
    return Run(t);
}

// The table is sent but kept out of the command log, and a kind or table that MakeSendLutParams
// rejects never reaches the device.
QVResult QVDevCtl7342::SendLUT(uint8_t kind, std::span<const uint8_t> table)
{
    std::vector<uint8_t> params;
    if (!MakeSendLutParams(kind, table, &params))
        return kQVErrArgument;
    Transaction t;
    t.function = "QVDevCtl7342::SendLUT";
    t.logName = "Send LUT";
    t.cdb = SendLutCdb(kind);
    t.dataOut = params;
    t.logDataOut = false;
    return Run(t);
}

QVResult QVDevCtl7342::PaperControl(bool feed)
{
    Transaction t;
    t.function = "QVDevCtl7342::PaperControl";
    t.logName = "Paper Control";
    t.cdb = PaperControlCdb(feed);
    return Run(t);
}

QVResult QVDevCtl7342::LampControl(bool on)
{
    Transaction t;
    t.function = "QVDevCtl7342::LampControl";
    t.logName = "Lamp Control";
    t.cdb = LampControlCdb(on);
    return Run(t);
}

QVResult QVDevCtl7342::CancelReadImageData()
{
    Transaction t;
    t.function = "QVDevCtl7342::CancelReadImageData";
    t.logName = "Cancel Read Image Data";
    t.cdb = CancelReadImageDataCdb();
    t.statusFailText = "Receive status byte failed";
    return Run(t);
}

} // namespace qv
